#include "Views/Screens/Settings/FillerWordsSettingsSection.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Transcription/FillerWordsSettings.h"
#include "Utilities/TextUnits.h"

#include <algorithm>

namespace quorvik {

FillerWordsSettingsSection::FillerWordsSettingsSection(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_words(FillerWordsSettings::words(defaults))
{
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::fillerWordsEnabled)
            emit enabledChanged();
    });
}

bool FillerWordsSettingsSection::isEnabled() const
{
    return FillerWordsSettings::isEnabled(m_defaults);
}

void FillerWordsSettingsSection::setEnabled(bool enabled)
{
    m_defaults.setValue(SettingsKeys::fillerWordsEnabled, enabled);
    if (enabled)
        reload();
}

void FillerWordsSettingsSection::setNewWord(const QString& word)
{
    if (word == m_newWord)
        return;
    m_newWord = word;
    emit newWordChanged();
}

bool FillerWordsSettingsSection::addDisabled() const
{
    return TextUnits::trimWhitespaceAndNewlines(m_newWord).isEmpty();
}

void FillerWordsSettingsSection::setWords(QStringList words)
{
    if (words == m_words)
        return;
    m_words = std::move(words);
    emit wordsChanged();
}

void FillerWordsSettingsSection::reload()
{
    setWords(FillerWordsSettings::words(m_defaults));
}

void FillerWordsSettingsSection::addWord()
{
    const QString word = TextUnits::trimWhitespaceAndNewlines(m_newWord).toLower();
    if (!word.isEmpty() && !m_words.contains(word)) {
        QStringList next = m_words;
        next.append(word);
        std::sort(next.begin(), next.end(), FillerWordsSettings::codePointLess);
        setWords(next);
        FillerWordsSettings::saveWords(m_words, m_defaults);
    }
    setNewWord(QString());
}

void FillerWordsSettingsSection::removeWord(const QString& word)
{
    QStringList next = m_words;
    next.removeAll(word);
    if (next.isEmpty()) {
        resetWords();
        return;
    }
    setWords(next);
    FillerWordsSettings::saveWords(m_words, m_defaults);
}

void FillerWordsSettingsSection::resetWords()
{
    FillerWordsSettings::resetWords(m_defaults);
    setWords(FillerWordsSettings::defaultWords());
}

} // namespace quorvik
