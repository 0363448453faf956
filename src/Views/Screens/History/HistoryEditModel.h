#pragma once

#include "Logging/Logger.h"
#include "Vocabulary/VocabularyTerm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class ClipboardHistoring;
class DictionaryLearningAnalyzing;
class UserDefaults;
class VocabularyManaging;

// Editing the final text of one History entry: the draft, its save into the history
// (trimmed at both ends), the terms the saved edit taught the dictionary, and their
// Undo. The services outlive the model; a save runs to its end even when the model
// goes meanwhile. Main thread only.
class HistoryEditModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the History screen")
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    Q_PROPERTY(bool isEditing READ isEditing NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QString learnedMessage READ learnedMessageText NOTIFY changed)
    Q_PROPERTY(bool hasLearned READ hasLearned NOTIFY changed)
public:
    static constexpr const char* saveErrorText = "Couldn't save your edit. Try again.";

    HistoryEditModel(QUuid entryID, ClipboardHistoring& history, DictionaryLearningAnalyzing& learning,
        VocabularyManaging& vocabulary, const UserDefaults& defaults, QObject* parent = nullptr);
    ~HistoryEditModel() override;

    QUuid entryID() const { return m_entryID; }
    QString draft() const { return m_draft; }
    // The editor's keystrokes; never written back while editing.
    void setDraft(const QString& draft);
    bool isEditing() const { return m_isEditing; }
    bool isSaving() const { return m_isSaving; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    QList<VocabularyTerm> learnedTerms() const { return m_learnedTerms; }

    // Editing, not saving, and a trimmed draft that is not empty and differs from the
    // trimmed original.
    bool canSave() const;
    std::optional<QString> learnedMessage() const;
    QString learnedMessageText() const { return learnedMessage().value_or(QString()); }
    bool hasLearned() const { return !m_learnedTerms.isEmpty(); }

    Q_INVOKABLE void beginEditing(const QString& text);
    // Nothing while not editing or while saving.
    Q_INVOKABLE void cancel();
    // Starts the save and returns at once; nothing when saving is not possible now.
    Q_INVOKABLE void startSave();
    Q_INVOKABLE void startUndoLearned();

    QCoro::Task<> save();
    QCoro::Task<> undoLearned();

signals:
    void changed();
    // A save stored the text (true) or was refused (false).
    void saveFinished(bool stored);

private:
    const QUuid m_entryID;
    ClipboardHistoring& m_history;
    DictionaryLearningAnalyzing& m_learning;
    VocabularyManaging& m_vocabulary;
    const UserDefaults& m_defaults;
    Logger m_log { LogCategory::historyEdit };

    QString m_draft;
    QString m_original;
    bool m_isEditing = false;
    bool m_isSaving = false;
    std::optional<QString> m_errorMessage;
    QList<VocabularyTerm> m_learnedTerms;
    qint64 m_editGeneration = 0;
};

} // namespace quorvik
