#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace quorvik::DesktopPortalProbe {

// The desktop portal's interfaces that the Wayland roles may use (GlobalShortcuts,
// RemoteDesktop, Clipboard), each with the version the portal gives, as the session bus
// answers within `limit`; those it does not offer are left out, and so is everything
// when no portal answers.
using Offered = QList<QPair<QString, unsigned>>;
Offered interfaces(std::chrono::milliseconds limit = std::chrono::milliseconds(1500));
// "GlobalShortcuts 1, RemoteDesktop 2", or "none".
QString describe(const Offered& offered);

} // namespace quorvik::DesktopPortalProbe
