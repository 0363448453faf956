#pragma once

#include "Assistant/Transform.h"
#include "Views/Modals/EditTransformModel.h"
#include "Views/Screens/Transforms/TransformCardContent.h"
#include "Views/Screens/Transforms/TransformGridColumns.h"
#include "Views/Window/ScreenModel.h"
#include "Views/Window/WindowEnvironment.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class TransformService;

// The Transforms screen: every transform as a card (built-ins first, then the user's
// own), the create tile, the editor overlay for a new or a custom transform, the
// delete and reset confirmations, and the card click that raises the window's rebind
// modal for that transform's hotkey. It keeps only what is on screen; every change
// goes through TransformService. While in front with no overlay or dialog it lends
// the window "New Transform". Main thread only.
class TransformsScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString headerMeta READ headerMeta NOTIFY changed)
    Q_PROPERTY(QList<quorvik::TransformCardContent> cards READ cards NOTIFY changed)
    Q_PROPERTY(quorvik::EditTransformModel* editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(bool deleteDialogShown READ deleteDialogShown NOTIFY changed)
    Q_PROPERTY(QString deleteButtonTitle READ deleteButtonTitle NOTIFY changed)
    Q_PROPERTY(bool resetDialogShown READ resetDialogShown NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static constexpr const char* newCommandTitle = "New Transform";
    static constexpr const char* createGlyph = "sparkles";
    // What a card draws for a glyph the symbol table does not know.
    static constexpr const char* neutralGlyph = "circle";

    // What the grid's columns are for a width: n = max(1, ⌊(W + 16) / 256⌋), each
    // min(320, (W − 16(n − 1)) / n) wide, 16 apart.
    using Columns = TransformGridColumns;
    static Columns columnsFor(qreal width);
    // The same for the view.
    Q_INVOKABLE quorvik::TransformGridColumns gridColumns(qreal width) const { return columnsFor(width); }

    // What the edit overlay works on: a new transform, or a copy of one taken when
    // it opened.
    struct EditTarget {
        std::optional<Transform> transform; // none: create
        bool operator==(const EditTarget&) const = default;
    };

    // `transforms` outlives the screen.
    // Made by the screen's QML over its window's services.
    explicit TransformsScreenModel(QObject* parent = nullptr);
    TransformsScreenModel(TransformService& transforms, WindowEnvironment environment, QObject* parent = nullptr);
    ~TransformsScreenModel() override;

    QString headerMeta() const;
    // One per transform, in the catalogue's order.
    QList<TransformCardContent> cards() const;
    EditTransformModel* editor() const { return m_editor; }
    const std::optional<EditTarget>& editingTarget() const { return m_editingTarget; }
    const std::optional<Transform>& pendingDelete() const { return m_pendingDelete; }
    bool deleteDialogShown() const { return m_pendingDelete.has_value(); }
    // Delete "<name>".
    QString deleteButtonTitle() const;
    bool resetDialogShown() const { return m_confirmingReset; }
    bool active() const { return m_active; }
    void setActive(bool active);
    // Whether New Transform is lent now.
    bool offersNewCommand() const;

    // "Create New", the tile and the New command.
    Q_INVOKABLE void openCreate();
    // A custom card's "Edit prompt", "Delete", and any card's click (the rebind modal).
    Q_INVOKABLE void openEdit(const QString& id);
    Q_INVOKABLE void askDelete(const QString& id);
    Q_INVOKABLE void rebind(const QString& id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void dismissDelete();
    Q_INVOKABLE void askReset();
    Q_INVOKABLE void confirmReset();
    Q_INVOKABLE void dismissReset();
    Q_INVOKABLE void closeEditor();

    // Clears the hotkey of every built-in transform that has one; custom ones keep theirs.
    void resetBuiltinHotkeys();

signals:
    void changed();
    void editorChanged();
    void activeChanged();

private:
    void build(const WindowServices& window) override;
    void start(TransformService& transforms, WindowEnvironment environment);
    std::optional<Transform> find(const QString& id) const;
    void openEditor(EditTarget target);
    void save(const EditTarget& target, const TransformDraft& draft);
    void updateNewCommand();

    QPointer<TransformService> m_transforms;
    WindowEnvironment m_environment;
    std::optional<EditTarget> m_editingTarget;
    QPointer<EditTransformModel> m_editor;
    std::optional<Transform> m_pendingDelete;
    bool m_confirmingReset = false;
    bool m_active = false;
    bool m_newCommandLent = false;
};

} // namespace quorvik
