#include "Pipeline/RecordingPipeline.h"

#include "Utilities/FireAndForget.h"

#include "support/FakeLateFinalClient.h"
#include "support/ManualClock.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace PipelineStopRaceTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

using State = RecordingPipeline::PipelineState;
using Cue = SoundFeedback::Cue;

namespace {

const QString editor = QStringLiteral("org.example.Editor");

DictationProcessingPolicy policy(bool cleanup)
{
    DictationProcessingPolicy p;
    p.cleanupRequested = cleanup;
    return p;
}

QByteArray wav()
{
    return QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(8000, 'a');
}

// What the batch recorder keeps of a capture a microphone failure ended: an MPEG-4 file.
QByteArray m4a()
{
    return QByteArray("\x00\x00\x00\x18"
                      "ftypM4A ",
               12)
        + QByteArray(6000, 'b');
}

LiveLateFinal lateFinal(QString text)
{
    LiveLateFinal late;
    late.final.text = text;
    late.final.raw = text;
    late.final.outcome = LiveValidatedFinal::Outcome::aiProcessed;
    return late;
}

TranscriptionResponse plainAnswer(QString text)
{
    TranscriptionResponse r;
    r.text = text;
    r.raw = text;
    r.engine = QStringLiteral("deepgram");
    return r;
}

void startCapture(PipelineHarness& h)
{
    QCoro::waitFor(h.pipeline->toggleRecord());
    QCOMPARE(h.pipeline->state(), State::recording);
}

} // namespace

