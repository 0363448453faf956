#include "Platform/KeyEventTap.h"

namespace quorvik {

QString keyEventTapStatusName(KeyEventTap::Status status)
{
    switch (status) {
    case KeyEventTap::Status::Stopped: return QStringLiteral("stopped");
    case KeyEventTap::Status::Installing: return QStringLiteral("installing");
    case KeyEventTap::Status::Active: return QStringLiteral("active");
    case KeyEventTap::Status::Reconnecting: return QStringLiteral("reconnecting");
    case KeyEventTap::Status::Failed: return QStringLiteral("failed");
    }
    return QStringLiteral("unknown");
}

} // namespace quorvik
