/*
 * Maps an installation status to a fixed word, and a value outside the enumeration to "unknown"
 * rather than to an empty string.
 */
#include "OnDevice/SystemRecognizer/SpeechAssetInventory.h"

namespace quorvik {

QString SpeechAssetInventory::description(Status status)
{
    switch (status) {
    case Status::unsupported:
        return QStringLiteral("unsupported");
    case Status::supported:
        return QStringLiteral("supported");
    case Status::downloading:
        return QStringLiteral("downloading");
    case Status::installed:
        return QStringLiteral("installed");
    }
    return QStringLiteral("unknown");
}

} // namespace quorvik
