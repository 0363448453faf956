/*
 * Checks each captured buffer step by step and passes on only a complete 16 kHz mono float copy of
 * it. begin() and end() swap the callbacks under a mutex, while deliver() copies them out under
 * the same mutex and does its checks, copying and callbacks with the lock released. While the sink
 * is armed, a refused buffer ends in one call of the failure handler, an empty one in no call at
 * all and an accepted one in one call of the buffer handler.
 */
#include "Audio/MicBufferSink.h"

#include "Audio/MicCaptureSignalConditioning.h"

#include <cmath>
#include <cstring>

namespace quorvik {

bool MicBlockBufferCopy::copy(const QByteArray& data, float* destination, qsizetype byteCount)
{
    if (data.size() != byteCount || destination == nullptr)
        return false;
    std::memcpy(destination, data.constData(), size_t(byteCount));
    return true;
}

void MicBufferSink::begin(BufferHandler onBuffer, FailureHandler onFailure, const Logger* log, QString context)
{
    std::lock_guard lock(m_mutex);
    m_onBuffer = std::move(onBuffer);
    m_onFailure = std::move(onFailure);
    m_log = log;
    m_context = std::move(context);
    m_verified = false;
    m_gainReported = false;
}

void MicBufferSink::end()
{
    std::lock_guard lock(m_mutex);
    m_onBuffer = {};
    m_onFailure = {};
}

namespace {
bool isAccepted(const AudioStreamDescription& d)
{
    return d.sampleRate == 16000.0 && d.channelsPerFrame == 1 && d.formatID == AudioStreamDescription::linearPCM
        && (d.formatFlags & AudioStreamDescription::floatFlag) != 0 && d.bitsPerChannel == 32 && d.bytesPerFrame == 4;
}
} // namespace

void MicBufferSink::deliver(const CapturedAudioBuffer& buffer)
{
    bool wasVerified;
    BufferHandler onBuffer;
    FailureHandler onFailure;
    const Logger* log;
    QString context;
    {
        // Handlers, log and context are taken as one set, so a begin() or end() during the rest of
        // this call cannot change them under it; a delivery under way finishes with the pair it
        // copied. The lock must not be held while a handler runs, as a handler that called end()
        // would lock the same non-recursive mutex twice.
        std::lock_guard lock(m_mutex);
        wasVerified = m_verified;
        // Set by the generation's first delivery whatever its outcome, so only that buffer can log
        // a format mismatch; later ones still report it through the failure handler.
        m_verified = true;
        onBuffer = m_onBuffer;
        onFailure = m_onFailure;
        log = m_log;
        context = m_context;
    }
    if (!onBuffer || !onFailure)
        return;
    const auto fail = [&](const QString& message) { onFailure(message); };

    if (!buffer.valid || !buffer.dataReady)
        return fail(QStringLiteral("sample data was invalid or not ready"));
    if (!buffer.format)
        return fail(QStringLiteral("missing audio format description"));
    const AudioStreamDescription& format = *buffer.format;
    if (!isAccepted(format)) {
        if (!wasVerified && log) {
            log->error(QStringLiteral("[%1] capture format mismatch — requested %2 Hz mono float32, hardware "
                                      "delivered %3 Hz %4 ch %5-bit %6 format=%7. Audio will be unusable."),
                context, 16000, wholeHertz(format.sampleRate), format.channelsPerFrame, format.bitsPerChannel,
                (format.formatFlags & AudioStreamDescription::floatFlag) ? "float" : "int", format.formatID);
        }
        return fail(QStringLiteral("unexpected PCM format"));
    }
    if (!buffer.data)
        return fail(QStringLiteral("missing sample data"));
    const qsizetype length = buffer.data->size();
    // Whole floats only: 640 bytes give 160 samples, or 10 ms, while 642 bytes are refused.
    if (length % 4 != 0)
        return fail(QStringLiteral("invalid PCM byte count ") + QString::number(length));
    if (length == 0)
        return;

    AudioPCMBuffer pcm;
    pcm.sampleRate = 16000.0;
    pcm.channels.resize(1);
    std::vector<float>& samples = pcm.channels.front();
    samples.resize(size_t(length / 4));
    if (!MicBlockBufferCopy::copy(*buffer.data, samples.data(), length))
        return fail(QStringLiteral("could not copy the complete sample buffer"));

    const float gain = MicCaptureSignalConditioning::apply(samples);
    // A gain of 1.005 is applied to the samples but not logged; a gain of 2 is logged, once per
    // begin().
    if (std::fabs(gain - 1.0f) > 0.01f) {
        bool report = false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_gainReported)
                report = m_gainReported = true;
        }
        if (report && log) {
            log->info(QStringLiteral("[%1] microphone signal compensation applied (%2x)"), context,
                QString::number(double(gain), 'f', 6));
        }
    }
    onBuffer(std::move(pcm));
}

} // namespace quorvik
