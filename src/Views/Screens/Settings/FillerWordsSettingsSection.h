#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

class UserDefaults;

// The filler-words block of the General page: the switch ("fillerWords.enabled") and
// the list as chips, with the add field, Add and Reset. Adding trims and lower-cases
// the entry, refuses an empty or present one, sorts by code point and stores; removing
// the last chip brings the defaults back. The list is read again when the block is
// shown and when the switch turns on. Main thread only.
class FillerWordsSettingsSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the General page's model")
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(QStringList words READ words NOTIFY wordsChanged)
    Q_PROPERTY(QString newWord READ newWord WRITE setNewWord NOTIFY newWordChanged)
    Q_PROPERTY(bool addDisabled READ addDisabled NOTIFY newWordChanged)
public:
    // `defaults` outlives the block.
    explicit FillerWordsSettingsSection(UserDefaults& defaults, QObject* parent = nullptr);

    bool isEnabled() const;
    void setEnabled(bool enabled);
    const QStringList& words() const { return m_words; }
    QString newWord() const { return m_newWord; }
    void setNewWord(const QString& word);
    bool addDisabled() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void addWord();
    Q_INVOKABLE void removeWord(const QString& word);
    Q_INVOKABLE void resetWords();

signals:
    void enabledChanged();
    void wordsChanged();
    void newWordChanged();

private:
    void setWords(QStringList words);

    UserDefaults& m_defaults;
    QStringList m_words;
    QString m_newWord;
};

} // namespace quorvik
