#pragma once

#include "Views/Theme/Tokens.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// A transient banner of the main window: a title, an optional message and a style.
// Every construction has a new identity, which the dismissal and the card key on.
struct AppNotification {
    enum class Style { information, success, warning, error };

    AppNotification(QString title, std::optional<QString> message, Style style);

    QUuid id;
    QString title;
    std::optional<QString> message;
    Style style;

    // The message when there is one to show (present and not empty).
    bool showsMessage() const { return message && !message->isEmpty(); }
    static QString iconName(Style style);
    static Tokens::Color accentColor(Style style);

    bool operator==(const AppNotification&) const = default;
};

} // namespace quorvik
