/*
 * Tidies a transcript by fixed rules, then checks the outcome against the words it started from.
 * Filler words go first, so that capitals and the final full stop are set on the text that
 * remains.
 */
#include "RuleCleanup.h"

#include "SpeechRecognition.h"

#include "Integrity/TranscriptIntegrity.h"
#include "Transcription/FillerWordRemover.h"

#include <QRegularExpression>

namespace quorvik::localbackend::RuleCleanup {

namespace {

QString capitalised(QString text)
{
    static const QRegularExpression pronoun(QStringLiteral("(?<![\\w'])i(?=('(m|ll|ve|d))?(?![\\w']))"));
    text.replace(pronoun, QStringLiteral("I"));
    bool sentenceStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (sentenceStart && c.isLetter()) {
            text[i] = c.toUpper();
            sentenceStart = false;
        } else if (c == u'.' || c == u'!' || c == u'?') {
            sentenceStart = true;
        } else if (!c.isSpace()) {
            // Spaces keep the sentence start pending, but a digit or other sign uses it up: "3
            // apples" keeps its small "a", and in "2.5 apples" the 5 cancels the point.
            sentenceStart = false;
        }
    }
    return text;
}

} // namespace

QStringList ignoredWords(const Request& request)
{
    if (!request.fillerWordsEnabled)
        return {};
    if (!request.fillerWords.isEmpty())
        return request.fillerWords;
    return { QStringLiteral("um"), QStringLiteral("uh"), QStringLiteral("like"), QStringLiteral("you know") };
}

QString clean(const Request& request)
{
    const QString raw = request.text.simplified();
    QString text = raw;
    const QStringList fillers = ignoredWords(request);
    if (!fillers.isEmpty())
        text = FillerWordRemover::remove(text, fillers).simplified();
    text = SpeechRecognition::applyKeyterms(text, request.vocabulary);
    text = capitalised(text);
    if (!text.isEmpty() && text.back().isLetterOrNumber())
        text += u'.';
    // The check gets the same filler list that was used for the removal, so that words dropped on
    // purpose can be told from lost ones.
    if (!TranscriptIntegrity::preservesContent(raw, text, fillers, request.vocabulary, true))
        return raw;
    return text;
}

} // namespace quorvik::localbackend::RuleCleanup
