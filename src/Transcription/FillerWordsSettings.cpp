#include "Transcription/FillerWordsSettings.h"

#include "Config/UserDefaults.h"
#include "Utilities/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>

namespace quorvik::FillerWordsSettings {

const QStringList& defaultWords()
{
    static const QStringList words { "um", "uh", "er", "ah", "eh", "umm", "uhh", "err", "ahh", "ehh", "hmm", "hm", "mm",
        "mmm", "erm", "urm", "ugh", "like", "you know" };
    return words;
}

bool isEnabled(const UserDefaults& defaults)
{
    return defaults.boolValue(QLatin1String(enabledKey), false);
}

QStringList words(const UserDefaults& defaults)
{
    const auto data = defaults.dataValue(QLatin1String(listKey));
    if (!data)
        return defaultWords();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return defaultWords();
    QStringList out;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return defaultWords();
        out.append(value.toString());
    }
    return out.isEmpty() ? defaultWords() : out;
}

void saveWords(const QStringList& words, UserDefaults& defaults)
{
    QStringList normalized;
    QSet<QString> seen;
    for (const QString& word : words) {
        const QString w = TextUnits::trimWhitespaceAndNewlines(word).toLower();
        if (w.isEmpty() || seen.contains(w))
            continue;
        seen.insert(w);
        normalized.append(w);
    }
    if (normalized.isEmpty()) {
        defaults.remove(QLatin1String(listKey));
        return;
    }
    // Code point order of the composed forms (UTF-16 order differs above U+FFFF).
    std::sort(normalized.begin(), normalized.end(), [](const QString& a, const QString& b) {
        const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
        const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
        return std::lexicographical_compare(ua.cbegin(), ua.cend(), ub.cbegin(), ub.cend());
    });
    defaults.setValue(
        QLatin1String(listKey), QJsonDocument(QJsonArray::fromStringList(normalized)).toJson(QJsonDocument::Compact));
}

void resetWords(UserDefaults& defaults)
{
    defaults.remove(QLatin1String(listKey));
}

} // namespace quorvik::FillerWordsSettings
