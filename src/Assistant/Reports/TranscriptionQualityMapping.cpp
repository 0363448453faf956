/*
 * Grades a transcription by simple rules on its word count, duration and repetitions, or by the
 * error that ended it. deliveryOutcome looks at delivery and cleanup first and falls through to
 * classifyCompleted, which examines the text. The first matching rule supplies the category and
 * reason, so the order of the tests is part of the result. An empty optional means there is
 * nothing to report.
 */
#include "Assistant/Reports/TranscriptionQualityMapping.h"

#include <QStringList>

namespace quorvik::TranscriptionQualityMapping {

namespace {

using Category = AdminTranscriptionQualityCategory;

// Lower-cased words split at every whitespace or line break.
QStringList words(const QString& text)
{
    QStringList result;
    QString current;
    for (QChar c : text.toLower()) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                result.append(std::exchange(current, {}));
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

// Looks for four equal words in a row. "No no NO no" counts, because words has lowered the case;
// "no, no no no" does not, as the comma stays attached and leaves a run of three.
bool hasRepeatRun(const QStringList& list)
{
    if (list.size() < 4)
        return false;
    int run = 1;
    for (qsizetype i = 1; i < list.size(); ++i) {
        run = list[i] == list[i - 1] ? run + 1 : 1;
        if (run >= 4)
            return true;
    }
    return false;
}

} // namespace

// Without a duration, or under four seconds, there is too little to judge by. This early return
// also keeps the division below away from zero.
bool isLikelyMissingWords(qsizetype wordCount, std::optional<qint64> durationMs)
{
    if (!durationMs || *durationMs < 4000)
        return false;
    if (*durationMs >= 10000 && wordCount < 5)
        return true;
    if (*durationMs >= 6000 && *durationMs <= 9999 && wordCount < 3)
        return true;
    // Catches what the fixed minimums let through: 3 words in 8000 ms pass the test above but make
    // 22.5 words per minute, which is too few. In 7000 ms they make about 25.7 and pass.
    const double wordsPerMinute = double(wordCount) / (double(*durationMs) / 60000.0);
    return wordsPerMinute < 24.0;
}

bool isLikelyIncorrect(const QString& text)
{
    return hasRepeatRun(words(text));
}

std::optional<TranscriptionQualityReport> classifyCompleted(const QString& text, std::optional<qint64> durationMs)
{
    const QString trimmed = text.trimmed();
    const QStringList list = words(trimmed);
    // Must come first, or an empty transcript of a long recording would be reported as partial.
    if (trimmed.isEmpty() || list.isEmpty())
        return TranscriptionQualityReport { Category::noSpeech, QStringLiteral("empty_transcript") };
    // Takes precedence over repetition: "go go go go" over 12 seconds is partial_transcript,
    // having fewer than five words, but repeated_words when no duration is known.
    if (isLikelyMissingWords(list.size(), durationMs))
        return TranscriptionQualityReport { Category::accuracyIssue, QStringLiteral("partial_transcript") };
    if (hasRepeatRun(list))
        return TranscriptionQualityReport { Category::accuracyIssue, QStringLiteral("repeated_words") };
    return std::nullopt;
}

std::optional<TranscriptionQualityReport> deliveryOutcome(
    bool eventPosted, bool cleanupRequested, bool aiProcessed, const QString& text, std::optional<qint64> durationMs)
{
    if (!eventPosted)
        return TranscriptionQualityReport { Category::accuracyIssue, QStringLiteral("paste_failed") };
    // Unprocessed text matters only if cleanup was requested; otherwise the text is judged as it
    // stands.
    if (cleanupRequested && !aiProcessed)
        return TranscriptionQualityReport { Category::accuracyIssue, QStringLiteral("no_ai_reframe") };
    return classifyCompleted(text, durationMs);
}

std::optional<TranscriptionQualityReport> report(const TranscriptionError& error)
{
    using Kind = TranscriptionError::Kind;
    switch (error.kind) {
    case Kind::backend:
        // A refused account yields no report, so this has to be tested before the backend failure
        // is counted as an error.
        if (error.backend.refusesAccount())
            return std::nullopt;
        return TranscriptionQualityReport { Category::error,
            error.is(BackendFailure::Kind::network) ? QStringLiteral("network") : QStringLiteral("api_failure") };
    case Kind::providerFailure:
    case Kind::incompleteStream:
    case Kind::cleanupFailed:
    case Kind::incompleteTranscript:
        return TranscriptionQualityReport { Category::error, QStringLiteral("api_failure") };
    case Kind::cancelled:
        // Called off by the program itself (a live final won): nothing went wrong.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace quorvik::TranscriptionQualityMapping
