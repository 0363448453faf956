/*
 * Turns the transform service's list into cards and carries the user's edits, deletions and hotkey
 * resets back to it. The view passes a card's id text, which find() resolves to a copy of the
 * transform as it is now. Changes in the service are forwarded as changed(), so the view reads the
 * cards again. An open editor, a pending delete, a pending reset and being active together decide
 * whether the New command is lent, so the methods that change these states finish with
 * updateNewCommand().
 */
#include "Views/Screens/Transforms/TransformsScreenModel.h"

#include "Assistant/TransformService.h"
#include "Views/Theme/Symbols.h"
#include "Views/Window/ModalKind.h"

#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace quorvik {

TransformsScreenModel::Columns TransformsScreenModel::columnsFor(qreal width)
{
    // Adding 16 to the width counts one gap per column, so a column needs 240 + 16. A width of 800
    // gives floor(816 / 256) = 3 columns of (800 - 32) / 3 = 256; a width of 400 gives one column,
    // capped at 320.
    const int count = std::max(1, static_cast<int>(std::floor((width + 16) / 256)));
    return { .count = count, .width = std::min<qreal>(320, (width - 16 * (count - 1)) / count) };
}

TransformsScreenModel::TransformsScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

TransformsScreenModel::TransformsScreenModel(
    TransformService& transforms, WindowEnvironment environment, QObject* parent)
    : ScreenModel(parent)
{
    start(transforms, std::move(environment));
}

void TransformsScreenModel::build(const WindowServices& window)
{
    // The window offers the screen only with the catalogue.
    if (window.services().transforms)
        start(*window.services().transforms, window.environment());
}

// Shared by the service constructor and build(). Until it has run, m_transforms is null, so the
// cards are empty and look-ups find nothing.
void TransformsScreenModel::start(TransformService& transforms, WindowEnvironment environment)
{
    m_transforms = &transforms;
    m_environment = std::move(environment);
    connect(&transforms, &TransformService::transformsChanged, this, [this] {
        // An overlay or dialog keeps the copy it opened with.
        emit changed();
    });
}

TransformsScreenModel::~TransformsScreenModel()
{
    // The command was published with this object as its owner; withdrawing it here keeps the
    // window from offering a command whose screen is gone.
    m_environment.withdraw(AppCommands::Slot::newItem, this);
}

// --- what the screen shows ---

QString TransformsScreenModel::headerMeta() const
{
    int builtIn = 0;
    int custom = 0;
    if (m_transforms)
        for (const Transform& t : m_transforms->transforms())
            ++(t.isBuiltIn ? builtIn : custom);
    return QStringLiteral("%1 built-in \u00b7 %2 custom").arg(builtIn).arg(custom);
}

QList<TransformCardContent> TransformsScreenModel::cards() const
{
    QList<TransformCardContent> out;
    if (!m_transforms)
        return out;
    for (const Transform& t : m_transforms->transforms()) {
        const bool known = Symbols::codepoint(t.glyph).has_value();
        out.append({
            .id = upperCaseUuid(t.id),
            .name = t.name,
            .description = t.description.isEmpty() ? QStringLiteral("No description.") : t.description,
            .glyph = known ? t.glyph : QString::fromLatin1(neutralGlyph),
            .builtIn = t.isBuiltIn,
            .kind = t.isBuiltIn ? QStringLiteral("built-in") : QStringLiteral("custom"),
            .hasHotkey = t.hotkey.has_value(),
            .keyCode = t.hotkey ? int(t.hotkey->keyCode) : 0xFFFF,
            .modifiers = t.hotkey ? int(t.hotkey->modifiers) : 0,
            .tooltip = t.hotkey ? QStringLiteral("Click to change hotkey") : QStringLiteral("Click to set hotkey"),
        });
    }
    return out;
}

QString TransformsScreenModel::deleteButtonTitle() const
{
    return m_pendingDelete ? QStringLiteral("Delete \"%1\"").arg(m_pendingDelete->name) : QString();
}

// Gives none for text that is not a hyphenated UUID and when there is no service, so callers need
// just one check.
std::optional<Transform> TransformsScreenModel::find(const QString& id) const
{
    const std::optional<QUuid> uuid = parseHyphenatedUuid(id);
    if (!uuid || !m_transforms)
        return std::nullopt;
    return m_transforms->transform(*uuid);
}

// --- the overlay ---

void TransformsScreenModel::openCreate()
{
    openEditor(EditTarget {});
}

void TransformsScreenModel::openEdit(const QString& id)
{
    const std::optional<Transform> t = find(id);
    if (t && !t->isBuiltIn)
        openEditor(EditTarget { t });
}

