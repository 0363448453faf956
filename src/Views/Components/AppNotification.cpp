/*
 * Gives each banner its identity and maps its style to an icon name and an accent colour.
 */
#include "Views/Components/AppNotification.h"

namespace quorvik {

// The fresh id takes part in the defaulted equality, so two banners built from the same arguments
// differ, while a copy equals its source.
AppNotification::AppNotification(QString title, std::optional<QString> message, Style style)
    : id(QUuid::createUuid())
    , title(std::move(title))
    , message(std::move(message))
    , style(style)
{
}

QString AppNotification::iconName(Style style)
{
    switch (style) {
    case Style::information:
        return QStringLiteral("info.circle.fill");
    case Style::success:
        return QStringLiteral("checkmark.circle.fill");
    case Style::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Style::error:
        return QStringLiteral("xmark.octagon.fill");
    }
    // Reached only by a value outside the enumerators, which is shown as information.
    return QStringLiteral("info.circle.fill");
}

Tokens::Color AppNotification::accentColor(Style style)
{
    switch (style) {
    case Style::information:
        return Tokens::Color::accent;
    case Style::success:
        return Tokens::Color::ok;
    case Style::warning:
        return Tokens::Color::warn;
    case Style::error:
        return Tokens::Color::err;
    }
    return Tokens::Color::accent;
}

} // namespace quorvik
