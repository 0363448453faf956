#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quorvik {

// The application that holds the focus: its id (the desktop entry id, else the
// window's class), its name and where it is installed, each when known.
struct PasteAppIdentity {
    std::optional<QString> bundleID;
    std::optional<QString> name;
    std::optional<QUrl> bundleURL;

    bool operator==(const PasteAppIdentity&) const = default;
};

} // namespace quorvik
