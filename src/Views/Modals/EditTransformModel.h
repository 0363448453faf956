#pragma once

#include "Views/Modals/ModalFormModel.h"
#include "Views/Modals/TransformDraft.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvik {

// The transform editor: a transform's name, description, prompt and glyph, created
// anew or edited. It holds the form's texts and every rule over them (the prompt's
// length on its untrimmed text, validity, the texts of each mode); the view only
// binds. Save hands a `TransformDraft` to `onSave`, then calls `onClose`; it never
// stores the transform itself. While the form is valid it lends the window its Save
// command. Main thread only.
class EditTransformModel : public quorvik::ModalFormModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that shows it")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY changed)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString primaryTitle READ primaryTitle CONSTANT)
    Q_PROPERTY(QStringList glyphChoices READ glyphChoices CONSTANT)
    Q_PROPERTY(int promptLength READ promptLength NOTIFY changed)
    Q_PROPERTY(QString counterText READ counterText NOTIFY changed)
    Q_PROPERTY(bool overLimit READ overLimit NOTIFY changed)
    Q_PROPERTY(QString sizeMessage READ sizeMessage NOTIFY changed)
    Q_PROPERTY(bool saveDisabled READ saveDisabled NOTIFY changed)
public:
    enum class Mode { create, edit };
    Q_ENUM(Mode)

    // User-perceived characters of the untrimmed prompt.
    static constexpr int promptLimit = 2000;
    // UTF-8 bytes of what a save stores (name, description, prompt and glyph): a
    // character can be a long combining sequence, and every later settings write
    // carries what the transforms hold. 2,000 characters of any script fit.
    static constexpr qsizetype storedByteLimit = 32 * 1024;

    struct Initial {
        QString name;
        QString description;
        QString prompt;
        QString glyph = QStringLiteral("sparkles");
    };
    using OnSave = std::function<void(const TransformDraft&)>;

    EditTransformModel(Mode mode, Initial initial, WindowEnvironment environment, OnSave onSave, OnClose onClose,
        QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString prompt() const { return m_prompt; }
    QString glyph() const { return m_glyph; }
    void setName(const QString& name);
    void setDescription(const QString& description);
    void setPrompt(const QString& prompt);
    // A tile's click; a glyph none of the tiles names is kept as it came.
    void setGlyph(const QString& glyph);

    QString title() const;
    QString subtitle() const;
    QString primaryTitle() const;
    QString saveCommandTitle() const override;
    // The seven symbol names of the glyph tiles, in their order.
    static QStringList glyphChoices();
    // What a glyph tile is called aloud ("Magic wand"); a glyph none of the tiles names
    // is called by its symbol name.
    Q_INVOKABLE static QString glyphName(const QString& glyph);

    int promptLength() const;
    QString counterText() const;
    bool overLimit() const { return promptLength() > promptLimit; }
    qsizetype storedBytes() const;
    // Empty while what a save stores is within `storedByteLimit`; else why Save is off.
    QString sizeMessage() const;
    bool saveDisabled() const override;
    TransformDraft draft() const;

signals:
    void changed();

private:
    void setText(QString& field, const QString& value);
    bool handOver() override;

    Mode m_mode;
    OnSave m_onSave;
    QString m_name;
    QString m_description;
    QString m_prompt;
    QString m_glyph;
};

} // namespace quorvik
