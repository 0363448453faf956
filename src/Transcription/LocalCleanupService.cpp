/*
 * Tries to clean a transcript with the on-device model and awaits the cloud client when that
 * yields nothing usable. cleanup() decides the route, cleanupLocally() races one generation
 * against the deadline and checks its text, and the preparation methods then get the next session
 * ready. They share three members: the stored session, the token of a waiting preparation and the
 * in-flight flag. A new preparation starts only when all three are clear, so a path that leaves
 * one set stops further pre-warming.
 */
#include "Transcription/LocalCleanupService.h"

#include "Backend/SendableAppID.h"
#include "Logging/LogCategories.h"
#include "Transcription/CleanupResponseValidation.h"

#include <QPointer>

#include <coroutine>

namespace quorvik {

namespace {

// Resumes the awaiting coroutine on a later turn of the event loop.
struct YieldOnce {
    bool await_ready() const noexcept { return false; }
    // Posting to the application object makes the resume run from the main thread's event loop,
    // after the current call stack has unwound. QCoro tasks start running at once, so without this
    // a preparation with zero delay would create its session inside warmUp() itself.
    void await_suspend(std::coroutine_handle<> awaiting)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [awaiting] { awaiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

// Spaces and tabs only: a line break in a filler word stays.
QString trimmedOfSpacesAndTabs(const QString& word)
{
    // The two indexes close in from both ends, and the second loop stops at begin, so a word of
    // blanks alone gives an empty string. For " um\t" (size 4) begin becomes 1 and end 3, and
    // mid(1, 2) is "um".
    qsizetype begin = 0;
    qsizetype end = word.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(word.at(begin)))
        ++begin;
    while (end > begin && blank(word.at(end - 1)))
        --end;
    return word.mid(begin, end - begin);
}

QString fillerPolicyLine(const CleanupRequest& request)
{
    if (!request.fillerWordsEnabled())
        return QStringLiteral("- Do NOT remove filler words or false starts.");
    // An enabled policy with no configured words falls back to four built-in ones, so an empty
    // list does not mean that nothing is removed.
    if (request.fillerWords().isEmpty())
        return QStringLiteral("- Remove only these filler words: \"um\", \"uh\", \"like\", and \"you know\". "
                              "Do not remove anything else.");
    QStringList words;
    for (const QString& word : request.fillerWords()) {
        // Lower case loses nothing, because the line tells the model to ignore case. Entries that
        // trim to nothing are left out, so [" Um ", "\t", "You Know"] becomes "um, you know" with
        // no stray comma.
        const QString cleaned = trimmedOfSpacesAndTabs(word).toLower();
        if (!cleaned.isEmpty())
            words.append(cleaned);
    }
    return QStringLiteral("- Remove only these filler words/sounds (case-insensitive): ") + words.join(u", ")
        + QStringLiteral(". Do not remove anything else.");
}

} // namespace

LocalCleanupService::LocalCleanupService(CleanupFormatting& cloudFallback, LanguageModel& model, Sleep deadlineSleep,
    Sleep preparationSleep, Now now, QObject* parent)
    : QObject(parent)
    , m_log(QString::fromLatin1(LogCategory::localCleanup))
    , m_cloudFallback(cloudFallback)
    , m_model(model)
    , m_deadlineSleep(std::move(deadlineSleep))
    , m_preparationSleep(std::move(preparationSleep))
    , m_now(std::move(now))
{
}

LocalCleanupService::~LocalCleanupService() = default;

const QString& LocalCleanupService::instructions()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Nothing specific to a request belongs here, since a session gets this text before its
    // request is known.
    static const QString text = QStringList {
        QStringLiteral("You clean up voice-to-text transcriptions for a professional writing app."),
        QString(),
        QStringLiteral("RULES:"),
        QStringLiteral("- Follow the request's filler-word policy."),
        QStringLiteral("- Change only punctuation, capitalization, spacing, and line breaks."),
        QStringLiteral("- Apart from exact configured filler removals and vocabulary replacements, never add, "
                       "remove, replace, or reorder a word."),
        QStringLiteral("- Preserve every negation and the complete final phrase."),
        QStringLiteral(
            "- Preserve ordinal and numeric markers verbatim (\"first\" stays \"first\"; \"1\" stays \"1\")."),
        QStringLiteral("- Output ONLY the cleaned text. No preamble, no explanation, no quotes."),
        QString(),
        QStringLiteral("LIST LAYOUT:"),
        QStringLiteral("You may put explicitly enumerated items on separate lines, but never add bullets or "
                       "convert their spoken markers."),
    }.join(u'\n');
    return text;
}

const QString& LocalCleanupService::promptPrefix()
{
    static const QString prefix = QStringLiteral("REQUEST-SPECIFIC RULES:\n");
    return prefix;
}

QString LocalCleanupService::prompt(const CleanupRequest& request)
{
    // The constant prefix has to stay in front: prewarm() is given exactly this text, and anything
    // placed before it would make the prompt start differently. The parts that vary follow, with
    // the transcript last.
    QString text = promptPrefix() + fillerPolicyLine(request) + u'\n';
    QString context;
    // Another application's id goes into the prompt only when it looks like an id.
    if (request.appBundleID() && SendableAppID::isSendable(*request.appBundleID()))
        context += QStringLiteral("\nThe user is currently typing in: ") + *request.appBundleID();
    // An empty list counts as no list, so the prompt gets no heading without words after it.
    if (request.vocabulary() && !request.vocabulary()->isEmpty())
        context
            += QStringLiteral("\nHonor these vocabulary spellings/replacements: ") + request.vocabulary()->join(u", ");
    return text + context + QStringLiteral("\n\nTRANSCRIPT:\n") + request.text();
}

int LocalCleanupService::maximumResponseTokens(const QString& text)
{
    // Counts UTF-8 bytes, not QChars, so non-Latin text gets a larger allowance. Adding 3 before
    // dividing by 4 rounds up: 100 bytes give 503 / 4 = 125, plus 64 = 189. Up to 51 bytes the
    // lower bound of 128 applies, and from 1587 bytes on the result is 2048. The clamp also keeps
    // the value within int.
    const qint64 bytes = text.toUtf8().size();
    const qint64 cap = (5 * bytes + 3) / 4 + 64; // ceil(1.25 n) + 64
    return int(std::clamp<qint64>(cap, 128, 2048));
}

LocalCleanupService::SessionCache LocalCleanupService::sessionCache() const
{
    // At most one of these holds between calls: taking a session clears the other two members
    // before the flag is set, and prepareAfter() clears its token before a session is stored.
    if (m_localGenerationInFlight)
        return SessionCache::generating;
    if (m_preparedSession)
        return SessionCache::prepared;
    if (m_sessionPreparation)
        return SessionCache::scheduled;
    return SessionCache::empty;
}

void LocalCleanupService::warmUp()
{
    // Done before any check of the local model, because a clean-up can end up in the cloud even
    // when the device looks ready.
    m_cloudFallback.warmUp();
    if (!m_model.isConfigured() || m_localGenerationInFlight)
        return;
    // The same two conditions cleanup() tests, so no session is built that a request would then
    // pass over.
    if (m_model.availability().available && m_model.supportsLocale(QLocale()))
        scheduleSessionPreparation(std::chrono::milliseconds(0));
}

QCoro::Task<tl::expected<CleanupResponse, CleanupError>> LocalCleanupService::cloudResult(
    CleanupRequest request, HttpCancellation cancellation)
{
    auto cloud = m_cloudFallback.cleanup(std::move(request), std::move(cancellation));
    tl::expected<CleanupResponse, CleanupError> result = co_await cloud;
    co_return result;
}

QCoro::Task<tl::expected<CleanupResponse, CleanupError>> LocalCleanupService::cleanup(
    CleanupRequest request, HttpCancellation cancellation)
{
    // No model set up here, or a clean-up already given up: the cloud client decides
    // (it sends nothing for a cancelled one), and there is nothing to say about it.
    bool toCloud = !m_model.isConfigured() || cancellation.isCancelled();
    // A timed-out call returns before its generation has ended, so the flag can be set although no
    // earlier clean-up is still waiting for an answer.
    if (!toCloud && m_localGenerationInFlight) {
        m_log.info(QStringLiteral("A prior on-device generation is still unwinding; using cloud cleanup"));
        toCloud = true;
    }
    if (!toCloud) {
        // Asked again for each request instead of being remembered from warmUp(), as the model's
        // state and the locale can change in between.
        const LanguageModelAvailability availability = m_model.availability();
        if (!availability.available) {
            m_log.info(QStringLiteral("On-device model unavailable (%1), using cloud cleanup"),
                Public(availability.unavailableReason));
            toCloud = true;
        } else if (!m_model.supportsLocale(QLocale())) {
            m_log.info(QStringLiteral("On-device model does not support the current locale; using cloud cleanup"));
            toCloud = true;
        }
    }
    if (!toCloud) {
        // The request is copied, not moved, so that the original is still whole when it has to go
        // to the cloud below.
        auto local = cleanupLocally(request);
        tl::expected<CleanupResponse, LocalGenerationFailure> response = co_await local;
        if (response)
            co_return std::move(*response);
        m_log.error(QStringLiteral("On-device cleanup failed, falling back to cloud: %1"),
            Public(response.error().description()));
    }
    auto cloud = cloudResult(std::move(request), std::move(cancellation));
    tl::expected<CleanupResponse, CleanupError> result = co_await cloud;
    co_return result;
}

QCoro::Task<tl::expected<CleanupResponse, LocalGenerationFailure>> LocalCleanupService::cleanupLocally(
    CleanupRequest request)
{
    // Taking the session and setting the flag both happen before the first suspension, so a second
    // cleanup() started meanwhile already sees the generation and goes to the cloud.
    std::shared_ptr<LanguageModelSession> session = takePreparedSession();
    m_localGenerationInFlight = true;
    const auto start = m_now();
    const QString promptText = prompt(request);
    const int cap = maximumResponseTokens(request.text());

    // The generation can outlast this service, so its end is reported through a guarded pointer
    // instead of `this`.
    QPointer<LocalCleanupService> self(this);
    auto didFinish = [self] {
        if (!self)
            return;
        // Must precede the scheduling, which does nothing while the flag is set.
        self->m_localGenerationInFlight = false;
        self->scheduleSessionPreparation(preparationDelayAfterGeneration);
    };
    // The session stays alive as long as its generation runs, even past the limit.
    LocalCleanupDeadline::Operation<QString> generate = [session, promptText, cap](HttpCancellation stop) {
        return session->respond(promptText, cap, true, std::move(stop));
    };
    auto racing = LocalCleanupDeadline::run<QString>(
        generationLimitMilliseconds, std::move(generate), std::move(didFinish), m_deadlineSleep);
    tl::expected<QString, LocalGenerationFailure> text = co_await racing;

    if (!text) {
        if (text.error().isTimedOut()) {
            // The preparation follows once the timed-out generation has really ended.
            m_log.error(QStringLiteral("On-device cleanup timed out after %1 ms"), generationLimitMilliseconds);
        } else {
            scheduleSessionPreparation(preparationDelayAfterGeneration);
        }
        co_return tl::unexpected(text.error());
    }

    // Read before the validation, so the logged time covers building the prompt and generating,
    // but not the check.
    const qint64 elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_now() - start).count();
    // didFinish asks for the next session too. Whichever request comes while the flag is set or a
    // preparation is waiting has no effect, so one generation leads to one preparation in either
    // order.
    scheduleSessionPreparation(preparationDelayAfterGeneration);
    // The answer is held against the request it came from. A rejected text becomes an ordinary
    // failure, which cleanup() treats like a model error.
    const std::optional<QString> accepted = CleanupResponseValidation::validatedGeneratedText(*text, request);
    if (!accepted) {
        m_log.error(QStringLiteral("Rejected local cleanup that did not preserve the source transcript"));
        co_return tl::unexpected(LocalGenerationFailure { LocalCleanupError::incompleteOutput });
    }
    // Compared with the trimmed source, so " hello " answered by "hello" counts as unchanged,
    // while `raw` below keeps the spaces.
    const bool cleaned = *accepted != request.text().trimmed();
    m_log.info(QStringLiteral("Local cleanup in %1 ms, changed=%2"), elapsedMs, cleaned);

