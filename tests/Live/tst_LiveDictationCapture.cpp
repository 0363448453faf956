/*
 * Runs a whole live capture against a fake microphone, a fake token source and a local backend,
 * and checks both the result and the frames the backend received. In the usual path the socket is
 * prepared and started, PCM batches are streamed, and a stop sends 600 ms of silence and a
 * finalize frame with the byte total; a final that matches becomes the text. Other tests break one
 * step of that path and expect the complete recording as fallback. init() and cleanup() rebuild
 * the shared state around each test, and log lines serve as the signal that a stage was reached.
 */
#include "Live/LiveDictationCapture.h"
#include "LiveFinals.h"

#include "Audio/AudioFileReader.h"
#include "Audio/MicCaptureSession.h"
#include "Audio/RecordingTranscoder.h"
#include "Config/UserDefaults.h"
#include "Live/LateFinalWatch.h"
#include "Live/LiveTranscriptionClient.h"

#include "support/FakeAudioInput.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <thread>

namespace LiveDictationCaptureTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;
using Result = LiveDictationCapture::Result;
using SteadyClock = std::chrono::steady_clock;

namespace {

const QString prepared = QStringLiteral(R"({"type":"prepared"})");
const QString ready = QStringLiteral(R"({"type":"ready"})");

// "text" and "raw" differ on purpose. With ai_succeeded and integrity_verified both false, the
// capture has to deliver the raw wording, which the finals test expects as "hello there".
QString rawFinal(qint64 bytes)
{
    return QStringLiteral(R"({"type":"final","text":"Hullo there!","raw":"hello there","complete":true,)"
                          R"("ai_succeeded":false,"audio_bytes":%1,"transcript_revision":2,"finish_reason":"stop",)"
                          R"("integrity_verified":false,"truncated":false})")
        .arg(bytes);
}

// An empty transcript that is nevertheless complete: no_speech is what goes with the empty text,
// so the capture can accept it rather than fall back.
QString noSpeechFinal(qint64 bytes)
{
    return QStringLiteral(R"({"type":"final","text":"","raw":"","complete":true,"no_speech":true,)"
                          R"("ai_succeeded":false,"audio_bytes":%1,"transcript_revision":3,)"
                          R"("finish_reason":"not_needed","integrity_verified":true,"truncated":false})")
        .arg(bytes);
}

DictationProcessingPolicy cleanupPolicy()
{
    return {
        .cleanupRequested = true, .fillerWordsEnabled = true, .fillerWords = { "um" }, .vocabulary = { "Quorvik" }
    };
}

// Buffers of 10 ms (160 samples) of a quiet tone.
std::vector<float> tone(int samples)
{
    std::vector<float> s(static_cast<size_t>(samples));
    // The sign flips on each sample and none is zero, so a batch of tone can't be mistaken for the
    // all-zero end boundary.
    for (int i = 0; i < samples; ++i)
        s[size_t(i)] = i % 2 ? -0.1f : 0.1f;
    return s;
}

// Adds up the audio received and leaves out the end boundary, which is recognised as a binary
// frame of exactly 19200 zero bytes. It can be polled while frames are still arriving.
qint64 audioBytes(const QList<LiveFrame>& frames)
{
    qint64 total = 0;
    for (const auto& frame : frames)
        if (frame.binary && frame.data != QByteArray(19200, '\0'))
            total += frame.data.size();
    return total;
}

bool hasType(const QList<LiveFrame>& frames, const QString& type)
{
    return std::any_of(frames.begin(), frames.end(), [&](const LiveFrame& f) { return f.type() == type; });
}

bool hasBoundary(const QList<LiveFrame>& frames)
{
    const QByteArray boundary(19200, '\0');
    return std::any_of(
        frames.begin(), frames.end(), [&](const LiveFrame& f) { return f.binary && f.data == boundary; });
}

// Why `audio` is not the capture's recording of `pcmBytes` of PCM16 followed by the 600 ms
// end boundary as M4A (decoded as the backend decodes it, to within one AAC frame), or
// nothing when it is.
QString recordingMismatch(const std::optional<QByteArray>& audio, qint64 pcmBytes)
{
    if (!audio)
        return QStringLiteral("no recording");
    if (RecordingTranscoder::sniff(*audio) != RecordingTranscoder::Container::mp4)
        return QStringLiteral("not M4A: %1").arg(QString::fromLatin1(audio->left(12).toHex()));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.m4a"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*audio) != audio->size())
        return file.errorString();
    // Closing flushes the bytes to disk before the reader opens the same path.
    file.close();
    const auto decoded = AudioFileReader::readAll(path, AudioFileReader::Containers::mp4);
    if (!decoded)
        return decoded.error();
    // Two bytes make one frame, and the 600 ms boundary adds 9600: 160000 bytes of PCM should
    // decode to 89600 frames.
    const qint64 expected = pcmBytes / 2 + 9600;
    if (decoded->sampleRate != 16000.0 || decoded->channelCount() != 1
        || std::abs(qint64(decoded->frameLength()) - expected) > 1024)
        return QStringLiteral("%1 frames at %2 Hz, %3 channel(s); %4 expected")
            .arg(decoded->frameLength())
            .arg(decoded->sampleRate)
            .arg(decoded->channelCount())
            .arg(expected);
    return {};
}

// Blocks the test until the task ends while the event loop keeps running, so sockets, timers and
// queued calls go on being served.
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A failing QVERIFY returns from this helper only. The test is marked as failed, but its slot
// carries on.
void expectEmpty(const Result& result, const DictationProcessingPolicy& policy)
{
    QVERIFY(!result.text);
    QVERIFY(!result.fallbackAudio);
    QVERIFY(!result.recording);
    QVERIFY(!result.lateFinal);
    QVERIFY(!result.captureFailure);
    QVERIFY(!result.streamDraft);
    QVERIFY(!result.providerFinalTranscript);
    QCOMPARE(result.processingPolicy, policy);
}

} // namespace

