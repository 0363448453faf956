/*
 * Runs one analysis across two threads. `start` queues `decode` on the recogniser's queue, where
 * it pulls chunks until the stream ends and posts its results, finish or failure through `Poster`.
 * On the main thread `deliver`, `finished` and `failed` turn those steps into signals unless the
 * analysis was cancelled. Callers prepare, start, then finalize, which closes the stream and waits
 * for `ended`. The shared `m_alive` flag lets queued steps outlast the analysis without touching
 * it.
 */
#include "Linux/Speech/PocketSphinxAnalyzer.h"

#include "Linux/Speech/PocketSphinxDecoder.h"
#include "Linux/Speech/PocketSphinxRecognizer.h"

#include <QCoreApplication>
#include <QCoroSignal>

namespace quorvik {

namespace {

// Decodes one input stream on the decoder thread; `post` hands a step to the main
// thread, in order.
template <typename Post>
void decode(PocketSphinxDecoder* decoder, const std::shared_ptr<SpeechAudioStream>& stream, const Post& post)
{
    if (!decoder) {
        post.fail(QStringLiteral("the decoder is not loaded"));
        return;
    }
    if (!decoder->startUtterance()) {
        post.fail(QStringLiteral("no utterance could be started"));
        return;
    }
    QString shown;
    bool wasInSpeech = false;
    while (std::optional<SpeechAudioChunk> chunk = stream->next()) {
        const auto* samples = std::get_if<std::vector<qint16>>(&chunk->samples);
        // Chunks of another sample type or without samples are skipped whole, leaving the speech
        // state as it was.
        if (!samples || samples->empty())
            continue;
        // The decoder is shared, and PocketSphinx refuses to start an utterance while one is open,
        // so the failed one is closed before leaving.
        if (!decoder->process(*samples)) {
            (void)decoder->endUtterance();
            post.fail(QStringLiteral("the audio could not be decoded"));
            return;
        }
        const QString guess = decoder->hypothesis();
        // Guesses "", "go", "go", "go home" post two volatile results, "go" and "go home".
        if (guess != shown) {
            shown = guess;
            if (!guess.isEmpty())
                post.result(guess, false);
        }
        const bool inSpeech = decoder->inSpeech();
        // The voice detection also opens on a microphone's noise floor and closes again
        // with nothing recognised. Ending the utterance there would update the decoder's
        // running cepstral mean from the noise alone, and the next utterance would
        // normalise the speaker's first words by it and hear other words. A stretch that
        // was heard as nothing therefore stays in the utterance; only one heard as words
        // ends it and becomes a final, so long dictations still finish in pieces.
        if (wasInSpeech && !inSpeech && !guess.isEmpty()) {
            (void)decoder->endUtterance();
            // Read again rather than reusing `guess`: ending the utterance completes the search,
            // which can change the words.
            const QString final = decoder->hypothesis();
            if (!final.isEmpty())
                post.result(final, true);
            // Without this, saying "yes" again in the next utterance would match the old guess and
            // post no volatile result.
            shown.clear();
            if (!decoder->startUtterance()) {
                post.fail(QStringLiteral("no utterance could be started"));
                return;
            }
        }
        // With speech flags false, true, true, false over four chunks, only the fourth sees the
        // end of a stretch.
        wasInSpeech = inSpeech;
    }
    (void)decoder->endUtterance();
    // The loop may have ended through a cancel; then neither a cut-off final nor a finish is
    // posted.
    if (stream->isCancelled())
        return;
    const QString final = decoder->hypothesis();
    if (!final.isEmpty())
        post.result(final, true);
    post.finish();
}

// What the decoder thread posts to an analysis on the main thread.
struct Poster {
    // Shared with the analysis, so the flag can still be read after `analyzer` has become a
    // dangling pointer.
    std::shared_ptr<bool> alive;
    PocketSphinxAnalyzer* analyzer;
    std::function<void(PocketSphinxAnalyzer*, const QString&, bool)> onResult;
    std::function<void(PocketSphinxAnalyzer*)> onFinish;
    std::function<void(PocketSphinxAnalyzer*, const QString&)> onFail;

    template <typename F> void post(F step) const
    {
        // The application object is the context, not the analysis, which could be destroyed while
        // the decoder thread is posting. Queued calls to one receiver from one thread keep their
        // order.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive = alive, analyzer = analyzer, step = std::move(step)] {
                if (*alive)
                    step(analyzer);
            },
            Qt::QueuedConnection);
    }
    void result(const QString& text, bool isFinal) const
    {
        post([f = onResult, text, isFinal](PocketSphinxAnalyzer* a) { f(a, text, isFinal); });
    }
    void finish() const
    {
        post([f = onFinish](PocketSphinxAnalyzer* a) { f(a); });
    }
    void fail(const QString& what) const
    {
        post([f = onFail, what](PocketSphinxAnalyzer* a) { f(a, what); });
    }
};

} // namespace

