#include "Paste/EditableFocusClassifier.h"

namespace quorvik::EditableFocusClassifier {

const QSet<QString>& editableRoles()
{
    static const QSet<QString> roles { AccessibleRole::entry, AccessibleRole::passwordText };
    return roles;
}

const QSet<QString>& confidentlyNonEditableRoles()
{
    static const QSet<QString> roles {
        QStringLiteral("push button"),
        QStringLiteral("image"),
        QStringLiteral("menu item"),
        QStringLiteral("check box"),
        QStringLiteral("radio button"),
        QStringLiteral("slider"),
        QStringLiteral("scroll bar"),
        QStringLiteral("link"),
        QStringLiteral("tree"),
        QStringLiteral("tree table"),
        QStringLiteral("table"),
        QStringLiteral("list"),
        QStringLiteral("list box"),
    };
    return roles;
}

const QSet<QString>& standardWindowRoles()
{
    static const QSet<QString> roles {
        QStringLiteral("frame"),
        QStringLiteral("window"),
        QStringLiteral("dialog"),
        QStringLiteral("alert"),
    };
    return roles;
}

FocusedWindowResult focusedWindowResult(std::optional<AccessibilityError> error, const std::optional<QString>& role)
{
    if (error)
        return *error == AccessibilityError::noValue ? FocusedWindowResult::noWindow : FocusedWindowResult::unavailable;
    if (!role || standardWindowRoles().contains(*role))
        return FocusedWindowResult::standardWindow;
    return FocusedWindowResult::noWindow;
}

} // namespace quorvik::EditableFocusClassifier