class tst_LiveDictationCapture : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    // Lives as long as the test object, so settings made by one test would reach the next. init()
    // puts them back.
    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<MicCaptureSession> session;
    FakeTokenSource tokens;
    std::shared_ptr<LiveDictationCapture> capture;

    QList<float> levels;
    QList<MicCaptureError> failures;
    int speech = 0;
    int usageLimit = 0;
    int binaryFrames = 0;
    QList<SteadyClock::time_point> received;

    // Bounded waits of the capture, counted; the chosen one triggers a cancel.
    int waits = 0;
    // -1 switches the cancel off, since the counter is raised before it is compared and never
    // equals it.
    int cancelAtWait = -1;
    // Holds the running cancel, so that a test or cleanup() can wait for its end instead of
    // leaving it to finish in the next test.
    std::optional<QCoro::Task<>> cancelling;

    // Replaces the capture's sleep with one that counts its calls and then sleeps for real. The
    // timing stays genuine while a test can pick the wait at which to cancel.
    LiveDictationCapture::Options options()
    {
        LiveDictationCapture::Options o;
        o.sleep = [this](std::chrono::milliseconds duration) {
            // The cancel is queued instead of called here, so it runs from the event loop once the
            // wait has begun and not in the middle of setting it up.
            if (++waits == cancelAtWait)
                QMetaObject::invokeMethod(
                    this, [this] { cancelling.emplace(capture->cancel()); }, Qt::QueuedConnection);
            auto real = LiveTaskDeadline::continuousSleep();
            return real(duration);
        };
        return o;
    }
    std::shared_ptr<LiveDictationCapture> makeCapture(
        std::shared_ptr<LiveTranscriptionClient> preparedClient = {}, LiveDictationCapture::Options o = {})
    {
        // A test that passes its own options still gets the counting sleep, unless it supplies a
        // sleep itself.
        if (!o.sleep)
            o.sleep = options().sleep;
        capture = LiveDictationCapture::create(backend->liveURL(), tokens, std::move(preparedClient), std::move(o));
        return capture;
    }
    LiveDictationCapture::Callbacks callbacks()
    {
        return { [this](float level) { levels.append(level); },
            [this](const MicCaptureError& error) { failures.append(error); }, [this] { ++speech; },
            [this] { ++usageLimit; } };
    }
    bool start(DictationProcessingPolicy policy = cleanupPolicy())
    {
        const auto started = await(
            capture->start(session, QStringLiteral("org.example.editor"), policy, QUuid::createUuid(), callbacks()));
        // Starting the capture does not yet mean that the fake stream runs. Waiting for it here
        // lets push() use lastStream() straight away.
        return started.has_value()
            && QTest::qWaitFor([&] { return input.lastStream() && input.lastStream()->isRunning(); });
    }
    // Pushes `buffers` buffers of `samples` samples each; returns the PCM16 bytes they make.
    qint64 push(int buffers, int samples = 160)
    {
        const std::vector<float> samplesOfOne = tone(samples);
        for (int i = 0; i < buffers; ++i)
            input.lastStream()->pushSamples(samplesOfOne);
        // Two bytes per mono sample: 20 buffers of 160 samples make 6400 bytes.
        return qint64(buffers) * samples * 2;
    }
    // Scripts both halves of the handshake. Tests that need a socket stuck half-way answer "start"
    // alone and send the "prepared" reply by hand, if at all.
    void answerSocket()
    {
        backend->replyToLiveType("prepare", { prepared });
        backend->replyToLiveType("start", { ready });
    }
    // Answers the finalize frame with what `makeFinal` makes of the bytes the client expects.
    void answerFinalize(std::function<QString(qint64)> makeFinal)
    {
        backend->setLiveResponder([makeFinal](const LiveFrame& frame) -> QStringList {
            if (frame.type() != QStringLiteral("finalize"))
                return {};
            // Echoes the byte count that the client itself announced, so a plain validFinal() is
            // accepted. A test that wants a refusal shifts the count by a byte or two.
            return { makeFinal(qint64(frame.json().value(QStringLiteral("expected_audio_bytes")).toDouble())) };
        });
    }
    // Readiness is seen through the log, so the LogCapture has to exist before the capture starts
    // or the line could be lost.
    bool waitForReady(LogCapture& log)
    {
        return QTest::qWaitFor([&] { return !log.matching("live socket ready").isEmpty(); }, 10000);
    }