// The races of a stop: a late live final against the batch request already under way,
// and the save of a capture a microphone failure cut short against the stop that
// follows it.
class tst_PipelineStopRace : public QObject {
    Q_OBJECT

private slots:
    // The final comes while the request runs: the request is cancelled, and the final is
    // delivered only once the request has ended, so nothing of it outlives the capture.
    void aLateFinalWinsOverTheRunningRequest()
    {
        PipelineHarness h;
        ManualClock clock;
        FakeLateFinalClient client(clock);
        h.transcription.hold = true;
        h.pending.saves = true;
        DictationCapture capture = DictationCapture::completedBatch(wav(), 5000, policy(true));
        capture.lateLiveFinal = client.startWatch();
        h.recorder.captures.push_back(capture);
        startCapture(h);
        fireAndForget(h.pipeline->toggleRecord());
        QTRY_COMPARE(h.transcription.requests.size(), size_t(1));
        QCOMPARE(h.pending.saved.size(), size_t(1)); // on disk before the request went out
        QVERIFY(!h.transcription.cancellations.front().isCancelled());

        client.deliver(lateFinal(QStringLiteral("Hello there.")));
        QTRY_VERIFY(h.transcription.cancellations.front().isCancelled());
        h.settle();
        QVERIFY(h.paste.pasted.isEmpty());
        QCOMPARE(h.pipeline->state(), State::processing);

        h.transcription.gate.open();
        QTRY_COMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.paste.pasted, QStringList { QStringLiteral("Hello there.") });
        QCOMPARE(h.transcription.requests.size(), size_t(1));
        QCOMPARE(h.transcription.ended, 1);
        // Delivered under the queued item's id, which goes once History holds it.
        const QUuid queued = h.pending.queued.front().id;
        QCOMPARE(h.history.added.size(), size_t(1));
        QCOMPARE(h.history.added.front().id, std::optional(queued));
        QCOMPARE(h.pending.removed, QList<QUuid> { queued });
        QCOMPARE(h.summaries.size(), 1);
        QVERIFY2(h.summaries.first().contains(QStringLiteral("path=late_final")), qPrintable(h.summaries.first()));
    }

    // The request answered first, and the watch ends without a complete final: the
    // answer is delivered from that one request; a final after the watch is ignored.
    void theRequestWinsWithoutACompleteFinal_data()
    {
        QTest::addColumn<bool>("emptyFinal");
        QTest::newRow("the watch times out") << false;
        QTest::newRow("the final is empty") << true;
    }
    void theRequestWinsWithoutACompleteFinal()
    {
        QFETCH(bool, emptyFinal);
        PipelineHarness h;
        ManualClock clock;
        FakeLateFinalClient client(clock);
        h.transcription.answer = plainAnswer(QStringLiteral("hello there"));
        DictationCapture capture = DictationCapture::completedBatch(wav(), 5000, policy(false));
        capture.lateLiveFinal = client.startWatch();
        h.recorder.captures.push_back(capture);
        startCapture(h);
        fireAndForget(h.pipeline->toggleRecord());
        QTRY_COMPARE(h.transcription.ended, 1);
        h.settle();
        // The answer is in, and still the watch is awaited.
        QVERIFY(h.paste.pasted.isEmpty());
        QCOMPARE(h.pipeline->state(), State::processing);

        if (emptyFinal)
            client.deliver(lateFinal(QString()));
        else
            clock.advance(std::chrono::milliseconds(LateFinalWatch::defaultTimeoutMs));
        QTRY_COMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.paste.pasted, QStringList { QStringLiteral("hello there") });
        QCOMPARE(h.transcription.requests.size(), size_t(1));
        QVERIFY(!h.transcription.cancellations.front().isCancelled());

        client.deliver(lateFinal(QStringLiteral("Too late.")));
        h.settle();
        QCOMPARE(h.paste.pasted, QStringList { QStringLiteral("hello there") });
        QCOMPARE(h.history.added.size(), size_t(1));
        QVERIFY2(h.summaries.first().contains(QStringLiteral("path=batch")), qPrintable(h.summaries.first()));
    }

    // A microphone failure ends the capture: the batch recorder hands over what it kept
    // and then asks for the stop; the live and on-device routes hand it over inside the
    // stop. Either way the stop waits for the save, then says whether it was kept.
    void anInterruptedCaptureIsQueuedNeverPasted_data()
    {
        QTest::addColumn<bool>("insideTheStop");
        QTest::addColumn<bool>("holdSave");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("shown");
        const QString failure = QStringLiteral("Microphone disconnected: USB Mic");
        const QString saved = failure + QStringLiteral(". Recording saved for retry.");
        QTest::newRow("before the stop, save still running") << false << true << true << saved;
        QTest::newRow("before the stop, save done") << false << false << true << saved;
        QTest::newRow("inside the stop, save still running") << true << true << true << saved;
        QTest::newRow("the save fails") << false << true << false << failure;
    }
    void anInterruptedCaptureIsQueuedNeverPasted()
    {
        QFETCH(bool, insideTheStop);
        QFETCH(bool, holdSave);
        QFETCH(bool, saves);
        QFETCH(QString, shown);
        PipelineHarness h;
        h.pending.saves = saves;
        h.pending.holdSave = holdSave;
        startCapture(h);
        const std::optional<QUuid> captureID = h.pipeline->currentRun().record().recordingID;
        QVERIFY(captureID);
        DictationCapture interrupted = DictationCapture::completedBatch(m4a(), 2500, policy(true));
        interrupted.audioFormat = TranscriptionAudioFormat::wav; // the bytes say otherwise

        h.recorder.recorderState = AudioRecorderState::error(QStringLiteral("Microphone disconnected: USB Mic"));
        if (insideTheStop) {
            h.recorder.holdStop = true;
            h.recorder.onAutoStop();
            QTRY_COMPARE(h.recorder.stops, 1);
            h.recorder.onInterruptedCapture(interrupted);
            h.recorder.holdStop = false;
            h.recorder.releaseStop();
        } else {
            h.recorder.onInterruptedCapture(interrupted);
            h.recorder.onAutoStop();
        }
        h.settle();
        QCOMPARE(h.recorder.stops, 1);
        if (holdSave) {
            QCOMPARE(h.pipeline->state(), State::processing);
            QCOMPARE(h.lastShown(), std::optional(IndicatorState::simple(IndicatorState::Kind::processing)));
            h.pending.saveGate.open();
        }
        QTRY_COMPARE(h.pipeline->state(), State::idle);

        // Saved once, with the fields of the capture it came from.
        QCOMPARE(h.pending.saved.size(), size_t(1));
        const FakePending::Saved& item = h.pending.saved.front();
        QCOMPARE(item.audio, m4a());
        QCOMPARE(item.audioFormat, TranscriptionAudioFormat::m4a);
        QCOMPARE(item.durationMs, std::optional<std::int64_t>(2500));
        QCOMPARE(item.appBundleID, std::optional(editor));
        QCOMPARE(item.clientRecordingId, captureID);
        QVERIFY(item.policy.cleanupRequested);
        // Never pasted, sent or kept in History on its own.
        QVERIFY(h.paste.pasted.isEmpty());
        QVERIFY(h.transcription.requests.empty());
        QVERIFY(h.history.added.empty());
        QCOMPARE(h.lastShown(), std::optional(IndicatorState::error(shown)));
        QCOMPARE(h.lastCue(), std::optional(Cue::error));
        QCOMPARE(h.summaries.size(), 1);
        QVERIFY(h.summaries.first().contains(QStringLiteral("no_capture")));
        QVERIFY(!h.pipeline->currentRun().record().recordingID);

        // The next capture's stop owes nothing to the one before.
        h.recorder.recorderState = AudioRecorderState::idle();
        startCapture(h);
        QCoro::waitFor(h.pipeline->toggleRecord());
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.lastShown(), std::optional(IndicatorState::notice(QStringLiteral("No transcription received"))));
        QCOMPARE(h.pending.saved.size(), size_t(1));
    }

    // A capture cancelled after its audio was handed over is still kept, but its save
    // never speaks for a later capture's stop.
    // The run under way is aborted with its pipeline: the answer that comes after
    // reaches neither the user nor the stores, the queued copy stays for the next
    // launch, and the run ends once, aborted.
    void aRunAbortedMidRequestDeliversNothing()
    {
        PipelineHarness h;
        h.transcription.hold = true;
        h.transcription.answer = plainAnswer(QStringLiteral("hello there"));
        h.pending.saves = true;
        h.recorder.captures.push_back(DictationCapture::completedBatch(wav(), 5000, policy(false)));
        startCapture(h);
        fireAndForget(h.pipeline->toggleRecord());
        QTRY_COMPARE(h.transcription.requests.size(), size_t(1));
        QList<CaptureRun::Outcome> ends;
        QObject::connect(&h.pipeline->currentRun(), &CaptureRun::finished,
            [&ends](CaptureRun::Outcome outcome) { ends << outcome; });
        h.pipeline.reset();
        h.transcription.gate.open();
        QTRY_COMPARE(h.transcription.ended, 1);
        h.settle();
        QCOMPARE(ends, QList { CaptureRun::Outcome::aborted });
        QVERIFY(h.paste.pasted.isEmpty());
        QVERIFY(h.history.added.empty());
        QCOMPARE(h.pending.queued.size(), 1);
        QVERIFY(h.pending.removed.isEmpty());
        QVERIFY(h.summaries.isEmpty());
    }

    void aSaveOfAnEndedCaptureIsNotTheNextOnes()
    {
        PipelineHarness h;
        h.pending.saves = true;
        startCapture(h);
        h.recorder.recorderState = AudioRecorderState::error(QStringLiteral("Microphone capture was interrupted."));
        h.recorder.onInterruptedCapture(DictationCapture::completedBatch(m4a(), 2500, policy(false)));
        QCoro::waitFor(h.pipeline->cancelRecord());
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.pending.queued.size(), 1);

        startCapture(h);
        QCoro::waitFor(h.pipeline->toggleRecord());
        QCOMPARE(
            h.lastShown(), std::optional(IndicatorState::error(QStringLiteral("Microphone capture was interrupted."))));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineStopRace)

} // namespace PipelineStopRaceTests

#include "tst_PipelineStopRace.moc"
