#pragma once

#include "Stores/RecordingEncoding.h"

namespace quorvik {

// The recordings store's encoder: the program's own RecordingTranscoder (FFmpeg).
class TranscoderRecordingEncoding : public RecordingEncoding {
public:
    Container sniff(const QByteArray& bytes) const override;
    [[nodiscard]] tl::expected<void, QString> encodeAAC(const QString& wavPath, const QString& m4aPath) const override;
};

} // namespace quorvik
