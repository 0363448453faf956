#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// What the recordings store needs of the audio transcoder: which container some bytes
// are, and WAV to AAC in an MPEG-4 file. Called on the store's worker thread, so an
// implementation must be safe to call from any thread.
class RecordingEncoding {
public:
    enum class Container { wav, mp4, unknown };

    virtual ~RecordingEncoding() = default;
    virtual Container sniff(const QByteArray& bytes) const = 0;
    // The error is a short description for the log.
    [[nodiscard]] virtual tl::expected<void, QString> encodeAAC(
        const QString& wavPath, const QString& m4aPath) const = 0;
};

} // namespace quorvik
