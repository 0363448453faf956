#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace quorvik {

// How the pipeline hands a retained recording to the uploader: returns at once, and
// the outcome is only logged.
class RecordingUploading {
public:
    virtual ~RecordingUploading() = default;
    virtual void upload(QByteArray audio, QUuid clientRecordingId, QUrl uploadURL, QString objectKey) = 0;
};

} // namespace quorvik
