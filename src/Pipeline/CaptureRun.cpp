#include "Pipeline/CaptureRun.h"

#include "Live/LiveFinalBudget.h"
#include "Transcription/CleanupCallTrace.h"

namespace quorvik {

CaptureRun CaptureRun::started(const std::optional<Workspace::FrontmostApplication>& front, ContinuousInstant at)
{
    CaptureRun run;
    run.recordingID = QUuid::createUuid();
    if (front) {
        run.bundleID = front->id;
        if (!front->name.isEmpty())
            run.startAppName = front->name;
    }
    run.startedAt = at;
    return run;
}

CaptureRun CaptureRun::retried(QUuid recordingID, std::optional<qint64> durationMs, QByteArray recording)
{
    CaptureRun run;
    run.recordingID = recordingID;
    run.durationMs = durationMs;
    run.recording = std::move(recording);
    return run;
}

qint64 CaptureRun::stopAt(ContinuousInstant at, std::function<ContinuousInstant()> clock)
{
    stopwatch = PipelineStopwatch(at, std::move(clock));
    stopwatch.rid = CleanupCallTrace::shortID(recordingID);
    std::optional<std::int64_t> length;
    if (startedAt)
        length = PipelineStopwatch::milliseconds(*startedAt, at);
    startedAt.reset();
    return LiveFinalBudget::milliseconds(length);
}

void CaptureRun::takeCapture(const DictationCapture& capture)
{
    recording = capture.recording ? capture.recording : capture.audio;
    if (capture.audio && !capture.audio->isEmpty())
        audio = capture.audio;
    else if (recording && !recording->isEmpty())
        audio = recording;
    durationMs = capture.durationMs;
    audioFormat = capture.audioFormat;
    engine = capture.engine;
    policy = capture.processingPolicy;
}

void CaptureRun::setBundleID(std::optional<QString> id)
{
    if (id != bundleID)
        startAppName.reset();
    bundleID = std::move(id);
}

void CaptureRun::noteRetention(
    bool retain, const std::optional<QString>& uploadURLText, const std::optional<QString>& key)
{
    if (retain)
        retainRecording = true;
    if (!uploadURLText || !key || key->isEmpty())
        return;
    const QUrl url(*uploadURLText, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return;
    uploadURL = url;
    objectKey = *key;
}

bool CaptureRun::uploadsRecording() const
{
    return retainRecording && uploadURL && objectKey && recording && !recording->isEmpty() && recordingID;
}

} // namespace quorvik
