/*
 * Owns the PocketSphinx decoder and loads it on a serial queue, while the loaded flag stays
 * outside the queue. prepare starts a load without waiting for it; load posts the work, awaits it
 * and then sets the flag. The analyses share the queue and the decoder, and setActiveStream
 * records the stream that the destructor has to cancel.
 */
#include "Linux/Speech/PocketSphinxRecognizer.h"

#include "Linux/Speech/PocketSphinxAnalyzer.h"
#include "Linux/Speech/PocketSphinxDecoder.h"
#include "Utilities/FireAndForget.h"

#include <chrono>

namespace quorvik {

PocketSphinxRecognizer::PocketSphinxRecognizer(PocketSphinxConfig config, QObject* parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    {
        // The cancel comes first because the sync below waits its turn behind a running analysis.
        // The lock is released before that wait.
        std::lock_guard lock(m_mutex);
        if (const auto stream = m_activeStream.lock())
            stream->cancel();
    }
    m_queue.sync([this] { m_decoder.reset(); });
}

std::unique_ptr<SpeechAnalyzer> PocketSphinxRecognizer::makeAnalyzer(const QString&)
{
    // American English is the one locale there is.
    return std::make_unique<PocketSphinxAnalyzer>(*this);
}

bool PocketSphinxRecognizer::isLoaded() const
{
    return m_loaded;
}

void PocketSphinxRecognizer::setActiveStream(const std::shared_ptr<SpeechAudioStream>& stream)
{
    std::lock_guard lock(m_mutex);
    m_activeStream = stream;
}

void PocketSphinxRecognizer::prepare()
{
    // A second load meanwhile (the first analysis's) waits on the same queue and finds
    // the decoder there.
    if (!m_loaded)
        fireAndForget(load());
}

QCoro::Task<tl::expected<void, SpeechAnalyzerError>> PocketSphinxRecognizer::load()
{
    using Result = tl::expected<void, SpeechAnalyzerError>;
    if (m_loaded)
        co_return Result {};
    const QPointer<PocketSphinxRecognizer> self(this);
    const PocketSphinxConfig config = m_config;
    const auto started = std::chrono::steady_clock::now();
    auto loading = m_queue.run([this, config]() -> Result {
        if (m_decoder)
            return {};
        auto decoder = PocketSphinxDecoder::load(config);
        if (!decoder)
            return tl::unexpected(decoder.error());
        // Set only on success: after a failure the decoder is still null and the next load tries
        // again.
        m_decoder = std::move(*decoder);
        return {};
    });
    // The recogniser may be destroyed during this wait, so `self` is checked before a member is
    // used.
    const Result loaded = co_await loading;
    if (!self)
        co_return Result(tl::unexpect, SpeechAnalyzerError::modelUnavailable(QStringLiteral("no recogniser")));
    if (!loaded) {
        m_log.error(QStringLiteral("Speech model failed to load: %1"), loaded.error().description());
        co_return loaded;
    }
    // When several loads waited together, the first to resume sets the flag and logs. Its time
    // includes the wait in the queue.
    if (!m_loaded) {
        m_loaded = true;
        const auto ms
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        m_log.debug(QStringLiteral("Speech model loaded in %1 ms"), qint64(ms));
    }
    co_return Result {};
}

} // namespace quorvik
