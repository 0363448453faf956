/*
 * Collects the figures of one clean-up call and prints them as a single log line. A Draft takes
 * the id and word count from the request, is filled in as the call proceeds, and finished() copies
 * it into a trace together with the outcome. Values that were not measured stay empty optionals up
 * to logLine(), where they become placeholders.
 */
#include "Transcription/CleanupCallTrace.h"

#include "Transcription/CleanupRequest.h"

namespace quorvik {

namespace {

template <typename T> QString field(const std::optional<T>& value)
{
    if (!value)
        return QStringLiteral("-");
    // The branches are chosen at compile time because QString::number does not take a QString; a
    // bool has its own branch, or it would print as 1 or 0.
    if constexpr (std::is_same_v<T, bool>)
        return *value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_same_v<T, QString>)
        return *value;
    else
        return QString::number(*value);
}

} // namespace

CleanupCallTrace::Draft::Draft(const CleanupRequest& request)
    : rid(shortID(request.clientRecordingId()))
    , words(wordCount(request.text()))
{
}

CleanupCallTrace CleanupCallTrace::Draft::finished(CleanupCallOutcome outcome, std::optional<bool> changed) const
{
    // The values follow the member order of CleanupCallTrace, which differs from Draft's. Swapping
    // words and tokenMs would still compile, as both are 64-bit integers.
    return { rid, std::move(outcome), status, words, tokenMs, rttMs, server, changed };
}

std::optional<std::int64_t> CleanupCallTrace::overheadMs() const
{
    // Both times are needed: 420 ms of round trip less 300 ms on the server gives 120, while one
    // missing time leaves the overhead empty.
    if (!rttMs || !serverMs())
        return std::nullopt;
    return *rttMs - *serverMs();
}

QString CleanupCallTrace::logLine() const
{
    return QStringLiteral("cleanup_call rid=") + rid + QStringLiteral(" trace=") + shortID(server.traceId)
        + QStringLiteral(" outcome=") + outcome.logValue() + QStringLiteral(" status=") + field(status)
        + QStringLiteral(" words=") + QString::number(words) + QStringLiteral(" token_ms=") + QString::number(tokenMs)
        + QStringLiteral(" rtt_ms=") + field(rttMs) + QStringLiteral(" server_ms=") + field(serverMs())
        + QStringLiteral(" overhead_ms=") + field(overheadMs()) + QStringLiteral(" failure=") + field(server.failure)
        + QStringLiteral(" integrity=") + field(server.integrityVerified) + QStringLiteral(" no_content=")
        + field(server.noContent) + QStringLiteral(" changed=") + field(changed);
}

std::int64_t CleanupCallTrace::milliseconds(std::chrono::nanoseconds duration)
{
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

QString CleanupCallTrace::shortID(const std::optional<QUuid>& id)
{
    if (!id)
        return QStringLiteral("none");
    // Braces are left out so that the first eight characters are exactly the first group of
    // digits.
    return id->toString(QUuid::WithoutBraces).left(8).toLower();
}

QString CleanupCallTrace::shortID(const std::optional<QString>& id)
{
    if (!id)
        return QStringLiteral("none");
    // Eight scalars, so a pair of surrogates is never halved.
    const QList<uint> scalars = id->toUcs4();
    return QString::fromUcs4(
        reinterpret_cast<const char32_t*>(scalars.constData()), std::min<qsizetype>(8, scalars.size()));
}

// Counts each step from whitespace, or from the start, into a word, so "  um, hello  world " gives
// 3 and blank text gives 0.
std::int64_t CleanupCallTrace::wordCount(const QString& text)
{
    std::int64_t count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

} // namespace quorvik