PocketSphinxAnalyzer::PocketSphinxAnalyzer(PocketSphinxRecognizer& recognizer)
    : m_recognizer(&recognizer)
{
}

PocketSphinxAnalyzer::~PocketSphinxAnalyzer()
{
    *m_alive = false;
    // A dropped analysis must not keep the decoder reading.
    if (m_stream)
        m_stream->cancel();
}

QCoro::Task<std::optional<SpeechAudioFormat>> PocketSphinxAnalyzer::bestAvailableAudioFormat(SpeechAudioFormat)
{
    co_return std::optional<SpeechAudioFormat>(decoderFormat);
}

QCoro::Task<tl::expected<void, SpeechAnalyzerError>> PocketSphinxAnalyzer::prepareToAnalyze(SpeechAudioFormat format)
{
    using Result = tl::expected<void, SpeechAnalyzerError>;
    // The format must equal the decoder's exactly; nothing is converted here.
    if (!(format == decoderFormat))
        co_return Result(tl::unexpect, SpeechAnalyzerError::recognitionFailed(QStringLiteral("unsupported format")));
    if (!m_recognizer)
        co_return Result(tl::unexpect, SpeechAnalyzerError::modelUnavailable(QStringLiteral("no recogniser")));
    auto loading = m_recognizer->load();
    const Result loaded = co_await loading;
    co_return loaded;
}

QCoro::Task<tl::expected<void, SpeechAnalyzerError>> PocketSphinxAnalyzer::start(
    std::shared_ptr<SpeechAudioStream> input)
{
    using Result = tl::expected<void, SpeechAnalyzerError>;
    if (!m_recognizer || !m_recognizer->isLoaded())
        co_return Result(tl::unexpect, SpeechAnalyzerError::modelUnavailable(QStringLiteral("not prepared")));
    // `m_started` is never reset, so an analysis serves one input, and a second start gives busy
    // even after the first has finished.
    if (m_started)
        co_return Result(tl::unexpect, SpeechAnalyzerError::busy());
    m_started = true;
    m_stream = input;
    m_recognizer->setActiveStream(input);
    // The lambdas are written inside a member function because `Poster` itself has no access to
    // the private methods they call.
    Poster poster { m_alive, this,
        [](PocketSphinxAnalyzer* a, const QString& text, bool isFinal) { a->deliver(text, isFinal); },
        [](PocketSphinxAnalyzer* a) { a->finished(); },
        [](PocketSphinxAnalyzer* a, const QString& what) { a->failed(SpeechAnalyzerError::recognitionFailed(what)); } };
    PocketSphinxRecognizer* recognizer = m_recognizer.data();
    // The decoder is fetched when the job runs, not when it is queued; a null one is then reported
    // by `decode` as a failure.
    recognizer->queue().async([recognizer, input, poster] { decode(recognizer->decoder(), input, poster); });
    co_return Result {};
}

void PocketSphinxAnalyzer::deliver(const QString& text, bool isFinal)
{
    if (!m_cancelled)
        emit result(text, isFinal);
}

void PocketSphinxAnalyzer::finished()
{
    if (m_cancelled)
        return;
    emit resultsFinished();
    markEnded();
}

void PocketSphinxAnalyzer::failed(const SpeechAnalyzerError& error)
{
    if (m_cancelled)
        return;
    // Stored before `markEnded`, whose signal can resume a waiting finalize that reads it.
    m_error = error;
    emit resultsFailed(error);
    markEnded();
}

void PocketSphinxAnalyzer::markEnded()
{
    // Emits `ended` at most once, so a cancel after a normal finish adds no second signal.
    if (std::exchange(m_ended, true))
        return;
    emit ended();
}

QCoro::Task<tl::expected<void, SpeechAnalyzerError>> PocketSphinxAnalyzer::finalizeAndFinishThroughEndOfInput()
{
    using Result = tl::expected<void, SpeechAnalyzerError>;
    if (!m_stream)
        co_return Result(tl::unexpect, SpeechAnalyzerError::recognitionFailed(QStringLiteral("not started")));
    m_stream->finish();
    // A local copy in the coroutine, because the analysis may be gone on resumption and its
    // members must not be read before this flag is checked.
    const std::shared_ptr<bool> alive = m_alive;
    // If the end has already come, its signal is past, and waiting for it would never resume.
    if (!m_ended) {
        co_await qCoro(this, &PocketSphinxAnalyzer::ended);
        if (!*alive)
            co_return Result {};
    }
    if (m_error) {
        const SpeechAnalyzerError error = *m_error;
        co_return Result(tl::unexpect, error);
    }
    co_return Result {};
}

QCoro::Task<> PocketSphinxAnalyzer::cancelAndFinishNow()
{
    // Set first, so steps already queued deliver nothing. `markEnded` then releases a waiting
    // finalize, which returns success unless an earlier failure was stored.
    m_cancelled = true;
    if (m_stream)
        m_stream->cancel();
    markEnded();
    co_return;
}

} // namespace quorvik