void TransformsScreenModel::openEditor(EditTarget target)
{
    // One editor at a time: a further request leaves the open one and its unsaved text alone.
    if (m_editor)
        return;
    const bool create = !target.transform;
    EditTransformModel::Initial initial;
    if (target.transform) {
        initial.name = target.transform->name;
        initial.description = target.transform->description;
        initial.prompt = target.transform->prompt;
        initial.glyph = target.transform->glyph;
    } else {
        initial.glyph = QString::fromLatin1(createGlyph);
    }
    m_editingTarget = target;
    // The callbacks hold a guarded pointer to the screen and their own copy of the target, so a
    // save still reaches the right transform after closeEditor() has reset m_editingTarget.
    QPointer<TransformsScreenModel> self(this);
    m_editor = new EditTransformModel(
        create ? EditTransformModel::Mode::create : EditTransformModel::Mode::edit, std::move(initial), m_environment,
        [self, target](const TransformDraft& draft) {
            if (self)
                self->save(target, draft);
        },
        [self] {
            if (self)
                self->closeEditor();
        },
        this);
    // The editor is this object's child and closeEditor() schedules its deletion, so the QML
    // engine must not delete it as well.
    QQmlEngine::setObjectOwnership(m_editor, QQmlEngine::CppOwnership);
    emit editorChanged();
    updateNewCommand();
}

void TransformsScreenModel::closeEditor()
{
    if (!m_editor)
        return;
    m_editingTarget.reset();
    // The editor may be inside its own close: it goes once that returns.
    m_editor->setActive(false);
    m_editor->deleteLater();
    // deleteLater() leaves the object alive for now, so the pointer is cleared by hand; otherwise
    // editor() and offersNewCommand() would still see an open editor.
    m_editor = nullptr;
    emit editorChanged();
    updateNewCommand();
}

void TransformsScreenModel::save(const EditTarget& target, const TransformDraft& draft)
{
    if (!m_transforms)
        return;
    if (!target.transform) {
        // The glyph goes on the transform just added, never on an older one of the same name.
        const Transform added = m_transforms->add(draft.name, draft.description, draft.prompt);
        m_transforms->update(added.id, [&](Transform& t) { t.glyph = draft.glyph; });
        return;
    }
    // The transform is found by id and just these four fields are written, so a hotkey changed
    // while the editor was open is kept.
    m_transforms->update(target.transform->id, [&](Transform& t) {
        t.name = draft.name;
        t.description = draft.description;
        t.prompt = draft.prompt;
        t.glyph = draft.glyph;
    });
}

// --- dialogs ---

void TransformsScreenModel::askDelete(const QString& id)
{
    // The id is looked up again and built-ins are refused here too, whatever the view offers.
    const std::optional<Transform> t = find(id);
    if (!t || t->isBuiltIn)
        return;
    m_pendingDelete = t;
    emit changed();
    updateNewCommand();
}

void TransformsScreenModel::confirmDelete()
{
    if (!m_pendingDelete)
        return;
    // The id is copied out first because reset() destroys the pending transform. The pending state
    // is cleared before the service is called, so a change signal raised during the deletion
    // already finds the dialog closed.
    const QUuid id = m_pendingDelete->id;
    m_pendingDelete.reset();
    if (m_transforms)
        m_transforms->deleteTransform(id);
    emit changed();
    updateNewCommand();
}

void TransformsScreenModel::dismissDelete()
{
    if (!m_pendingDelete)
        return;
    m_pendingDelete.reset();
    emit changed();
    updateNewCommand();
}

void TransformsScreenModel::askReset()
{
    m_confirmingReset = true;
    emit changed();
    updateNewCommand();
}

void TransformsScreenModel::confirmReset()
{
    // A confirmation without an open dialog, such as a second click, resets nothing.
    if (!m_confirmingReset)
        return;
    m_confirmingReset = false;
    resetBuiltinHotkeys();
    emit changed();
    updateNewCommand();
}

void TransformsScreenModel::dismissReset()
{
    if (!m_confirmingReset)
        return;
    m_confirmingReset = false;
    emit changed();
    updateNewCommand();
}

void TransformsScreenModel::resetBuiltinHotkeys()
{
    if (!m_transforms)
        return;
    // Each setHotkey publishes a new list: walk a copy.
    const QList<Transform> all = m_transforms->transforms();
    for (const Transform& t : all)
        if (t.isBuiltIn && t.hotkey)
            m_transforms->setHotkey(t.id, std::nullopt);
}

// --- the card's click and the New command ---

void TransformsScreenModel::rebind(const QString& id)
{
    const std::optional<Transform> t = find(id);
    if (t)
        m_environment.presentModal(ModalKind::rebind(RebindTarget::transformHotkey(t->id, t->name)));
}

void TransformsScreenModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged();
    updateNewCommand();
}

bool TransformsScreenModel::offersNewCommand() const
{
    return m_active && !m_editor && !m_pendingDelete && !m_confirmingReset;
}

// Compares what should be lent with what is lent, so it can be called after any state change and
// touches the window just when the answer flips.
void TransformsScreenModel::updateNewCommand()
{
    const bool lend = offersNewCommand();
    if (lend == m_newCommandLent)
        return;
    // Recorded before the window is called, so a nested call would compare against the new state.
    m_newCommandLent = lend;
    if (!lend) {
        m_environment.withdraw(AppCommands::Slot::newItem, this);
        return;
    }
    QPointer<TransformsScreenModel> self(this);
    m_environment.publish(AppCommands::Slot::newItem,
        AppCommandAction { QString::fromLatin1(newCommandTitle),
            [self] {
                if (self)
                    self->openCreate();
            } },
        this);
}

} // namespace quorvik
