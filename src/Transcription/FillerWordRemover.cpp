/*
 * Deletes each given word from a text and then repairs the gaps. The words are trimmed,
 * lower-cased and ordered first, then removed one after another, each from what the previous
 * removal left. The clean-up patterns run last and in order, since each relies on the one before.
 */
#include "Transcription/FillerWordRemover.h"

#include "Utilities/TextUnits.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace quorvik::FillerWordRemover {

namespace {

// Unicode-aware \b and \s, as the removal of non-ASCII words needs ("ah" must not
// match inside "ahí").
constexpr auto unicode = QRegularExpression::UseUnicodePropertiesOption;

// The options count only when a pattern is first compiled; later calls on the same thread get the
// cached expression whatever they pass.
const QRegularExpression& re(const char* pattern, QRegularExpression::PatternOptions extra = {})
{
    // Each caller passes one literal; keyed by its address.
    thread_local QHash<const char*, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(QString::fromLatin1(pattern), unicode | extra));
    return *it;
}

} // namespace

QString remove(const QString& text, const QStringList& words)
{
    QStringList normalized;
    for (const QString& word : words) {
        const QString w = TextUnits::trimWhitespaceAndNewlines(word).toLower();
        if (!w.isEmpty())
            normalized.append(w);
    }
    if (normalized.isEmpty())
        return text;
    std::stable_sort(normalized.begin(), normalized.end(),
        [](const QString& a, const QString& b) { return TextUnits::graphemeCount(a) > TextUnits::graphemeCount(b); });

    QString result = text;
    for (const QString& word : std::as_const(normalized)) {
        // Escaped so that punctuation inside a word is matched literally.
        const QRegularExpression pattern(
            QStringLiteral("\\b") + QRegularExpression::escape(word) + QStringLiteral("\\b"),
            unicode | QRegularExpression::CaseInsensitiveOption);
        if (!pattern.isValid())
            continue;
        result.replace(pattern, QString());
    }

    result.replace(re("[ \\t]{2,}"), QStringLiteral(" "));
    result.replace(re("\\s+([,.!?;:])"), QStringLiteral("\\1"));
    result.replace(re("\\s*,\\s*,\\s*", QRegularExpression::CaseInsensitiveOption), QStringLiteral(", "));
    result.replace(re("^[,.!?;:\\s]+"), QString());
    return TextUnits::trimWhitespaceAndNewlines(result);
}

} // namespace quorvik::FillerWordRemover
