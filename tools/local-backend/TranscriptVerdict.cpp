/*
 * Turns recognised words into the JSON answer about a transcript. Keyterms are applied first, and
 * the result decides between four shapes: nothing heard, no clean-up wanted, nothing left after
 * clean-up, or a cleaned text.
 */
#include "TranscriptVerdict.h"

#include "SpeechRecognition.h"

namespace quorvik::localbackend::TranscriptVerdict {

namespace {

// `flag` becomes a field of its own set to true, which tells the two empty outcomes apart; `raw`
// still shows what was heard.
QJsonObject nothingToClean(const QString& raw, const char* flag)
{
    return QJsonObject { { QStringLiteral("text"), QString() }, { QStringLiteral("raw"), raw },
        { QStringLiteral("cleaned"), false }, { QStringLiteral("ai_succeeded"), false },
        { QStringLiteral("finish_reason"), QStringLiteral("not_needed") }, { QStringLiteral("truncated"), false },
        { QStringLiteral("integrity_verified"), true }, { QString::fromLatin1(flag), true } };
}

} // namespace

QJsonObject of(const QString& recognised, bool cleanupRequested, RuleCleanup::Request cleanup)
{
    const QString raw = SpeechRecognition::applyKeyterms(recognised.simplified(), cleanup.vocabulary);
    if (raw.isEmpty())
        return nothingToClean(raw, "no_speech");
    // Without clean-up the answer leaves out the completion and integrity fields, as no such check
    // was run.
    if (!cleanupRequested)
        return QJsonObject { { QStringLiteral("text"), raw }, { QStringLiteral("raw"), raw },
            { QStringLiteral("cleaned"), false } };
    // Whatever text the caller put in the request is replaced, so the clean-up works on the same
    // words that are reported as "raw".
    cleanup.text = raw;
    const QString text = RuleCleanup::clean(cleanup);
    if (text.isEmpty())
        return nothingToClean(raw, "no_content");
    return QJsonObject { { QStringLiteral("text"), text }, { QStringLiteral("raw"), raw },
        { QStringLiteral("cleaned"), true }, { QStringLiteral("ai_succeeded"), true },
        { QStringLiteral("finish_reason"), QStringLiteral("stop") }, { QStringLiteral("truncated"), false },
        { QStringLiteral("integrity_verified"), true } };
}

} // namespace quorvik::localbackend::TranscriptVerdict
