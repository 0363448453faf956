#pragma once

#include "Stores/PendingError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace quorvik {

// What History, the quality report, the paste-target report and the upload keep of one
// capture, whichever road it took: its id, the application it was aimed at and that
// application's name, its length, the engine that heard it, the recording kept with its
// text, where the server asked that recording to be uploaded, and the disk's refusal to
// queue it. A value: the roads hand a copy to each step that writes or reports.
struct CaptureRecord {
    std::optional<QUuid> recordingID {};
    std::optional<QString> bundleID {};
    std::optional<QString> startAppName {};
    std::optional<qint64> durationMs {};
    QString engine {};
    std::optional<QByteArray> recording {}; // kept with the dictation (history audio, retained upload)
    // What the server asked to keep: see noteRetention.
    bool retainRecording = false;
    std::optional<QUrl> uploadURL {};
    std::optional<QString> objectKey {};
    // The queue's refusal of the capture's copy when the disk would not take it.
    std::optional<PendingError> saveFailure {};

    // Any change of the id (to, from or between values) forgets the application name.
    void setBundleID(std::optional<QString> id);
    // A request to retain is added, never withdrawn; the place changes only with a
    // complete one (a valid URL and a key).
    void noteRetention(bool retain, const std::optional<QString>& uploadURL, const std::optional<QString>& objectKey);
    // Whether the recording is to be uploaded: retained, placed, and not empty.
    bool uploadsRecording() const;
};

} // namespace quorvik
