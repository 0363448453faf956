#pragma once

#include "Logging/Logger.h"
#include "Vocabulary/KnownWordsChecking.h"

#include <memory>

namespace quorvik {

// The system's spell checker on Hunspell with the distribution's dictionaries
// (hunspell-en-us for "en"). The dictionary is loaded once, at the first prepare() or
// the first question with a candidate, and kept for the life of the object. No
// personal word list is read: a word the user taught some other checker counts as
// known only when the system dictionary itself has it.
//
// Without the dictionary's files every word counts as known, so that learning rests
// on a word's shape alone and never learns an ordinary word. Main thread.
class SystemSpellChecker final : public KnownWordsChecking {
public:
    static constexpr char defaultDictionaryFolder[] = "/usr/share/hunspell";

    // Loads nothing yet.
    explicit SystemSpellChecker(QString language = QStringLiteral("en"),
        QString dictionaryFolder = QString::fromLatin1(defaultDictionaryFolder));
    ~SystemSpellChecker() override;

    const QString& language() const { return m_language; }
    // Whether the dictionary was loaded (or found missing) yet.
    bool isLoaded() const { return m_dictionary != nullptr; }
    // Whether the dictionary's files were there when it was loaded.
    bool hasDictionary() const;

    void prepare() override;
    QCoro::Task<QSet<QString>> knownWords(QSet<QString> words) override;

    struct Dictionary;

private:
    std::shared_ptr<Dictionary> dictionary();

    QString m_language;
    QString m_folder;
    std::shared_ptr<Dictionary> m_dictionary;
    Logger m_log { LogCategory::dictionaryLearning };
};

} // namespace quorvik
