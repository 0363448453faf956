#pragma once

#include "Dictation/DictationCapture.h"
#include "Live/DictationProcessingPolicy.h"
#include "Pipeline/PipelineStopwatch.h"
#include "Platform/Workspace.h"
#include "Stores/PendingError.h"
#include "Transcription/TranscriptionAudioFormat.h"
#include "Utilities/ContinuousClock.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace quorvik {

// One capture, or one queued recording a retry takes in again, from its start to its
// end: its id, the application it was aimed at and that application's name, when it
// began, its length and audio, the processing policy it was started under, its timing
// record, what the server asked to keep of it, and what became of its queued copy.
// The pipeline holds the run under way as a shared object and puts a new one in its
// place when a capture starts or ends; every road of the capture works on its own run,
// so nothing of one capture leaks into the next, and "is this still the capture under
// way" is a comparison of runs.
struct CaptureRun {
    std::optional<QUuid> recordingID;
    std::optional<QString> bundleID;
    std::optional<QString> startAppName;
    std::optional<ContinuousInstant> startedAt; // until the stop is asked for
    std::optional<qint64> durationMs;
    std::optional<QByteArray> recording; // kept with the dictation (history audio, retained upload)
    // What the recorder handed back at the stop: the audio to transcribe and its
    // container, the engine that heard it, and the clean-up, filler-word and keyterm
    // policy fixed when the capture started.
    std::optional<QByteArray> audio;
    TranscriptionAudioFormat audioFormat = TranscriptionAudioFormat::wav;
    QString engine;
    DictationProcessingPolicy policy;
    // The timing record, from the stop on.
    PipelineStopwatch stopwatch;
    // What the server asked to keep: see noteRetention.
    bool retainRecording = false;
    std::optional<QUrl> uploadURL;
    std::optional<QString> objectKey;
    // The batch road's queued copy: its id, the disk's refusal to take it, whether
    // History keeps the capture's text, and the text delivered when History could not
    // keep it; and the texts it falls back on when the request fails (the on-device
    // text, which may be pasted, and a live draft, kept only in History).
    std::optional<QUuid> pendingID;
    std::optional<QString> fallbackSpeechText;
    std::optional<QString> historyOnlySpeechText;
    std::optional<PendingError> saveFailure;
    bool keptInHistory = false;
    std::optional<std::pair<QString, bool>> unkeptDelivery;

    // A capture starting at `at`, aimed at `front`, under a new id.
    static CaptureRun started(const std::optional<Workspace::FrontmostApplication>& front, ContinuousInstant at);
    // A queued recording taken in again under its id.
    static CaptureRun retried(QUuid recordingID, std::optional<qint64> durationMs, QByteArray recording);

    // The stop asked for at `at`: the timing record starts there (on `clock`) and the
    // capture's length ends there; returns the live-final budget that length allows.
    qint64 stopAt(ContinuousInstant at, std::function<ContinuousInstant()> clock);
    // Takes in what the recorder handed back at the stop: the recording to keep, the
    // audio to transcribe (the capture's own, else the recording), its length,
    // container, engine and policy.
    void takeCapture(const DictationCapture& capture);

    // Any change of the id (to, from or between values) forgets the application name.
    void setBundleID(std::optional<QString> id);
    // A request to retain is added, never withdrawn; the place changes only with a
    // complete one (a valid URL and a key).
    void noteRetention(bool retain, const std::optional<QString>& uploadURL, const std::optional<QString>& objectKey);
    // Whether the recording is to be uploaded: retained, placed, and not empty.
    bool uploadsRecording() const;
};

} // namespace quorvik
