/*
 * Runs one microphone recording at a time as a chain of coroutines and queued callbacks. start()
 * settles permission, creates the file and its writer, then opens a capture session whose
 * callbacks encode buffers and post levels and failures back to the main thread. stop() waits out
 * the tail, tears the capture down and returns the file's bytes, while cancel() and the failure
 * handlers take the same teardown path without returning audio. Two values tell stale work from
 * current work: the recording's id guards posted callbacks, and the file path guards a stop() that
 * was suspended. After each wait the relay is asked whether the recorder still exists before a
 * member is touched.
 */
#include "Audio/AudioRecorder.h"

#include "Utilities/PrivateTemporaryFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

namespace quorvik {

// The way back to the main thread for the capture queue's callbacks. The callbacks
// hold the relay (shared, safe to copy on any thread); the recorder's pointer in it
// is read only on the main thread, where the recorder is destroyed.
struct AudioRecorder::Relay {
    QPointer<AudioRecorder> recorder;

    static void post(const std::shared_ptr<Relay>& relay, std::function<void(AudioRecorder&)> work)
    {
        // The call is addressed to the application object, not to the recorder, because the
        // recorder may be gone by the time it is delivered. Queued delivery also means the work
        // never runs inside the caller, even when that is the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [relay, work = std::move(work)] {
                if (AudioRecorder* r = relay->recorder.data())
                    work(*r);
            },
            Qt::QueuedConnection);
    }
};

namespace {

void removeFile(const QString& path)
{
    PrivateTemporaryFiles::remove(path); // a failed removal changes nothing for the user
}

} // namespace

