/*
 * Adapts RecordingTranscoder to the RecordingEncoding interface, translating its container values
 * and its errors so that callers depend on neither.
 */
#include "Stores/TranscoderRecordingEncoding.h"

#include "Audio/RecordingTranscoder.h"

namespace quorvik {

RecordingEncoding::Container TranscoderRecordingEncoding::sniff(const QByteArray& bytes) const
{
    // Without a default label, the compiler can warn when the transcoder gains a container that is
    // not mapped here.
    switch (RecordingTranscoder::sniff(bytes)) {
    case RecordingTranscoder::Container::wav:
        return Container::wav;
    case RecordingTranscoder::Container::mp4:
        return Container::mp4;
    case RecordingTranscoder::Container::unknown:
        break;
    }
    return Container::unknown;
}

tl::expected<void, QString> TranscoderRecordingEncoding::encodeAAC(const QString& wavPath, const QString& m4aPath) const
{
    // The typed error is reduced to its description, as the interface carries a QString.
    auto encoded = RecordingTranscoder::encodeAAC(wavPath, m4aPath);
    if (!encoded)
        return tl::unexpected(encoded.error().description());
    return {};
}

} // namespace quorvik
