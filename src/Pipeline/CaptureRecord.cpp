/*
 * Keeps the interdependent fields of a capture's record in step: an application name falls with
 * its id, and the upload address changes only together with its key.
 */
#include "Pipeline/CaptureRecord.h"

namespace quorvik {

void CaptureRecord::setBundleID(std::optional<QString> id)
{
    if (id != bundleID)
        startAppName.reset();
    bundleID = std::move(id);
}

void CaptureRecord::noteRetention(
    bool retain, const std::optional<QString>& uploadURLText, const std::optional<QString>& key)
{
    if (retain)
        retainRecording = true;
    if (!uploadURLText || !key || key->isEmpty())
        return;
    const QUrl url(*uploadURLText, QUrl::StrictMode);
    // A refused address leaves the earlier pair whole, and a retain noted above stands.
    if (!url.isValid() || url.isEmpty())
        return;
    uploadURL = url;
    objectKey = *key;
}

bool CaptureRecord::uploadsRecording() const
{
    return retainRecording && uploadURL && objectKey && recording && !recording->isEmpty() && recordingID;
}

} // namespace quorvik