    CleanupResponse response;
    response.text = *accepted;
    response.raw = request.text();
    response.cleaned = cleaned;
    // True even when `cleaned` is false: the model finished and its text was accepted, it just had
    // nothing to change.
    response.aiSucceeded = true;
    response.finishReason = QStringLiteral("stop");
    response.truncated = false;
    response.retainRecording = false;
    co_return response;
}

void LocalCleanupService::scheduleSessionPreparation(std::chrono::milliseconds delay)
{
    if (m_localGenerationInFlight || m_preparedSession || m_sessionPreparation)
        return;
    HttpCancellation token;
    // Stored before the coroutine starts. A sleep that finished at once would otherwise reset the
    // member first, and the late assignment would leave it set and block later preparations. The
    // coroutine's copy shares its state with this one, so cancelling here reaches it.
    m_sessionPreparation = token;
    fireAndForget(prepareAfter(QPointer<LocalCleanupService>(this), token, delay, m_preparationSleep));
}

// Static, with its arguments held by value, so that the wait itself needs nothing from a service
// that may be destroyed meanwhile.
QCoro::Task<> LocalCleanupService::prepareAfter(
    QPointer<LocalCleanupService> self, HttpCancellation token, std::chrono::milliseconds delay, Sleep sleep)
{
    if (delay < std::chrono::milliseconds(1)) {
        YieldOnce yielding;
        co_await yielding;
    } else {
        auto sleeping = sleep(delay);
        co_await sleeping;
    }
    // A cancelled run must not touch the member below, which may by now hold the token of a later
    // preparation.
    if (token.isCancelled() || !self)
        co_return;
    self->m_sessionPreparation.reset();
    self->prepareSessionIfNeeded();
}