AudioRecorder::AudioRecorder(AudioInput& input, UserDefaults& defaults, Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , m_input(input)
    , m_defaults(defaults)
    , m_collaborators(std::move(collaborators))
    , m_relay(std::make_shared<Relay>())
{
    m_relay->recorder = this;
    if (!m_collaborators.autoStopTimer)
        m_collaborators.autoStopTimer = std::make_unique<ContinuousTimer>();
    if (!m_collaborators.clock)
        m_collaborators.clock = [] { return ContinuousClock::now(); };
    connect(m_collaborators.autoStopTimer.get(), &ContinuousTimer::timeout, this, &AudioRecorder::autoStopFired);
}

AudioRecorder::~AudioRecorder()
{
    // Cleared first, so that posted callbacks and coroutines still suspended in start() or stop()
    // find no recorder. The capture stops before the writer finishes, and the file is removed
    // last, once nothing writes to it.
    m_relay->recorder = nullptr;
    if (m_capture)
        m_capture->stop();
    if (m_writer)
        m_writer->finish();
    if (m_currentURL)
        removeFile(*m_currentURL);
}

void AudioRecorder::setState(const AudioRecorderState& state)
{
    // Listeners hear of real changes only. Two errors with different messages count as different
    // states, since the comparison covers the message too.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void AudioRecorder::setLevel(float level)
{
    if (m_currentLevel == level)
        return;
    m_currentLevel = level;
    emit currentLevelChanged();
}

void AudioRecorder::prepareForNextCapture()
{
    if (m_state.kind == AudioRecorderState::Kind::denied || m_state.kind == AudioRecorderState::Kind::error)
        setState(AudioRecorderState::idle());
}

QCoro::Task<tl::expected<void, AudioRecorderError>> AudioRecorder::start()
{
    // A denied or error state left from an earlier attempt does not block a new one; after this
    // call only a running recording does.
    prepareForNextCapture();
    if (!m_state.isIdle()) {
        m_log.error(QStringLiteral("start() called while not idle (state: %1)"), m_state.text());
        co_return tl::unexpected(AudioRecorderError::startFailed());
    }

    // The recorder may be destroyed while a start or a stop waits; its relay tells.
    const std::shared_ptr<Relay> relay = m_relay;
    const MicrophoneAuthorization authorization = m_input.authorization();
    m_log.info(QStringLiteral("Mic auth status before record: %1"), authorizationText(authorization));
    switch (authorization) {
    case MicrophoneAuthorization::denied:
    case MicrophoneAuthorization::restricted: {
        if (m_collaborators.activateApplication)
            m_collaborators.activateApplication();
        m_log.error(QStringLiteral("Mic permission previously denied"));
        setState(AudioRecorderState::denied());
        // Without the collaborator the && yields false, so the error tells the caller that no
        // settings were opened.
        const bool opened = m_collaborators.openMicrophoneSettings && m_collaborators.openMicrophoneSettings();
        co_return tl::unexpected(AudioRecorderError::permissionDenied(opened));
    }
    case MicrophoneAuthorization::notDetermined: {
        if (m_collaborators.activateApplication)
            m_collaborators.activateApplication();
        m_log.info(QStringLiteral("Requesting mic permission…"));
        bool granted = false;
        if (m_collaborators.requestMicAccessOnce)
            granted = co_await m_collaborators.requestMicAccessOnce();
        // The prompt can stay open for long, and the recorder may be destroyed under it. The local
        // relay survives in the coroutine's frame, so it is read before any member.
        if (!relay->recorder)
            co_return tl::unexpected(AudioRecorderError::startFailed());
        if (!granted) {
            m_log.error(QStringLiteral("Mic permission denied by user"));
            setState(AudioRecorderState::denied());
            co_return tl::unexpected(AudioRecorderError::permissionDenied());
        }
        m_log.info(QStringLiteral("Mic permission granted"));
        break;
    }
    case MicrophoneAuthorization::authorized:
        break;
    }

    // A fresh UUID gives each recording its own path, which is what lets stop() compare paths to
    // recognise its recording.
    const QString name = QString::fromLatin1(temporaryFilePrefix)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");
    const auto located = PrivateTemporaryFiles::pathFor(name);
    if (!located) {
        setState(AudioRecorderState::error(located.error()));
        m_log.error(QStringLiteral("Failed to start recorder: %1"), located.error());
        co_return tl::unexpected(AudioRecorderError::fileFailed(located.error()));
    }
    const QString file = *located;

    auto session = std::make_shared<MicCaptureSession>(
        QStringLiteral("batch-recorder"), m_input, m_defaults, m_collaborators.tailSleep);
    const QUuid recordingID = QUuid::createUuid();
    // Set before the capture starts, because the callbacks below carry the id and compare it with
    // this member when they reach the main thread.
    m_recordingID = recordingID;

    auto created = AACFileWriter::create(
        file, AACFileSettings {}, PCMInputFormat { MicCaptureSession::sampleRate, MicCaptureSession::channelCount });
    if (!created) {
        // The writer leaves no file behind when it fails.
        m_recordingID.reset();
        const AudioRecorderError failure = created.error();
        // With prepareFailed the state stays idle and only the returned error tells of it; other
        // kinds also put their detail into the state.
        if (failure.kind != AudioRecorderError::Kind::prepareFailed) {
            setState(AudioRecorderState::error(failure.detail));
            m_log.error(QStringLiteral("Failed to start recorder: %1"), failure.detail);
        }
        co_return tl::unexpected(failure);
    }
    const std::shared_ptr<AACFileWriter> writer = std::move(*created);
    // 1.0 / 30.0 s is about 33 ms between published levels.
    const auto throttle
        = std::make_shared<LevelThrottle>(std::chrono::duration<double>(1.0 / 30.0), m_collaborators.levelClock);
    const auto coalescer = std::make_shared<LevelUpdateCoalescer>();

    // Runs for each captured buffer away from the main thread, so it holds shared objects and the
    // id but never the recorder itself. Encoding comes before the throttle check: a skipped level
    // must not skip audio.
    auto onBuffer = [writer, throttle, coalescer, recordingID, relay](AudioPCMBuffer buffer) {
        if (auto message = writer->append(buffer)) {
            Relay::post(relay,
                [message = *message, recordingID](AudioRecorder& r) { r.handleEncodeFailure(message, recordingID); });
        }
        if (!throttle->shouldPublish())
            return;
        if (coalescer->submit(MicLevelScale::normalized(buffer))) {
            Relay::post(relay, [coalescer, recordingID](AudioRecorder& r) {
                // Reads the newest level at delivery time, not the one that caused the post. It is
                // taken even when the id no longer matches, and then simply not shown.
                const float latest = coalescer->takeLatest();
                if (r.m_recordingID == recordingID)
                    r.setLevel(latest);
            });
        }
    };
    auto onFailure = [relay, recordingID](const MicCaptureError& error) {
        Relay::post(relay, [error, recordingID](AudioRecorder& r) { r.handleCaptureFailure(error, recordingID); });
    };

    // Named: g++ 12 may destroy non-trivial temporaries of a co_await expression twice.
    auto starting = session->start(std::move(onFailure), std::move(onBuffer));
    const auto started = co_await std::move(starting);
    if (!relay->recorder) {
        // Nobody is left to record for: close the capture and take the file away.
        session->stop();
        writer->finish();
        removeFile(file);
        co_return tl::unexpected(AudioRecorderError::startFailed());
    }
    // A capture can fail while start() still waits. handleCaptureFailure() ignores such a report
    // because the state is not yet recording, so the session is asked here for a failure it has
    // kept.
    if (!started || session->lastFailure()) {
        const MicCaptureError failure = started ? *session->lastFailure() : started.error();
        session->stop();
        writer->finish();
        removeFile(file);
        m_recordingID.reset();
        setState(AudioRecorderState::error(failure.description()));
        co_return tl::unexpected(AudioRecorderError::startFailed());
    }

    // The members are filled before the state turns to recording: listeners of stateChanged may
    // query them at once, and the failure handlers dereference m_currentURL whenever the state is
    // recording.
    m_capture = session;
    m_writer = writer;
    m_currentURL = file;
    m_startedAt = m_collaborators.clock();
    setState(AudioRecorderState::recording());
    m_log.info(QStringLiteral("Recording started → %1 on '%2' (%3, level ~30 Hz)"), QFileInfo(file).fileName(),
        session->activeDeviceName(), writer->formatDescription());
    m_collaborators.autoStopTimer->stop();
    m_collaborators.autoStopTimer->start(maxDuration);
    co_return {};
}

void AudioRecorder::autoStopFired()
{
    if (!m_state.isRecording())
        return;
    m_log.info(QStringLiteral("Auto-stop fired (%1s cap)"), qint64(maxDuration.count()));
    if (onAutoStop)
        onAutoStop();
}

// Ends the capture, then the writer, so the file is closed only after the last buffer. The
// session's own failure wins over the one passed in. All per-recording members are cleared here,
// so callers copy m_currentURL beforehand; removing the file and setting the new state stay with
// them.
AudioRecorder::Teardown AudioRecorder::teardown(std::optional<MicCaptureError> tailFailure)
{
    Teardown torn;
    if (m_capture)
        torn.captureFailure = m_capture->stop();
    if (!torn.captureFailure)
        torn.captureFailure = tailFailure;
    torn.writer = m_writer;
    if (torn.writer)
        torn.encoderFailure = torn.writer->finish();
    setLevel(0);
    m_capture.reset();
    m_writer.reset();
    m_currentURL.reset();
    m_startedAt.reset();
    m_recordingID.reset();
    return torn;
}

// The file was finished by the teardown: whatever was encoded before the failure is
// a complete recording. Hand it to the owner, then remove the file.
void AudioRecorder::keepInterruptedAudio(const QString& file, const MicCaptureError& failure, const Teardown& torn)
{
    // Covers each return below, and fires only after the owner has received the bytes.
    const auto cleanup = qScopeGuard([&] { removeFile(file); });
    const qint64 frames = torn.writer ? torn.writer->encodedFrameCount() : 0;
    if (torn.encoderFailure || frames <= 0) {
        m_log.info(QStringLiteral("No audio was captured before the failure"));
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_log.error(QStringLiteral("Failed to read recording: %1"), f.errorString());
        return;
    }
    // Multiplying before dividing keeps the fraction of a second: at a rate of 16000, 24000 frames
    // give 1500 ms, where dividing first would give 1000.
    InterruptedRecording kept { f.readAll(), frames * 1000 / qint64(MicCaptureSession::sampleRate), failure };
    f.close();
    m_log.info(QStringLiteral("Kept %1 ms of audio captured before the failure (%2 bytes)"), kept.durationMs,
        qint64(kept.audio.size()));
    if (onInterruptedCapture)
        onInterruptedCapture(std::move(kept));
    else
        m_log.error(QStringLiteral("Nobody takes the interrupted recording — its audio is dropped"));
}

void AudioRecorder::handleCaptureFailure(const MicCaptureError& error, const QUuid& recordingID)
{
    // A report may arrive after its recording ended or after another began; teardown() cleared or
    // start() replaced the id, so it is dropped.
    if (m_recordingID != recordingID || !m_state.isRecording())
        return;
    m_collaborators.autoStopTimer->stop();
    const QString file = *m_currentURL;
    const Teardown torn = teardown(std::nullopt);
    setState(AudioRecorderState::error(error.description()));
    keepInterruptedAudio(file, error, torn);
    // The state is already error here, so an owner that answers with stop() gets no audio back.
    if (onAutoStop)
        onAutoStop();
}

void AudioRecorder::handleEncodeFailure(const QString& message, const QUuid& recordingID)
{
    m_log.error(QStringLiteral("Encode error: %1"), message);
    if (m_recordingID != recordingID || !m_state.isRecording())
        return;
    m_collaborators.autoStopTimer->stop();
    const QString file = *m_currentURL;
    // Unlike after a microphone failure, the audio is discarded here. Clearing the id also means
    // that further encode errors queued for this recording are logged and go no further.
    teardown(std::nullopt);
    removeFile(file);
    setState(AudioRecorderState::error(message));
    if (onAutoStop)
        onAutoStop();
}

QCoro::Task<std::optional<QByteArray>> AudioRecorder::stop()
{
    m_collaborators.autoStopTimer->stop();
    // The last condition catches a second stop() during the first one's tail: the state is still
    // recording then, but m_stoppingURL already names the same file.
    if (!m_state.isRecording() || !m_currentURL || m_stoppingURL == m_currentURL) {
        m_log.error(QStringLiteral("stop() called when not recording (or already stopping)"));
        co_return std::nullopt;
    }
    const QString file = *m_currentURL;
    m_stoppingURL = file;
    const std::shared_ptr<Relay> relay = m_relay;
    const auto clearStopping = qScopeGuard([relay, file] {
        AudioRecorder* r = relay->recorder.data();
        // The path is compared because a cancel during the tail lets a new recording start and
        // stop; its mark must survive this older call's end.
        if (r && r->m_stoppingURL == file)
            r->m_stoppingURL.reset();
    });
    if (m_startedAt) {
        // Measured before the tail, so the wait is not counted: a stop asked for 2.4 s after the
        // start gives 2400.
        m_lastDurationMs
            = std::chrono::duration_cast<std::chrono::milliseconds>(m_collaborators.clock() - *m_startedAt).count();
    }

    std::optional<MicCaptureError> tailFailure;
    if (m_capture) {
        // Held here: a cancel or a failure during the tail drops the recorder's reference.
        const std::shared_ptr<MicCaptureSession> capture = m_capture;
        auto tail = capture->stopAfterTail(stopTail);
        tailFailure = co_await std::move(tail);
        if (!relay->recorder)
            co_return std::nullopt; // destroyed meanwhile: its destructor removed the file
    }
    // A cancel or failure during the tail has already torn this recording down, and another may be
    // running by now. Its file differs, so this call leaves it alone.
    if (!m_state.isRecording() || m_currentURL != file) {
        m_log.info(QStringLiteral("Recording ended during the stop tail — no audio to return"));
        co_return std::nullopt;
    }

    const Teardown torn = teardown(tailFailure);
    // Checked before the encoder's failure, since keepInterruptedAudio() looks at that itself and
    // removes the file either way.
    if (torn.captureFailure) {
        const QString message = torn.captureFailure->description();
        setState(AudioRecorderState::error(message));
        m_log.error(QStringLiteral("Recording cut short by a capture failure: %1"), message);
        keepInterruptedAudio(file, *torn.captureFailure, torn);
        co_return std::nullopt;
    }
    if (torn.encoderFailure) {
        removeFile(file);
        setState(AudioRecorderState::error(*torn.encoderFailure));
        m_log.error(
            QStringLiteral("Discarding recording after terminal capture/encoding failure: %1"), *torn.encoderFailure);
        co_return std::nullopt;
    }

    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        const QString reason = f.errorString();
        m_log.error(QStringLiteral("Failed to read recording: %1"), reason);
        removeFile(file);
        setState(AudioRecorderState::error(reason));
        co_return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    f.close();
    m_log.info(
        QStringLiteral("Recording stopped: %1 bytes, %2 ms"), qint64(bytes.size()), m_lastDurationMs.value_or(0));
    removeFile(file);
    setState(AudioRecorderState::idle());
    co_return bytes;
}

QCoro::Task<> AudioRecorder::cancel()
{
    // Nothing is awaited in this coroutine. A stop() waiting in its tail later finds the recording
    // gone and returns none.
    if (!m_state.isRecording() || !m_currentURL)
        co_return;
    m_collaborators.autoStopTimer->stop();
    const QString file = *m_currentURL;
    teardown(std::nullopt);
    removeFile(file);
    // A discarded recording leaves no duration behind, not even one that a waiting stop() had just
    // stored.
    m_lastDurationMs.reset();
    setState(AudioRecorderState::idle());
    m_log.info(QStringLiteral("Recording cancelled (audio discarded)"));
}

} // namespace quorvik
