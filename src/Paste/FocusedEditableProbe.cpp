#include "Paste/FocusedEditableProbe.h"

#include "Paste/EditableFocusClassifier.h"
#include "Paste/PasteFieldReader.h"
#include "Platform/Workspace.h"

namespace quorvik::FocusedEditableProbe {

namespace {

using Classifier = EditableFocusClassifier::FocusedWindowResult;

Classifier focusedWindow(AccessibilityReader& reader, const AccessibilityReader::Element& application)
{
    const auto window = reader.focusedWindow(application);
    if (!window)
        return EditableFocusClassifier::focusedWindowResult(window.error(), std::nullopt);
    if (!*window)
        return Classifier::unavailable;
    const auto role = reader.role(*window);
    return EditableFocusClassifier::focusedWindowResult(
        std::nullopt, role ? std::optional<QString>(*role) : std::nullopt);
}

} // namespace

EditableFocus evidence(
    AccessibilityReader& reader, const AccessibilityReader::Element& element, const std::optional<QString>& role)
{
    if (role && EditableFocusClassifier::editableRoles().contains(*role))
        return EditableFocus::editable;
    if (role && EditableFocusClassifier::confidentlyNonEditableRoles().contains(*role))
        return EditableFocus::notEditable;
    const auto settable = reader.isTextSettable(element);
    if (settable && *settable)
        return EditableFocus::editable;
    return EditableFocus::unknown;
}

Inspection inspect(AccessibilityReader& reader, qint64 pid, bool readsFieldMetrics)
{
    Inspection result;
    if (!reader.isAvailable())
        return result;
    reader.setTimeout(messageTimeout);
    const auto application = reader.application(pid);
    if (!application || !*application)
        return result;

    const auto focused = reader.focusedElement(*application);
    if (!focused || !*focused) {
        result.focus = focusedWindow(reader, *application) == Classifier::noWindow ? EditableFocus::notEditable
                                                                                   : EditableFocus::unknown;
        return result;
    }

    const AccessibilityReader::Element element = *focused;
    const auto roleRead = reader.role(element);
    const std::optional<QString> role = roleRead ? std::optional<QString>(*roleRead) : std::nullopt;
    result.focus = evidence(reader, element, role);
    if (result.focus == EditableFocus::unknown && focusedWindow(reader, *application) == Classifier::noWindow)
        result.focus = EditableFocus::notEditable;
    if (!readsFieldMetrics)
        return result;
    result.element = element;
    result.role = role;
    if (result.focus != EditableFocus::notEditable) {
        const PasteFieldReader::Metrics metrics = PasteFieldReader::metrics(reader, element);
        result.characterCount = metrics.characterCount;
        result.selectedLength = metrics.selectedLength;
    }
    return result;
}

PasteFocusSnapshot snapshot(Workspace& workspace, AccessibilityReader* reader)
{
    return snapshot(workspace.frontmostApplication(), reader);
}

PasteFocusSnapshot snapshot(const std::optional<Workspace::FrontmostApplication>& front, AccessibilityReader* reader)
{
    PasteFocusSnapshot snapshot;
    if (!front)
        return snapshot;
    PasteAppIdentity app;
    app.bundleID = front->id;
    if (!front->name.isEmpty())
        app.name = front->name;
    snapshot.targetApp = app;
    if (!reader || !front->processID)
        return snapshot;
    const Inspection inspection = inspect(*reader, *front->processID, true);
    snapshot.focus = inspection.focus;
    snapshot.role = inspection.role;
    snapshot.characterCount = inspection.characterCount;
    snapshot.selectedLength = inspection.selectedLength;
    snapshot.element = inspection.element;
    return snapshot;
}

} // namespace quorvik::FocusedEditableProbe
