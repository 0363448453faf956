#pragma once

#include "Views/Modals/ModalFormModel.h"
#include "Views/Window/VocabularyTermEdit.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

// The dictionary entry editor: a plain word, or a correction (what dictation hears and
// what it should write). It holds the form's texts and switch and every rule over them
// (trimming, the composed length against the keyterm limit, validity, the texts of a
// new or an existing entry); the view only binds. Save hands a `VocabularyDraft` to
// `onSave`, then calls `onClose`; it never writes to the dictionary itself. While the
// form is valid it lends the window its Save command. Main thread only.
class EditVocabularyTermModel : public quorvik::ModalFormModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(QString term READ term WRITE setTerm NOTIFY changed)
    Q_PROPERTY(QString replacement READ replacement WRITE setReplacement NOTIFY changed)
    Q_PROPERTY(bool isCorrection READ isCorrection WRITE setCorrection NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString primaryTitle READ primaryTitle CONSTANT)
    Q_PROPERTY(QString correctionHelp READ correctionHelp CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(int composedLength READ composedLength NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)
    Q_PROPERTY(bool saveDisabled READ saveDisabled NOTIFY changed)
public:
    // Counted in user-perceived characters, like the dictionary's keyterm list.
    static constexpr int lengthLimit = 80;

    using OnSave = std::function<void(const VocabularyDraft&)>;

    // `error`: why the last save of these texts failed, shown in the form.
    EditVocabularyTermModel(VocabularyTermEdit edit, WindowEnvironment environment, OnSave onSave, OnClose onClose,
        std::optional<QString> error = std::nullopt, QObject* parent = nullptr);

    QString term() const { return m_term; }
    QString replacement() const { return m_replacement; }
    bool isCorrection() const { return m_isCorrection; }
    void setTerm(const QString& term);
    void setReplacement(const QString& replacement);
    // Turning the switch on over a term asks the view for the replacement's focus.
    void setCorrection(bool on);

    const VocabularyTermEdit& edit() const { return m_edit; }
    bool isNew() const { return !m_edit.id.has_value(); }
    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    QString saveCommandTitle() const override;
    static QString correctionHelp();
    QString errorText() const { return m_error.value_or(QString()); }

    QString trimmedTerm() const;
    // The trimmed replacement while the switch is on; "" while it is off.
    QString trimmedReplacement() const;
    // The trimmed term, or "term -> replacement" when there is a replacement.
    int composedLength() const;
    QString counterText() const;
    bool overLimit() const { return composedLength() > lengthLimit; }
    bool saveDisabled() const override;
    // What a save would hand over now.
    VocabularyDraft draft() const;

signals:
    void changed();
    void focusReplacementRequested();

private:
    void handOver() override;

    VocabularyTermEdit m_edit;
    OnSave m_onSave;
    std::optional<QString> m_error;
    QString m_term;
    QString m_replacement;
    bool m_isCorrection;
};

} // namespace quorvik
