/*
 * Turns a recorder error into a sentence for people and a fixed code for logs, both chosen by its
 * kind alone.
 */
#include "Audio/AudioRecorderError.h"

namespace quorvik {

QString AudioRecorderError::description() const
{
    switch (kind) {
    case Kind::prepareFailed:
        return QStringLiteral("The recording could not be prepared.");
    case Kind::startFailed:
        return QStringLiteral("The recording could not start.");
    case Kind::permissionDenied:
        return QStringLiteral("Microphone access is denied.");
    case Kind::fileFailed:
        // The only text that varies: it is the reason given to fileFailed(), passed on unchanged,
        // so an empty detail gives an empty description.
        return detail;
    }
    return {};
}

QString AudioRecorderError::logCode() const
{
    switch (kind) {
    case Kind::prepareFailed:
        return QStringLiteral("prepare_failed");
    case Kind::startFailed:
        return QStringLiteral("start_failed");
    case Kind::permissionDenied:
        return QStringLiteral("permission_denied");
    case Kind::fileFailed:
        return QStringLiteral("file_failed");
    }
    return {};
}

} // namespace quorvik