void LocalCleanupService::prepareSessionIfNeeded()
{
    // Checked again because time has passed since the scheduling.
    if (m_localGenerationInFlight || m_preparedSession)
        return;
    std::unique_ptr<LanguageModelSession> session = m_model.createSession(instructions());
    // The pre-warm may still be running when the session is stored; takePreparedSession() checks
    // for that.
    session->prewarm(promptPrefix());
    m_preparedSession = std::move(session);
    m_log.info(QStringLiteral("On-device cleanup session prewarmed"));
}

std::shared_ptr<LanguageModelSession> LocalCleanupService::takePreparedSession()
{
    // Resetting alone would only drop this copy of the token, and the waiting coroutine would
    // carry on and prepare a session nobody asked for.
    if (m_sessionPreparation)
        m_sessionPreparation->cancel();
    m_sessionPreparation.reset();
    // Empties the member whatever happens next, so a session cannot be handed out twice.
    std::unique_ptr<LanguageModelSession> prepared = std::move(m_preparedSession);
    // A session that is still busy (its pre-warm, say) is dropped, never shared.
    if (prepared && !prepared->isResponding())
        return std::shared_ptr<LanguageModelSession>(std::move(prepared));
    // Without a usable prepared session the request starts on a cold one, with the same
    // instructions but no pre-warm.
    return std::shared_ptr<LanguageModelSession>(m_model.createSession(instructions()));
}

} // namespace quorvik