private slots:
    void init()
    {
        backend = std::make_unique<TestBackend>();
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ FakeAudioInput::makeDevice("mic", "Desk Mic") });
        input.setDefaultID("mic");
        input.setAuthorization(MicrophoneAuthorization::authorized);
        // Clears the "busy" error that an earlier test may have left in the shared input.
        input.setOpenFailure({});
        // Made after the defaults and the device setup, since it is given both the input and the
        // defaults.
        session = std::make_shared<MicCaptureSession>("dictation", input, *defaults);
        tokens.requests = 0;
        levels.clear();
        failures.clear();
        speech = 0;
        usageLimit = 0;
        binaryFrames = 0;
        received.clear();
        waits = 0;
        cancelAtWait = -1;
        cancelling.reset();
    }
    void cleanup()
    {
        // A cancel triggered by a test may still be running, so it is awaited before anything it
        // uses is torn down.
        if (cancelling)
            QCoro::waitFor(std::move(*cancelling));
        cancelling.reset();
        // A test that failed half-way leaves its capture recording. It is stopped here so that its
        // socket closes and the wait below can succeed.
        if (capture && capture->isRunning())
            QCoro::waitFor(capture->cancel());
        capture.reset();
        // Some tests destroy the backend themselves to end a stalled connection, and then there is
        // nothing left to wait for.
        if (backend) {
            // Every socket of the test is closed before the next.
            QTRY_COMPARE_WITH_TIMEOUT(backend->openConnections(), 0, 10000);
            backend.reset();
        }
        session->stop();
        session.reset();
    }

    void stopBudget_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<quint64>("now");
        QTest::addColumn<quint64>("readAt");
        QTest::addColumn<qint64>("remaining");
        QTest::newRow("whole") << qint64(1000) << quint64(5) << quint64(5) << qint64(1000);
        // The deadline is 1000000000 ns and the reading is 999999999. The last nanosecond rounds
        // up to 1 ms, so a budget reads zero only once it is really spent.
        QTest::newRow("1 ns left") << qint64(1000) << quint64(0) << quint64(999999999) << qint64(1);
        QTest::newRow("at the deadline") << qint64(1000) << quint64(0) << quint64(1000000000) << qint64(0);
        QTest::newRow("past it") << qint64(1000) << quint64(0) << quint64(2000000000) << qint64(0);
        // A negative budget counts as already used up and doesn't put the deadline before the
        // start.
        QTest::newRow("negative") << qint64(-5) << quint64(100) << quint64(100) << qint64(0);
        QTest::newRow("zero") << qint64(0) << quint64(100) << quint64(100) << qint64(0);
    }
    void stopBudget()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(quint64, now);
        QFETCH(quint64, readAt);
        QFETCH(qint64, remaining);
        QCOMPARE(LiveStopBudget(milliseconds, now).remainingMilliseconds(readAt), remaining);
        // A budget beyond the clock's range saturates instead of wrapping round.
        const quint64 late = std::numeric_limits<quint64>::max() - 10;
        QCOMPARE(LiveStopBudget(std::numeric_limits<qint64>::max(), late).deadlineNanoseconds,
            std::numeric_limits<quint64>::max());
    }

    void streamDraftAndStopResult()
    {
        // Whitespace is trimmed at both ends, and a draft with nothing else in it counts as no
        // draft instead of an empty one.
        QCOMPARE(
            LiveDictationCapture::streamDraft(QStringLiteral(" \n hello world \t\n")), QStringLiteral("hello world"));
        QCOMPARE(LiveDictationCapture::streamDraft(QStringLiteral(" \n\t ")), std::nullopt);
        QCOMPARE(LiveDictationCapture::streamDraft(std::nullopt), std::nullopt);

        // A final claims a verified clean-up only for a capture that asked for one.
        LiveValidatedFinal accepted;
        accepted.text = QStringLiteral("Hi.");
        // The final claims AI processing while the policy below is raw. The result must keep the
        // text and drop the claim.
        accepted.outcome = LiveValidatedFinal::Outcome::aiProcessed;
        DictationProcessingPolicy raw = DictationProcessingPolicy::raw();
        const Result withFinal
            = LiveDictationCapture::stopResult(accepted, {}, nullptr, std::nullopt, raw, true, QStringLiteral("u"), {});
        QCOMPARE(withFinal.text, QStringLiteral("Hi."));
        QVERIFY(!withFinal.aiProcessed);
        QVERIFY(!withFinal.fallbackAudio); // nothing recorded, nothing to fall back on
        QVERIFY(withFinal.retainRecording);
        // The same trailing arguments as above, now without a final: the upload address and the
        // retention must not show in the result.
        const Result without = LiveDictationCapture::stopResult(std::nullopt, QStringLiteral(" draft "), nullptr,
            QByteArray("recording"), raw, true, QStringLiteral("u"), {});
        QCOMPARE(without.streamDraft, QStringLiteral("draft"));
        QCOMPARE(without.fallbackAudio, QByteArray("recording"));
        QVERIFY(!without.recording);
        QVERIFY(!without.retainRecording); // retention belongs to an accepted final only
        QVERIFY(!without.recordingUploadUrl);
    }

    // The recorder's prepared socket is used while it is still prepared; a dead one is
    // closed and a new socket opened with a token.
    void preparedSocketUsedOrReplaced_data()
    {
        QTest::addColumn<bool>("alive");
        QTest::newRow("prepared") << true;
        QTest::newRow("dead") << false;
    }
    void preparedSocketUsedOrReplaced()
    {
        QFETCH(bool, alive);
        answerSocket();
        answerFinalize([](qint64 bytes) { return validFinal(bytes); });
        // Prepares a socket ahead of the capture, with a token of its own. If the capture adopts
        // it, the token source is never asked.
        auto preparedClient = LiveTranscriptionClient::create(backend->liveURL(), { "Quorvik" });
        QVERIFY(await(preparedClient->prepare("prepared-token", 10000)));
        if (!alive) {
            preparedClient->close();
            // Waits until the backend has seen the close, so the connection count below is settled
            // before a second socket opens.
            QTRY_VERIFY(!backend->isLiveConnected(0));
        }
        LogCapture log("live-capture");
        makeCapture(preparedClient);
        QVERIFY(start());
        QVERIFY(waitForReady(log));
        QCOMPARE(log.matching("Using pre-authenticated edge socket for this capture").size(), alive ? 1 : 0);
        // The count includes the dead socket, so replacing it gives two connections and one token
        // request.
        QCOMPARE(backend->liveConnectionCount(), alive ? 1 : 2);
        QCOMPARE(tokens.requests, alive ? 0 : 1);
        // No audio has been pushed yet, so the start frame is still the last one received.
        const QJsonObject startFrame = backend->liveFrames().last().json();
        QCOMPARE(startFrame.value("type").toString(), QStringLiteral("start"));
        QCOMPARE(startFrame.value("app_bundle_id").toString(), QStringLiteral("org.example.editor"));

        const qint64 bytes = push(20);
        const Result result = await(capture->finish(6000));
        QCOMPARE(result.text, QStringLiteral("Hello there."));
        QCOMPARE(audioBytes(backend->liveFrames()), bytes);
        // The capture owns the prepared socket once it has taken it over, and closes it after the
        // final.
        QTRY_VERIFY(!backend->isLiveConnected());
    }

    // Recording never waits for the network: start returns while the upgrade stalls, and
    // the capture falls back to its complete audio.
    void stalledUpgradeFallsBackToTheRecording()
    {
        // The upgrade request is accepted but never answered, so the socket neither opens nor
        // fails during the stop.
        backend->route("GET", TestBackend::livePath, ScriptedReply::stall());
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        const qint64 bytes = push(20);
        const Result result = await(capture->finish(6000));
        QVERIFY(!result.text);
        QCOMPARE(recordingMismatch(result.fallbackAudio, bytes), QString());
        QVERIFY(!result.lateFinal);
        // The handshake may take 1000 ms of the 6000 ms stop budget, after which the stop goes on
        // without the socket.
        QCOMPARE(log.matching("Stop arrived during live handshake — waiting up to 1000 ms").size(), 1);
        QCOMPARE(log.matching("Live socket was not ready within the reliability budget").size(), 1);
        QCOMPARE(log.matching(QStringLiteral("Live transport sent 0 of %1 PCM bytes").arg(bytes)).size(), 1);
        QVERIFY(!capture->isRunning());
        // The stalled connection ends with the backend; the task reports it and lets go.
        backend.reset();
        QTRY_COMPARE(log.matching("Live socket failed to connect").size(), 1);
    }

    // Five seconds of audio queued before the socket was ready: paced batches of at least
    // 100 ms, every byte, the end boundary, then finalize with the total.
    void fiveSecondsStreamed_data()
    {
        QTest::addColumn<qint64>("finalBytesDelta");
        QTest::newRow("valid final") << qint64(0);
        QTest::newRow("one byte short") << qint64(-1);
    }
    void fiveSecondsStreamed()
    {
        QFETCH(qint64, finalBytesDelta);
        answerSocket();
        answerFinalize([finalBytesDelta](qint64 bytes) {
            // The retention fields are sent in both rows, so the refused final also proves that
            // they are ignored unless the final is accepted.
            return validFinal(bytes + finalBytesDelta,
                QStringLiteral(",\"retainRecording\":true,\"recordingUploadUrl\":\"https://up.example/x\","
                               "\"recordingObjectKey\":\"k1\""));
        });
        // Records one arrival time per frame. It is connected before the capture starts, so that
        // index i means the same frame in `received` and in the backend's list.
        connect(backend.get(), &TestBackend::liveFrameReceived, this,
            [this](int, int) { received.append(SteadyClock::now()); });
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        // 500 buffers of 320 bytes are 160000 bytes, five seconds of sound pushed at once without
        // waiting for the handshake.
        const qint64 bytes = push(500);
        QCOMPARE(bytes, 160000);
        const Result result = await(capture->finish(6000));

        const QList<LiveFrame> frames = backend->liveFrames();
        QCOMPARE(frames.size(), received.size());
        QList<int> audio;
        int boundary = -1;
        for (int i = 0; i < frames.size(); ++i) {
            if (!frames[i].binary)
                continue;
            if (frames[i].data == QByteArray(19200, '\0'))
                boundary = i;
            else
                audio.append(i);
        }
        qint64 total = 0;
        for (int k = 0; k < audio.size(); ++k) {
            const LiveFrame& frame = frames[audio[k]];
            // The last batch is exempt, because it carries whatever is left after the stop.
            if (k + 1 < audio.size())
                QVERIFY2(frame.data.size() >= 3200, qPrintable(QString::number(frame.data.size())));
            // Never faster than 38400 bytes per second since the first batch, give or take
            // a batch and the delivery of the first.
            const double t = std::chrono::duration<double>(received[audio[k]] - received[audio[0]]).count();
            // `total` holds the bytes before this batch, so the batch itself is not charged. One
            // second after the first batch the limit is 38400 * 1.25 + 3200 = 51200 bytes.
            QVERIFY2(double(total) <= 38400.0 * (t + 0.25) + 3200,
                qPrintable(QStringLiteral("%1 bytes by %2 s").arg(total).arg(t)));
            total += frame.data.size();
        }
        QCOMPARE(total, 160000);
        QVERIFY(boundary > audio.last());
        const LiveFrame finalize = frames.last();
        QCOMPARE(finalize.type(), QStringLiteral("finalize"));
        // The announced total includes the boundary: 160000 + 19200.
        QCOMPARE(finalize.json().value("expected_audio_bytes").toInt(), 179200);
        // Nothing may come between the boundary and the finalize frame, since the total covers the
        // bytes sent up to there.
        QCOMPARE(boundary, frames.size() - 2);
        QCOMPARE(log.matching("Sent 600 ms live end boundary before finalize").size(), 1);

        QCOMPARE(recordingMismatch(result.fallbackAudio, 160000), QString());
        if (finalBytesDelta == 0) {
            QCOMPARE(result.text, QStringLiteral("Hello there."));
            QVERIFY(result.providerFinalTranscript);
            QVERIFY(result.aiProcessed);
            // An accepted final gives the same audio in both fields. Without one only the fallback
            // is set.
            QCOMPARE(result.recording, result.fallbackAudio);
            QVERIFY(result.retainRecording);
            QCOMPARE(result.recordingUploadUrl, QStringLiteral("https://up.example/x"));
            QCOMPARE(result.recordingObjectKey, QStringLiteral("k1"));
            QVERIFY(result.finalAfterFinalizeMs);
            QVERIFY(!result.lateFinal);
            QCOMPARE(log.matching("Verified live final delivered (12 chars, revision 1)").size(), 1);
        } else {
            QVERIFY(!result.text);
            QVERIFY(!result.recording);
            QVERIFY(!result.retainRecording);
            QVERIFY(!result.recordingUploadUrl);
            QCOMPARE(
                log.matching("Live final was absent or failed validation — batch fallback (160000 PCM bytes)").size(),
                1);
            // The refused final ended the wait: the watch has nothing to wait for.
            QVERIFY(result.lateFinal);
            QCOMPARE(await(result.lateFinal->wait()), std::nullopt);
        }
        QTRY_VERIFY(!backend->isLiveConnected());
        // Levels came for the capture, on the linear scale.
        QVERIFY(!levels.isEmpty());
        for (float level : std::as_const(levels))
            QVERIFY(level > 0.0f && level <= 1.0f);
    }

    // A final that misses its wait: the stream draft goes to History only, and the watch
    // owns the socket, still takes the late final and then closes the socket.
    void missedFinalStartsTheWatch()
    {
        // Only the handshake is scripted, so the finalize frame stays unanswered and the stop has
        // to run out of time.
        answerSocket();
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        QVERIFY(waitForReady(log));
        backend->sendLiveJson({ { "type", "partial" }, { "text", "  hello world \n" } });
        // The partial text is reported as speech once, and the late final at the end of the test
        // must not report it again.
        QTRY_COMPARE(speech, 1);
        const qint64 bytes = push(20);
        // Lets the audio drain before the stop, so that the short budget is spent waiting for the
        // final and not on flushing.
        QTRY_COMPARE(audioBytes(backend->liveFrames()), bytes);

        // 1850 ms is enough for the boundary and the finalize frame but ends long before an
        // answer, which this test sends by hand afterwards.
        const Result result = await(capture->finish(1850));
        QVERIFY(!result.text);
        QCOMPARE(result.streamDraft, QStringLiteral("hello world"));
        QVERIFY(result.fallbackAudio);
        QVERIFY(result.lateFinal);
        QCOMPARE(log.matching("Live final missed its wait — 11 chars of stream draft kept for History only; "
                              "transcribing complete audio")
                     .size(),
            1);
        // finish() has returned, yet the socket must stay open: it now belongs to the watch.
        QVERIFY(backend->isLiveConnected());
        // The late final goes through the same byte check: 6400 bytes of audio plus the 19200 of
        // the boundary.
        backend->sendLiveText(validFinal(bytes + 19200));
        const std::optional<LiveLateFinal> late = await(result.lateFinal->wait());
        QVERIFY(late);
        QCOMPARE(late->final.text, QStringLiteral("Hello there."));
        QTRY_VERIFY(!backend->isLiveConnected());
        QCOMPARE(speech, 1);
    }

    // The four transport faults each fall back to the complete audio with their own line.
    void transportFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("line");
        QTest::newRow("flush timed out") << QString(
            "flush") << QString("Live frame flush exceeded the stop budget — using complete batch fallback");
        // Only the start of the line is fixed, because the number of bytes sent before the drop
        // depends on timing. The pattern further down checks the rest.
        QTest::newRow("bytes short") << QString("short") << QString("Live transport sent ");
        QTest::newRow("boundary failed") << QString("boundary")
                                         << QString("Live end-boundary send failed — using complete batch fallback");
    }
    void transportFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        answerSocket();
        LogCapture log("live-capture");
        LogCapture wsLog("live-ws");
        makeCapture();
        QVERIFY(start());
        QVERIFY(waitForReady(log));
        qint64 bytes = 0;
        qint64 budget = 6000;
        if (fault == "flush") {
            // At 38400 bytes per second 160000 bytes need about 4.2 s, so a budget of 1500 ms ends
            // in the middle of the flush.
            bytes = push(500); // 4 s of paced catch-up, far beyond the budget
            budget = 1500;
        } else if (fault == "short") {
            backend->setLiveResponder([this](const LiveFrame& frame) {
                // Cuts the connection at the second batch. The drop is queued because the
                // responder is running on behalf of that very socket.
                if (frame.binary && ++binaryFrames == 2)
                    QMetaObject::invokeMethod(
                        backend.get(), [b = backend.get()] { b->dropLive(); }, Qt::QueuedConnection);
                return QStringList();
            });
            // 32000 bytes take over 0.8 s at the paced rate, which leaves audio unsent when the
            // connection goes.
            bytes = push(100);
        } else {
            bytes = push(50);
            QTRY_COMPARE(audioBytes(backend->liveFrames()), bytes);
            backend->dropLive();
            // Waits until the client has noticed the loss. The audio has all been delivered by
            // then, so the boundary is the first send to fail.
            QTRY_VERIFY(!wsLog.matching("ws recv error").isEmpty());
        }
        const Result result = await(capture->finish(budget));
        QVERIFY(!result.text);
        QVERIFY(!result.lateFinal);
        QCOMPARE(recordingMismatch(result.fallbackAudio, bytes), QString());
        QCOMPARE(log.matching(line).size(), 1);
        if (fault == "short")
            QVERIFY(log.matching(QRegularExpression("Live transport sent \\d+ of 32000 PCM bytes")).size() == 1);
        // A finalize frame would ask the backend for a transcript of incomplete audio, so none of
        // these faults may send it.
        QVERIFY(!hasType(backend->liveFrames(), "finalize"));
        if (fault != "boundary")
            QVERIFY(!hasBoundary(backend->liveFrames()));
        QTRY_VERIFY(!backend->isLiveConnected());
    }

    // An encoder that does not open, or fails while the capture records, costs nothing but
    // the smaller form: the recording goes as the WAV of every sample, with or without a
    // final, and the live road is not disturbed.
    void aFailingEncoderLeavesTheWAV_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("final");
        QTest::newRow("does not open, fallback") << false << false;
        QTest::newRow("fails while recording, fallback") << true << false;
        QTest::newRow("fails while recording, final") << true << true;
    }
    void aFailingEncoderLeavesTheWAV()
    {
        QFETCH(bool, opens);
        QFETCH(bool, final);
        answerSocket();
        // Two extra bytes make the byte count wrong, which turns the final into a refused one for
        // the fallback rows.
        answerFinalize([final](qint64 bytes) { return validFinal(final ? bytes : bytes + 2); });
        LiveDictationCapture::Options o;
        o.openEncoder = [opens]() -> tl::expected<M4ASink::Encoder, AudioRecorderError> {
            if (!opens)
                return tl::unexpected(AudioRecorderError::fileFailed(QStringLiteral("no encoder here")));
            // A stereo encoder refuses the first mono buffer of the microphone.
            return AACFileWriter::createInMemory(AACFileSettings {}, PCMInputFormat { 16000.0, 2 });
        };
        LogCapture log("live-capture");
        // The options carry the failing encoder, and makeCapture() adds the counting sleep to
        // them.
        makeCapture({}, std::move(o));
        QVERIFY(start());
        QVERIFY(waitForReady(log));
        const qint64 bytes = push(20);
        const Result result = await(capture->finish(6000));
        QCOMPARE(bool(result.text), final);
        // The loss of the encoder must not cost the live stream a single byte.
        QCOMPARE(audioBytes(backend->liveFrames()), bytes);
        QVERIFY(result.fallbackAudio);
        QCOMPARE(RecordingTranscoder::sniff(*result.fallbackAudio), RecordingTranscoder::Container::wav);
        // 44 header bytes, 6400 of audio and 19200 of boundary silence: 25644. Unlike the M4A, a
        // WAV can be checked to the byte.
        QCOMPARE(result.fallbackAudio->size(), 44 + bytes + 19200);
        if (final)
            QCOMPARE(result.recording, result.fallbackAudio);
        // The line about opening belongs to the first row. An encoder that opens and then fails is
        // reported by the next line alone.
        QCOMPARE(log.matching("The M4A encoder did not open (no encoder here) — this capture's recording goes as WAV")
                     .size(),
            opens ? 0 : 1);
        const QString why
            = opens ? QStringLiteral("audio conversion failed") : QStringLiteral("the encoder did not open");
        QCOMPARE(
            log.matching(QStringLiteral("No M4A of this capture (%1) — its recording goes as WAV").arg(why)).size(), 1);
        QTRY_VERIFY(!backend->isLiveConnected());
    }

    // One frame dropped to a full queue is enough to skip the boundary and the final.
    void oneDroppedFrameMeansNoBoundary()
    {
        // "prepare" is left unanswered, so nothing drains the queue while the test fills it.
        backend->replyToLiveType("start", { ready });
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        QVERIFY(backend->waitForLiveType("prepare"));
        // 2049 buffers of 16 samples, one more than the 2048 frames the queue holds. Small buffers
        // keep the whole at 65568 bytes, about two seconds.
        const qint64 bytes = push(2049, 16);
        QTRY_COMPARE(
            log.matching("Live frame queue full at 2048 frames — dropping oldest; the socket is not draining").size(),
            1);
        // Completes the handshake by hand. The scripted "ready" then follows the start frame, and
        // the queue can drain at last.
        backend->sendLiveText(prepared);
        QVERIFY(waitForReady(log));
        const Result result = await(capture->finish(6000));
        QCOMPARE(
            log.matching("Live capture dropped 1 PCM frame(s) to a full queue — the socket was not draining").size(),
            1);
        QCOMPARE(log.matching("1 frame(s) never reached the socket — discarding the partial live transcript and using "
                              "batch STT instead")
                     .size(),
            1);
        // The socket itself works here. The boundary and the finalize frame are held back because
        // a transcript with a gap in it must not be taken for the whole.
        QVERIFY(!hasBoundary(backend->liveFrames()));
        QVERIFY(!hasType(backend->liveFrames(), "finalize"));
        QVERIFY(!result.text);
        QCOMPARE(recordingMismatch(result.fallbackAudio, bytes), QString());
        QTRY_VERIFY(!backend->isLiveConnected());
    }

    // Accepted finals and their lines; an empty recording needs no boundary.
    void finals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("buffers");
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<bool>("verified");
        QTest::newRow("verified") << QString("verified") << 10
                                  << QString("Verified live final delivered (12 chars, revision 1)")
                                  << std::optional<QString>("Hello there.") << true;
        QTest::newRow("raw") << QString("raw") << 10
                             << QString("Provider-final live STT without AI proof (11 chars, revision 2)")
                             << std::optional<QString>("hello there") << false;
        // No buffers are pushed, so zero bytes are announced. The expected text is an optional
        // that holds an empty string, which means an accepted final without words, unlike the
        // empty optional of the next row.
        QTest::newRow("no speech") << QString("noSpeech") << 0
                                   << QString("Verified live final delivered (0 chars, revision 3)")
                                   << std::optional<QString>("") << false;
        // 10 buffers make 3200 bytes. The final claims two more than were announced and is
        // refused.
        QTest::newRow("mismatch") << QString(
            "mismatch") << 10 << QString("Live final was absent or failed validation — batch fallback (3200 PCM bytes)")
                                  << std::optional<QString>() << false;
    }
    void finals()
    {
        QFETCH(QString, kind);
        QFETCH(int, buffers);
        QFETCH(QString, line);
        QFETCH(std::optional<QString>, text);
        QFETCH(bool, verified);
        answerSocket();
        answerFinalize([kind](qint64 bytes) {
            if (kind == "raw")
                return rawFinal(bytes);
            if (kind == "noSpeech")
                return noSpeechFinal(bytes);
            if (kind == "mismatch")
                return validFinal(bytes + 2);
            return validFinal(bytes);
        });
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        QVERIFY(waitForReady(log));
        const qint64 bytes = push(buffers);
        const Result result = await(capture->finish(6000));
        QCOMPARE(log.matching(line).size(), 1);
        QCOMPARE(result.text, text);
        // Depends on whether a text is present, not on its length, so the silent capture also
        // counts as a provider final.
        QCOMPARE(result.providerFinalTranscript, bool(text));
        QCOMPARE(result.aiProcessed, verified);
        QCOMPARE(result.processingPolicy, cleanupPolicy());
        const QJsonObject finalize = backend->liveFrames().last().json();
        QCOMPARE(finalize.value("type").toString(), QStringLiteral("finalize"));
        if (bytes == 0) {
            QVERIFY(!hasBoundary(backend->liveFrames()));
            QCOMPARE(finalize.value("expected_audio_bytes").toInt(), 0);
            // Nothing was recorded, so there is neither a recording nor a fallback, not even a
            // file of pure silence.
            QVERIFY(!result.fallbackAudio);
            QVERIFY(!result.recording);
        } else {
            QCOMPARE(finalize.value("expected_audio_bytes").toInt(), bytes + 19200);
            QCOMPARE(recordingMismatch(result.fallbackAudio, bytes), QString());
            // `recording` goes with an accepted final, while the fallback audio is there in either
            // case.
            QCOMPARE(bool(result.recording), bool(text));
        }
        QTRY_VERIFY(!backend->isLiveConnected());
    }

    // A usage-limit refusal reaches the caller once while the capture runs, and is only
    // logged after it stopped. The capture itself keeps recording.
    void usageLimitRefusal_data()
    {
        QTest::addColumn<bool>("afterStop");
        QTest::newRow("while recording") << false;
        QTest::newRow("after the stop") << true;
    }
    void usageLimitRefusal()
    {
        QFETCH(bool, afterStop);
        // Refuses the upgrade with HTTP 402. The delay of 600 ms makes the refusal arrive when the
        // stop is already under way.
        backend->route("GET", TestBackend::livePath, ScriptedReply::text(402, {}).after(afterStop ? 600ms : 0ms));
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        const qint64 bytes = push(10);
        if (!afterStop) {
            QTRY_COMPARE(usageLimit, 1);
            QCOMPARE(log.matching("Live socket refused: usage limit reached — ending capture").size(), 1);
            // The refusal is only reported. Ending the capture is left to the caller, so the
            // microphone is still recording here.
            QVERIFY(capture->isRunning());
        }
        const Result result = await(capture->finish(1200));
        QCOMPARE(recordingMismatch(result.fallbackAudio, bytes), QString());
        if (afterStop)
            QTRY_COMPARE(
                log.matching("Live socket usage-limit refusal arrived after its capture ended — ignored").size(), 1);
        // The callback must not run for a capture that is already being stopped, since the caller
        // has moved on by then.
        QCOMPARE(usageLimit, afterStop ? 0 : 1);
    }

    // A cancel at any wait of the stop takes the capture over: the stop yields the empty
    // result, the socket is closed and nothing more is sent on it.
    void cancelDuringFinish_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("wait");
        // The number says at which bounded wait since init() the cancel fires. A change in the
        // order or number of the capture's waits shifts these values.
        QTest::newRow("tail") << QString("tail") << 0;
        QTest::newRow("handshake wait") << QString("handshake") << 1;
        QTest::newRow("flush") << QString("flush") << 1;
        QTest::newRow("end boundary") << QString("boundary") << 2;
        QTest::newRow("final wait") << QString("final") << 3;
        QTest::newRow("pump after a microphone failure") << QString("microphone") << 1;
    }
    void cancelDuringFinish()
    {
        QFETCH(QString, at);
        QFETCH(int, wait);
        // Leaves "prepare" unanswered, so the stop finds the socket still in its handshake.
        if (at == "handshake")
            backend->replyToLiveType("start", { ready });
        else
            answerSocket();
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        // 100 buffers need over 0.8 s at the paced rate, so the flush is still busy when its wait
        // is cancelled. In the other rows the few bytes are delivered before the stop.
        const qint64 bytes = push(at == "flush" ? 100 : 10);
        if (at != "handshake") {
            QVERIFY(waitForReady(log));
            if (at != "flush")
                QTRY_COMPARE(audioBytes(backend->liveFrames()), bytes);
        }
        if (at == "microphone") {
            input.unplug("mic");
            // The failure has to reach the caller before the stop begins, so that the stop already
            // knows about it.
            QTRY_COMPARE(failures.size(), 1);
        }
        cancelAtWait = wait;
        auto finishing = capture->finish(6000);
        // The counter starts at 1, so 0 never matches in the sleep. This row cancels directly, as
        // soon as finish() has suspended for the first time.
        if (wait == 0)
            cancelling.emplace(capture->cancel());
        const Result result = await(std::move(finishing));
        expectEmpty(result, cleanupPolicy());
        if (at == "tail")
            QCOMPARE(log.matching("Live capture cancelled during the stop tail — nothing to finalize").size(), 1);
        // Proves that the chosen wait was reached at all. Without it a row could pass without ever
        // being cancelled.
        QVERIFY(cancelling);
        QCoro::waitFor(std::move(*cancelling));
        // The task has been moved from, so it is cleared to keep cleanup() from awaiting it again.
        cancelling.reset();
        QVERIFY(!capture->isRunning());
        // The cancel resets the capture's own policy to raw, whereas the result above still
        // carries the policy that the capture was started with.
        QCOMPARE(capture->processingPolicy(), DictationProcessingPolicy::raw());
        if (at == "handshake") {
            // The socket that becomes ready after the cancel is closed without a word.
            backend->sendLiveText(prepared);
        }
        QTRY_VERIFY(!backend->isLiveConnected());
        const QList<LiveFrame> frames = backend->liveFrames();
        // Only the row that cancels during the final wait has got past the finalize frame.
        QCOMPARE(hasType(frames, "finalize"), at == "final");
        if (at != "boundary" && at != "final")
            QVERIFY(!hasBoundary(frames));
        if (at == "handshake") {
            QVERIFY(log.matching("live socket ready").isEmpty());
            // A socket closed by the cancel is not a connection failure and must not be logged as
            // one.
            QVERIFY(log.matching("Live socket failed to connect").isEmpty());
        }
        QVERIFY(log.matching("Rejecting incomplete capture").isEmpty());
    }

    // A terminal microphone failure ends the capture without live text, but the audio
    // recorded before it is kept as a partial recording.
    void microphoneFailureKeepsThePartialRecording()
    {
        answerSocket();
        // A finalize frame would get a valid final here, so the absence of text shows that the
        // capture did not ask for one.
        answerFinalize([](qint64 bytes) { return validFinal(bytes); });
        LogCapture log("live-capture");
        makeCapture();
        QVERIFY(start());
        QVERIFY(waitForReady(log));
        const qint64 bytes = push(50);
        // The stream is complete and healthy up to this point, which leaves the microphone as the
        // sole reason for the fallback.
        QTRY_COMPARE(audioBytes(backend->liveFrames()), bytes);
        input.unplug("mic");
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(log.matching("Live microphone failed: ").size(), 1);

        const Result result = await(capture->finish(6000));
        QVERIFY(result.captureFailure);
        QCOMPARE(result.captureFailure->kind, MicCaptureError::Kind::deviceDisconnected);
        QVERIFY(!result.text);
        // The audio is handed over as fallback only, because `recording` is kept for captures with
        // an accepted final.
        QVERIFY(!result.recording);
        QVERIFY(!result.lateFinal);
        QCOMPARE(recordingMismatch(result.fallbackAudio, bytes), QString());
        QCOMPARE(log.matching("Rejecting incomplete capture after terminal microphone failure").size(), 1);
        QVERIFY(!hasBoundary(backend->liveFrames()));
        QVERIFY(!hasType(backend->liveFrames(), "finalize"));
        QTRY_VERIFY(!backend->isLiveConnected());
        QVERIFY(!capture->isRunning());
    }

    // A cancel while the microphone is still starting leaves it off.
    void cancelWhileStarting()
    {
        makeCapture();
        // Calls start() directly: the helper would wait for a running stream, and this test needs
        // the moment before that.
        auto starting = capture->start(session, std::nullopt, cleanupPolicy(), std::nullopt, callbacks());
        // start() has run up to its first suspension by now, so the cancel meets a capture that is
        // neither idle nor recording.
        auto cancelled = capture->cancel();
        QCoro::waitFor(std::move(cancelled));
        const auto started = await(std::move(starting));
        QVERIFY(!started);
        QCOMPARE(started.error().kind, LiveTranscriptionError::Kind::startFailed);
        QVERIFY(!capture->isRunning());
        // The stream may still be opened after the cancel. What counts is that it exists and ends
        // up stopped.
        QTRY_VERIFY(input.lastStream() && !input.lastStream()->isRunning());
        QCOMPARE(backend->liveConnectionCount(), 0);
    }

    // The microphone does not start: start fails and no connection is attempted.
    void microphoneThatDoesNotStart()
    {
        input.setOpenFailure("busy");
        LogCapture log("live-capture");
        makeCapture();
        const auto started = await(capture->start(session, std::nullopt, cleanupPolicy(), std::nullopt, callbacks()));
        QVERIFY(!started);
        QCOMPARE(started.error().kind, LiveTranscriptionError::Kind::startFailed);
        QCOMPARE(log.matching("Live capture start failed: ").size(), 1);
        QVERIFY(!capture->isRunning());
        // finish() after a failed start returns at once useful data in one respect only: the
        // policy given to start() is still in the otherwise empty result.
        expectEmpty(await(capture->finish(6000)), cleanupPolicy());
        QCOMPARE(tokens.requests, 0);
    }

    // Levels queued for the main thread before a stop never reach the caller after it.
    void levelQueuedBeforeAStopIsDropped()
    {
        backend->route("GET", TestBackend::livePath, ScriptedReply::stall());
        // Atomic because the clock is read on the capture queue while this thread polls the count.
        std::atomic<int> clockCalls = 0;
        LiveDictationCapture::Options o;
        o.levelClock = [&clockCalls] {
            // 10 ms per buffer: a level for the first and then every fourth.
            return SteadyClock::time_point(std::chrono::milliseconds(10 * ++clockCalls));
        };
        makeCapture({}, std::move(o));
        QVERIFY(start());
        // With readings 10 ms apart, eight buffers are enough for two level updates, at the first
        // and the fifth.
        push(8);
        // Wait for the capture queue without running this thread's event loop, so the
        // level updates stay queued.
        const auto deadline = SteadyClock::now() + 10s;
        while (clockCalls.load() < 8 && SteadyClock::now() < deadline)
            std::this_thread::yield();
        QCOMPARE(clockCalls.load(), 8);
        // The updates are still queued for this thread, and the cancel comes before the event loop
        // has had a chance to deliver them.
        auto cancelled = capture->cancel();
        QCoro::waitFor(std::move(cancelled));
        // Delivers whatever is still queued, so the empty list shows that late levels are
        // discarded and not merely delayed.
        QCoreApplication::processEvents();
        QVERIFY(levels.isEmpty());
        // Ends the stalled upgrade. cleanup() then finds no backend and skips its wait for open
        // connections.
        backend.reset();
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveDictationCapture)

} // namespace LiveDictationCaptureTests

#include "tst_LiveDictationCapture.moc"
