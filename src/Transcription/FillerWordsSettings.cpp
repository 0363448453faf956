/*
 * Keeps the filler-word switch and list in the user's defaults. Reading falls back to the built-in
 * list whenever the stored data can't be used as a whole. Saving normalizes the words before
 * writing them as JSON, and an empty list is stored as no key at all, so reading then yields the
 * built-in words.
 */
#include "Transcription/FillerWordsSettings.h"

#include "Config/SettingsKeys.h"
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
    return defaults.boolValue(SettingsKeys::fillerWordsEnabled, false);
}

QStringList words(const UserDefaults& defaults)
{
    const auto data = defaults.dataValue(SettingsKeys::fillerWordsList);
    if (!data)
        return defaultWords();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return defaultWords();
    QStringList out;
    for (const QJsonValue& value : document.array()) {
        // One entry of another type discards the whole list: ["um", 3] gives the default words,
        // not just "um".
        if (!value.isString())
            return defaultWords();
        out.append(value.toString());
    }
    return out.isEmpty() ? defaultWords() : out;
}

bool codePointLess(const QString& a, const QString& b)
{
    // In UTF-16 order U+1F600 would sort before U+FF5E, because its first unit is 0xD83D; by code
    // points it comes after.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

void saveWords(const QStringList& words, UserDefaults& defaults)
{
    // Entries compare by the code points of their composed forms: "e" with a combining
    // acute and a precomposed "é" are one word, and UTF-16 order would differ above
    // U+FFFF. The first spelling entered is the one kept.
    QStringList normalized;
    QSet<QString> seen;
    for (const QString& word : words) {
        const QString w = TextUnits::trimWhitespaceAndNewlines(word).toLower();
        if (w.isEmpty())
            continue;
        // The composed form serves only as the key for comparing; the word is stored in the
        // spelling that was entered.
        const QString key = w.normalized(QString::NormalizationForm_C);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        normalized.append(w);
    }
    if (normalized.isEmpty()) {
        defaults.remove(SettingsKeys::fillerWordsList);
        return;
    }
    // For example " Um ", "uh" and "UM" are reduced to "um" and "uh", then stored as ["uh","um"].
    std::stable_sort(normalized.begin(), normalized.end(), codePointLess);
    QJsonArray array;
    for (const QString& word : std::as_const(normalized))
        array.append(word);
    defaults.setValue(SettingsKeys::fillerWordsList, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void resetWords(UserDefaults& defaults)
{
    // The switch has its own key and keeps its value.
    defaults.remove(SettingsKeys::fillerWordsList);
}

} // namespace quorvik::FillerWordsSettings
