/*
 * Looks up, checks and stores the key binding of one rebind target, going to the transform service
 * for a transform's hotkey and to the hotkey service for the fixed ones. The conflict check
 * compares a candidate first with standard and terminal shortcuts, then with a list of the other
 * targets' bindings. That list is built afresh on each call, so an answer holds only until a
 * service changes. Storing does not run the conflict check: a caller that wants a taken shortcut
 * refused has to ask conflictLabel before applyRebind.
 */
#include "Views/Modals/RebindRules.h"

#include "Assistant/TransformService.h"
#include "Hotkeys/HotkeyService.h"
#include "Views/Window/StandardMacShortcut.h"

#include <QList>

#include <utility>

namespace quorvik {

namespace {

using Kind = RebindTarget::Kind;

constexpr HotkeyBinding unset { HotkeyBinding::noKey, 0 };

// The paste sender's keys for terminals: a global grab on them would swallow the
// program's own paste into a terminal.
struct TerminalKey {
    const char* title;
    HotkeyBinding binding;
};
constexpr TerminalKey terminalKeys[] = {
    { "Paste", { 9, HotkeyBinding::controlMask | HotkeyBinding::shiftMask } },
    { "Copy", { 8, HotkeyBinding::controlMask | HotkeyBinding::shiftMask } },
};

// The standard table is asked first, so a binding found there keeps that label even if it also
// equals a terminal key. The prefix tells whose shortcut it is: a terminal match on key 9 with
// Control and Shift reads "System Paste".
std::optional<QString> standardShortcut(const HotkeyBinding& binding)
{
    if (const std::optional<StandardMacShortcut::Case> found = StandardMacShortcut::command(binding)) {
        const QString prefix
            = StandardMacShortcut::isAppCommand(*found) ? QStringLiteral("Quorvik ") : QStringLiteral("System ");
        return prefix + StandardMacShortcut::title(*found);
    }
    for (const TerminalKey& key : terminalKeys)
        if (key.binding == binding)
            return QStringLiteral("System ") + QString::fromLatin1(key.title);
    return std::nullopt;
}

} // namespace

RebindRules::RebindRules(HotkeyService* hotkeys, TransformService* transforms)
    : m_hotkeys(hotkeys)
    , m_transforms(transforms)
{
}

// A missing service, an id the transform service does not find and a transform without a hotkey
// all give the same unset value, so a caller cannot tell them apart.
HotkeyBinding RebindRules::currentBinding(const RebindTarget& target) const
{
    if (target.kind() == Kind::transformHotkey) {
        if (!m_transforms)
            return unset;
        const std::optional<Transform> transform = m_transforms->transform(target.transformID());
        return transform && transform->hotkey ? *transform->hotkey : unset;
    }
    if (!m_hotkeys)
        return unset;
    switch (target.kind()) {
    case Kind::record:
        return m_hotkeys->recordBinding();
    case Kind::privatePaste:
        return m_hotkeys->privatePasteBinding();
    case Kind::rewrite:
        return m_hotkeys->rewriteBinding().value_or(unset);
    case Kind::cancel:
        return m_hotkeys->cancelBinding();
    case Kind::ask:
        return m_hotkeys->askBinding();
    // Not reached, since transforms returned above; the case is listed so that the switch names
    // the kind without a default.
    case Kind::transformHotkey:
        break;
    }
    return unset;
}

bool RebindRules::allowsBareModifier(const RebindTarget& target)
{
    return target.kind() == Kind::record;
}

bool RebindRules::allowsFunctionModifier(const RebindTarget& target)
{
    return target.kind() == Kind::ask;
}

std::uint32_t RebindRules::requiredModifiers(const RebindTarget& target)
{
    return target.kind() == Kind::transformHotkey ? HotkeyBinding::optionMask : 0;
}

std::optional<QString> RebindRules::conflictLabel(const RebindTarget& target, const HotkeyBinding& binding) const
{
    if (!binding.isValid())
        return std::nullopt;
    // Entering the target's present binding again is not reported as a standard shortcut. The
    // exemption covers this check alone: the same binding is still compared with the other hotkeys
    // below.
    if (binding != currentBinding(target))
        if (std::optional<QString> label = standardShortcut(binding))
            return label;

    QList<std::pair<QString, HotkeyBinding>> others;
    if (m_hotkeys) {
        const QString id = target.id();
        // The target is left out of its own comparison by its id string, so these literals have to
        // match what id() returns. If one drifted apart, confirming that target's unchanged
        // binding would be reported as a conflict with itself.
        if (id != QLatin1String("record"))
            others.append({ QStringLiteral("Record"), m_hotkeys->recordBinding() });
        if (id != QLatin1String("privatePaste"))
            others.append({ QStringLiteral("Private paste"), m_hotkeys->privatePasteBinding() });
        // Rewrite is the one fixed hotkey read as an optional, so it joins the list only while it
        // has a binding.
        if (id != QLatin1String("rewrite") && m_hotkeys->rewriteBinding())
            others.append({ QStringLiteral("Rewrite selection"), *m_hotkeys->rewriteBinding() });
        if (id != QLatin1String("cancel"))
            others.append({ QStringLiteral("Cancel recording"), m_hotkeys->cancelBinding() });
        if (id != QLatin1String("ask"))
            others.append({ QStringLiteral("Ask anything"), m_hotkeys->askBinding() });
    }
    if (m_transforms)
        for (const Transform& transform : m_transforms->transforms()) {
            if (!transform.hotkey)
                continue;
            // The kind is tested first, so transformID is compared only when the target is a
            // transform; for a fixed target every transform with a hotkey counts.
            if (target.kind() == Kind::transformHotkey && transform.id == target.transformID())
                continue;
            others.append({ transform.name, *transform.hotkey });
        }
    // The order of the appends decides the label: if Record and a transform both hold the
    // candidate, the answer is "Record".
    for (const auto& [label, other] : std::as_const(others))
        if (other == binding)
            return label;
    return std::nullopt;
}

void RebindRules::applyRebind(const RebindTarget& target, const HotkeyBinding& binding) const
{
    if (target.kind() == Kind::transformHotkey) {
        // A refused binding leaves the stored one as it was, and the caller gets no result that
        // says so.
        if (!m_transforms || !binding.isValid() || binding.isBareModifier() || binding.usesFunctionModifier())
            return;
        m_transforms->setHotkey(target.transformID(), binding);
        return;
    }
    if (!m_hotkeys)
        return;
    switch (target.kind()) {
    case Kind::record:
        m_hotkeys->updateRecordBinding(binding);
        break;
    case Kind::privatePaste:
        m_hotkeys->updatePrivatePasteBinding(binding);
        break;
    case Kind::rewrite:
        m_hotkeys->updateRewriteBinding(binding);
        break;
    case Kind::cancel:
        m_hotkeys->updateCancelBinding(binding);
        break;
    case Kind::ask:
        m_hotkeys->updateAskBinding(binding);
        break;
    case Kind::transformHotkey:
        break;
    }
}

} // namespace quorvik
