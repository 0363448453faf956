/*
 * Drives the recording pipeline through its hotkey and recorder callbacks and compares what each
 * step leaves in the recorder, indicator, sounds, history, quality reports and log. Time stands
 * still unless a case moves h.now, so the expected milliseconds are exact. Hold flags on the fake
 * recorder suspend a start or a stop halfway, which opens the windows in which a cancel, a release
 * or a refusal can arrive. Callbacks are handled a turn later, so a case that calls one directly,
 * or releases a held step, has to settle before it compares. The later cases skip the gestures and
 * hand a capture's record straight to the delivery.
 */
#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

namespace RecordingPipelineTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

using State = RecordingPipeline::PipelineState;
using Hold = RecordingPipeline::HoldSubState;
using Cue = SoundFeedback::Cue;

namespace {

// Every collaborator faked, the clock and the double-tap wait in the test's hands;
// no pending queue, no Ask and no rewrite.
struct Harness : PipelineHarness {
    // Toggle mode is the default. Cases about taps and holds ask for the other mode, because in
    // toggle mode releases are ignored.
    explicit Harness(RecordingMode mode = RecordingMode::toggle)
        : PipelineHarness({ .mode = mode, .pendingQueue = false, .askAndRewrite = false })
    {
    }
};

DictationCapture captureOf(QByteArray audio)
{
    // The length is stated, not worked out from the bytes, which is why duration_ms=5000 appears
    // whatever audio is passed.
    return DictationCapture::completedBatch(std::move(audio), 5000, DictationProcessingPolicy {});
}

} // namespace

class tst_RecordingPipeline : public QObject {
    Q_OBJECT

private slots:
    // Construction alone has effects: it registers the hotkeys, warms up the recorder once and
    // installs the callbacks, all without starting a capture.
    void freshPipeline()
    {
        Harness h;
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.pipeline->pendingStartAction());
        QVERIFY(!h.pipeline->isStarting());
        QVERIFY(!h.pipeline->currentRun().record().recordingID);
        QVERIFY(!h.pipeline->delivery().copyToClipboard());
        // The gesture table below is written against these two values: 190 ms is a tap and 200 ms
        // a hold. Changing either means going through that table again.
        QCOMPARE(RecordingPipeline::holdThreshold, 200ms);
        QCOMPARE(RecordingPipeline::doubleTapWindow, 400ms);
        // The cancel key is not among the calls yet, it is taken when a capture starts and given
        // back when it ends.
        QCOMPARE(h.hotkeys.calls, QStringList { QStringLiteral("register") });
        QCOMPARE(h.recorder.prewarms, 1);
        QVERIFY(h.recorder.onCaptureRefusedForUsageLimit);
        for (const auto& callback :
            { h.hotkeys.onToggleRecord, h.hotkeys.onToggleRecordReleased, h.hotkeys.onPrivatePaste,
                h.hotkeys.onCancelRecord, h.hotkeys.onRewriteSelection, h.hotkeys.onBeginAsk, h.hotkeys.onSubmitAsk })
            QVERIFY(callback);
    }

    // The signal is sent for an assignment, not for a change, so a listener may see the same state
    // twice in a row.
    void everyStateAssignmentIsSignalled()
    {
        Harness h;
        QSignalSpy spy(h.pipeline.get(), &RecordingPipeline::stateChanged);
        h.pipeline->setState(State::idle);
        h.pipeline->setState(State::idle);
        QCOMPARE(spy.count(), 2);
    }

    void bundleIDChangeForgetsTheAppName()
    {
        Harness h;
        h.startRecording();
        QCOMPARE(h.pipeline->currentRun().record().startAppName, QStringLiteral("Editor"));
        // This is a copy, so the changes below do not reach the pipeline's own run.
        CaptureRecord run = h.pipeline->currentRun().record();
        // Setting the same id keeps the name, since it still belongs to that program. A different
        // id drops it, or the record would pair one program's id with another's name.
        run.setBundleID(QStringLiteral("org.example.Editor"));
        QCOMPARE(run.startAppName, QStringLiteral("Editor"));
        run.setBundleID(QStringLiteral("org.example.Other"));
        QVERIFY(!run.startAppName);
    }

    void startShowsTheCaptureAndArmsCancel()
    {
        Harness h;
        LogCapture log(LogCategory::pipeline);
        bool willStart = false;
        // The hook must run before the recorder is started, so it notes whether the start count is
        // still 0 at that moment.
        h.pipeline->onRecordingWillStart = [&] { willStart = h.recorder.starts == 0; };
        h.press();
        QVERIFY(willStart);
        QCOMPARE(h.editWatcher.recordingWillStartCalls, 1);
        QCOMPARE(h.pipeline->state(), State::recording);
        QCOMPARE(h.recorder.startedFor, QStringLiteral("org.example.Editor"));
        // The recorder and the run share one id. Usage-limit refusals and quality reports are
        // matched to their capture by it, so the two must not differ.
        QVERIFY(h.recorder.startedWithID && !h.recorder.startedWithID->isNull());
        QCOMPARE(h.pipeline->currentRun().record().recordingID, h.recorder.startedWithID);
        QCOMPARE(h.states(), QList { IndicatorState::simple(IndicatorState::Kind::recording) });
        QCOMPARE(h.sounds.cues, QList { Cue::start });
        // The cancel key is registered last, after the start has succeeded. A failed start never
        // takes it, as the failure cases check.
        QCOMPARE(h.hotkeys.calls.last(), QStringLiteral("registerCancel"));
        // The transcription and clean-up services are warmed up as the capture starts, while the
        // user is still speaking.
        QCOMPARE(h.transcription.warmUps, 1);
        QCOMPARE(h.cleanup.warmUps, 1);
        QVERIFY(h.recorder.onAutoStop);
        QCOMPARE(log.matching(QStringLiteral("Recording started in")),
            QStringList { QStringLiteral("Recording started in org.example.Editor") });
        // The figure is 0 because the clock does not move between the key and the recorder's
        // answer.
        QCOMPARE(
            log.matching(QStringLiteral("⏱ mic live")), QStringList { QStringLiteral("⏱ mic live 0 ms after hotkey") });
    }

    // The id comes from another program, so it goes into the log as it is only if it has the form
    // of an id. Anything else becomes "other", and a missing id becomes "unknown".
    void anotherProgramsIdIsLoggedOnlyWhenItLooksLikeOne_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << std::optional<QString>(QStringLiteral("firefox-esr.desktop"))
                               << "firefox-esr.desktop";
        QTest::newRow("spaces") << std::optional<QString>(QStringLiteral("Evil App")) << "other";
        // Written as it stands, this id would break the entry in two, and its second half would
        // read like a log line of its own.
        QTest::newRow("newline") << std::optional<QString>(QStringLiteral("a\nRecording started in x")) << "other";
        // The text has harmless characters throughout, so it is the length of 256 alone that turns
        // it into "other".
        QTest::newRow("too long") << std::optional<QString>(QString(256, QLatin1Char('a'))) << "other";
        QTest::newRow("none") << std::optional<QString>() << "unknown";
    }
    void anotherProgramsIdIsLoggedOnlyWhenItLooksLikeOne()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, logged);
        Harness h;
        // Set before the press, because the frontmost program is looked up when the capture
        // starts.
        h.workspace.frontmost->id = id;
        LogCapture log(LogCategory::pipeline);
        h.press();
        QCOMPARE(log.matching(QStringLiteral("Recording started in")),
            QStringList { QStringLiteral("Recording started in ") + logged });
    }

    void startFailures_data()
    {
        QTest::addColumn<AudioRecorderError>("error");
        // A denied microphone is a matter of settings and makes no quality report. A recorder or
        // file failure does.
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("line"); // the refusal's log line; empty: none
        const QString enable = QStringLiteral("Enable mic in Settings, then retry");
        const QString couldNot = QStringLiteral("Couldn't start recording");
        QTest::newRow("denied, settings opened") << AudioRecorderError::permissionDenied(true) << false << enable
                                                 << QStringLiteral("Mic permission denied — opened System Settings");
        QTest::newRow("denied, nothing opened") << AudioRecorderError::permissionDenied(false) << false << enable
                                                << QStringLiteral("Mic permission denied");
        QTest::newRow("start failed") << AudioRecorderError::startFailed() << true << couldNot << QString();
        QTest::newRow("file failed") << AudioRecorderError::fileFailed(QStringLiteral("disk full")) << true << couldNot
                                     << QString();
    }
    void startFailures()
    {
        QFETCH(AudioRecorderError, error);
        QFETCH(bool, reported);
        QFETCH(QString, shown);
        QFETCH(QString, line);
        // Hold mode is used so that the press has armed the gesture, which a failed start then has
        // to disarm.
        Harness h(RecordingMode::holdOrDoubleTap);
        h.recorder.startError = error;
        LogCapture log(LogCategory::pipeline);
        h.press();
        QCOMPARE(h.pipeline->state(), State::idle);
        // Only a refusal that opened the settings says so.
        QCOMPARE(log.matching(QStringLiteral("Mic permission denied")),
            line.isEmpty() ? QStringList() : QStringList { line });
        // From here on a failed start must leave nothing of the capture behind: no starting flag,
        // no id, no program and no armed hold. Anything left over would be taken for a live
        // capture by the next key event.
        QVERIFY(!h.pipeline->isStarting());
        QCOMPARE(h.pipeline->capturePurpose(), RecordingPipeline::CapturePurpose::dictation);
        QVERIFY(!h.pipeline->currentRun().record().bundleID);
        QVERIFY(!h.pipeline->currentRun().record().recordingID);
        QCOMPARE(h.pipeline->holdSubState(), Hold::idle);
        QCOMPARE(h.indicator.last(), IndicatorState::error(shown));
        // The start cue comes before the recorder has answered, so a failure is heard as start and
        // then error.
        QCOMPARE(h.sounds.cues, (QList { Cue::start, Cue::error }));
        QVERIFY(!h.hotkeys.calls.contains(QStringLiteral("registerCancel")));
        QCOMPARE(h.quality.reports.size(), reported ? 1u : 0u);
        if (reported) {
            // The id is taken from the recorder, since the run's own record has been cleared by
            // now. The report still has to carry the id the capture was started with.
            QCOMPARE(h.quality.reports[0].id, *h.recorder.startedWithID);
            QCOMPARE(h.quality.reports[0].category, AdminTranscriptionQualityCategory::error);
            QCOMPARE(h.quality.reports[0].reason, QStringLiteral("audio_unprocessable"));
            QVERIFY(!h.quality.reports[0].durationMs && !h.quality.reports[0].engine);
        }
        // The release finds no live capture.
        h.release();
        QCOMPARE(h.recorder.stops, 0);
    }

    void cancelWhileRecording()
    {
        Harness h;
        h.startRecording();
        // The start's own indicator state and cue are dropped, so that the lists below hold just
        // what the cancel adds.
        h.indicator.shown.clear();
        h.sounds.cues.clear();
        LogCapture log(LogCategory::pipeline);
        h.cancel();
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.pipeline->currentRun().record().bundleID && !h.pipeline->currentRun().record().recordingID);
        QCOMPARE(h.indicator.shown.size(), 1);
        QCOMPARE(h.indicator.shown[0].state, IndicatorState::notice(QStringLiteral("Cancelled")));
        // The notice is given its own fade time of 1200 ms.
        QCOMPARE(h.indicator.shown[0].fadeAfter, std::optional(1200ms));
        QCOMPARE(h.sounds.cues, QList { Cue::cancelled });
        QCOMPARE(h.hotkeys.calls.last(), QStringLiteral("unregisterCancel"));
        QCOMPARE(log.matching(QStringLiteral("User cancelled recording")).size(), 1);

        // Nothing running: nothing happens.
        h.cancel();
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.indicator.shown.size(), 1);
    }

    // A recorder that is still starting is not cancelled on the spot. The request is kept as a
    // pending discard and carried out once the start returns, so the recorder sees a complete
    // start followed by one cancel.
    void cancelDuringStartDiscardsSilently()
    {
        Harness h;
        // Holds the start open, so that the press returns while the pipeline is still starting.
        h.recorder.holdStart = true;
        LogCapture log(LogCategory::pipeline);
        h.press();
        QVERIFY(h.pipeline->isStarting());
        h.cancel();
        // At this point the request is merely noted, and the recorder's cancel comes after
        // releaseStart.
        QCOMPARE(h.pipeline->pendingStartAction(), RecordingPipeline::PendingStartAction::discard());
        QCOMPARE(log.matching(QStringLiteral("Cancel requested while recorder is starting — deferred")).size(), 1);
        h.recorder.releaseStart();
        h.settle();
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.pipeline->isStarting());
        QVERIFY(!h.pipeline->pendingStartAction());
        QCOMPARE(h.sounds.cues, QList { Cue::start }); // no cancel cue
        QVERIFY(h.indicator.shown.last().hidden); // no "Cancelled" notice
        QCOMPARE(log.matching(QStringLiteral("Applying deferred discard requested during start")).size(), 1);
        // The deferred discard takes the same path as a lone tap, so this line is logged although
        // the harness is in toggle mode.
        QCOMPARE(log.matching(QStringLiteral("HoldOrDoubleTap: no second tap → capture discarded")).size(), 1);
        // The cancel key must be free at the end here too, whichever way the capture ended.
        QCOMPARE(h.hotkeys.calls.last(), QStringLiteral("unregisterCancel"));
    }

    // In toggle mode a second press during the start is dropped, not deferred. Had it been kept,
    // the capture would stop as soon as the recorder went live, but it stays in recording with no
    // stop.
    void togglePressDuringStartIsRefused()
    {
        Harness h;
        h.recorder.holdStart = true;
        LogCapture log(LogCategory::pipeline);
        h.press();
        h.press();
        QCOMPARE(log.matching(QStringLiteral("Toggle ignored — recording is still starting")).size(), 1);
        h.recorder.releaseStart();
        h.settle();
        QCOMPARE(h.recorder.starts, 1);
        QCOMPARE(h.recorder.stops, 0);
        QCOMPARE(h.pipeline->state(), State::recording);
    }

    void cancelDuringAReplayedStopChangesNothing()
    {
        Harness h(RecordingMode::holdOrDoubleTap);
        h.recorder.holdStart = true;
        h.recorder.holdStop = true;
        LogCapture log(LogCategory::pipeline);
        h.press();
        // 300 ms is above the 200 ms threshold, so the release counts as a hold and asks for a
        // stop, not for a second tap.
        h.now += 300ms;
        h.release(); // a hold: the stop is deferred
        QCOMPARE(h.pipeline->pendingStartAction()->kind, RecordingPipeline::PendingStartAction::Kind::stop);
        // The start returns, the deferred stop is replayed at once, and holdStop now suspends that
        // stop.
        h.recorder.releaseStart();
        h.settle();
        QCOMPARE(h.recorder.stops, 1);
        QVERIFY(h.pipeline->isStarting()); // until the replayed stop returns
        // The starting flag is still up, so the cancel is logged as deferred. The capture is
        // already being stopped, though, and the request is dropped when the stop returns.
        h.cancel();
        QCOMPARE(log.matching(QStringLiteral("Cancel requested while recorder is starting — deferred")).size(), 1);
        h.recorder.releaseStop();
        h.settle();
        QCOMPARE(h.recorder.cancels, 0);
        QVERIFY(!h.pipeline->isStarting());
        // A cancel left pending here would be applied to the next capture.
        QVERIFY(!h.pipeline->pendingStartAction());
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.states().contains(IndicatorState::notice(QStringLiteral("Cancelled"))));
        QCOMPARE(h.summaries.size(), 1); // the stop ran to its end, once
    }

    // A release during the start is replayed once the recorder is live, but it keeps the instant
    // of the key. Otherwise the user's wait between the release and the recorder's answer would be
    // missing from the summary.
    void holdReleasedDuringStartStopsFromTheRelease()
    {
        Harness h(RecordingMode::holdOrDoubleTap);
        h.recorder.holdStart = true;
        h.press();
        h.now += 300ms;
        h.release();
        h.now += 500ms; // the recorder goes live half a second after the release
        h.recorder.releaseStart();
        h.settle();
        QCOMPARE(h.recorder.stops, 1);
        QCOMPARE(h.summaries.size(), 1);
        // The stop's record starts at the release: 500 ms until the recorder answered.
        QVERIFY2(h.summaries[0].endsWith(QStringLiteral("  no_capture         500 ms")), qPrintable(h.summaries[0]));
        // The optionals are nested, so the comparison holds just when a budget was in fact passed
        // to the stop.
        QCOMPARE(h.recorder.stopBudget, std::optional<std::optional<qint64>>(1850));
    }

    void stopStampedWhileTheLoopIsBlockedKeepsTheKeyInstant()
    {
        Harness h;
        h.startRecording();
        // The callback is called directly instead of through press, so that the clock can be moved
        // before the queued stop runs. If the instant were read inside the stop, the summary would
        // show 0 ms instead of 300.
        h.hotkeys.onToggleRecord(); // stamped now
        h.now += 300ms; // the main loop is busy before the queued stop runs
        h.settle();
        QCOMPARE(h.recorder.stops, 1);
        QVERIFY2(h.summaries[0].endsWith(QStringLiteral("  no_capture         300 ms")), qPrintable(h.summaries[0]));
    }

    void callbacksAfterThePipelineIsGoneDoNothing()
    {
        Harness h;
        // The copies outlive the pipeline, as they would with a hotkey service that still holds
        // its callbacks.
        const auto press = h.hotkeys.onToggleRecord;
        const auto refused = h.recorder.onCaptureRefusedForUsageLimit;
        h.hotkeys.onToggleRecord(); // queued before the pipeline goes
        // One press is already queued and two callbacks are still to come. Each has to notice that
        // the pipeline is gone, or it would run on a destroyed object.
        h.pipeline.reset();
        press();
        refused(QUuid::createUuid());
        h.settle();
        QCOMPARE(h.recorder.starts, 0);
        QVERIFY(h.indicator.shown.isEmpty());
    }

    void gestures_data()
    {
        // Steps: "p" press, "r" release, "+N" advance N ms, "w" the double-tap window
        // ends, "t"/"h" switch to toggle / hold-or-double-tap mode.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("stops");
        // Discards are counted by the recorder's cancels, since a lone tap throws its capture away
        // without a stop.
        QTest::addColumn<int>("discards");
        QTest::addColumn<State>("state");
        QTest::addColumn<Hold>("hold");
        const auto steps = [](const char* s) { return QString::fromLatin1(s).split(QLatin1Char(' ')); };
        // The threshold is inclusive: exactly 200 ms is a hold and stops on release.
        QTest::newRow("hold of 0.2 s") << steps("p +200 r") << 1 << 0 << State::idle << Hold::idle;
        // Ten milliseconds less and the release is a tap: recording goes on, because a second tap
        // may turn it into a hands-free capture.
        QTest::newRow("tap of 0.19 s waits")
            << steps("p +190 r") << 0 << 0 << State::recording << Hold::awaitingSecondTap;
        // The same tap with no second one: the window ends and the capture is discarded, not
        // transcribed.
        QTest::newRow("lone tap is discarded") << steps("p +190 r w") << 0 << 1 << State::idle << Hold::idle;
        // The second press comes 100 ms after the release, within the 400 ms window, and is itself
        // a tap. The window's end must then leave the running capture alone.
        QTest::newRow("double tap is hands-free")
            << steps("p +100 r +100 p +100 r w") << 0 << 0 << State::recording << Hold::continuousRecording;
        // In hands-free recording the press stops the capture, and the 50 ms release that follows
        // must not count as a new tap.
        QTest::newRow("hands-free, next tap stops")
            << steps("p +100 r +100 p +100 r +1000 p +50 r") << 1 << 0 << State::idle << Hold::idle;
        QTest::newRow("hands-free, next hold stops")
            << steps("p +100 r +100 p +100 r +1000 p +500 r") << 1 << 0 << State::idle << Hold::idle;
        // A second tap held for 200 ms is a hold, so it stops on release instead of going
        // hands-free.
        QTest::newRow("second tap held stops")
            << steps("p +100 r +100 p +200 r") << 1 << 0 << State::idle << Hold::idle;
        // The press while already armed starts nothing new. The release comes 250 ms after the
        // first press and 200 ms after the second, a hold by either count.
        QTest::newRow("second press while armed") << steps("p +50 p +200 r") << 1 << 0 << State::idle << Hold::idle;
        QTest::newRow("release without press") << steps("r") << 0 << 0 << State::idle << Hold::idle;
        // The mode changes while the key is down. The press armed no hold, so the release in the
        // other mode has nothing to end and the capture goes on.
        QTest::newRow("toggle press, hold release")
            << steps("t p h +300 r") << 0 << 0 << State::recording << Hold::idle;
        // The reverse change: toggle mode ignores the release, so the capture keeps running and
        // the gesture stays armed.
        QTest::newRow("hold press, toggle release") << steps("p t +300 r") << 0 << 0 << State::recording << Hold::armed;
        QTest::newRow("toggle mode ignores releases")
            << steps("t p +300 r +300 p") << 1 << 0 << State::idle << Hold::idle;
    }
    void gestures()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, stops);
        QFETCH(int, discards);
        QFETCH(State, state);
        QFETCH(Hold, hold);
        // Rows begin in hold mode, and a row about toggle mode switches with its first step.
        Harness h(RecordingMode::holdOrDoubleTap);
        for (const QString& step : steps) {
            if (step == QLatin1String("p"))
                h.press();
            else if (step == QLatin1String("r"))
                h.release();
            else if (step == QLatin1String("w"))
                h.tapTimer->elapse(), h.settle();
            else if (step == QLatin1String("t"))
                h.setMode(RecordingMode::toggle);
            else if (step == QLatin1String("h"))
                h.setMode(RecordingMode::holdOrDoubleTap);
            else
                h.now += std::chrono::milliseconds(step.mid(1).toInt());
        }
        QCOMPARE(h.recorder.stops, stops);
        QCOMPARE(h.recorder.cancels, discards);
        QCOMPARE(h.pipeline->state(), state);
        QCOMPARE(h.pipeline->holdSubState(), hold);
        // However many presses a row has, the recorder is started once: the second tap carries on
        // the capture of the first and does not open another.
        QCOMPARE(h.recorder.starts, steps.contains(QStringLiteral("p")) ? 1 : 0);
    }

    // The wait after a tap lasts as long as the double-tap window, and a second press has to end
    // it. A timer left running would discard a capture the user has just chosen to keep.
    void quickTapWaitsTheWindow()
    {
        Harness h(RecordingMode::holdOrDoubleTap);
        LogCapture log(LogCategory::pipeline);
        h.press();
        h.now += 100ms;
        h.release();
        QVERIFY(h.tapTimer->isActive());
        QCOMPARE(h.tapTimer->interval, 400ms);
        // The wait is logged in seconds with six decimals, so 400 ms reads 0.400000s.
        QCOMPARE(log.matching(QStringLiteral("quick tap")),
            QStringList {
                QStringLiteral("HoldOrDoubleTap: quick tap — holding capture for 0.400000s awaiting second tap") });
        h.press(); // the second tap cancels the wait
        QVERIFY(!h.tapTimer->isActive());
    }

    void quickTapWhileStartingDefersTheDiscard()
    {
        Harness h(RecordingMode::holdOrDoubleTap);
        h.recorder.holdStart = true;
        h.press();
        h.now += 50ms;
        h.release();
        // The window ends before the recorder is live. As with a cancel during the start, the
        // discard is kept and applied after releaseStart, which gives one cancel and no stop.
        h.tapTimer->elapse();
        h.settle();
        QCOMPARE(h.pipeline->pendingStartAction(), RecordingPipeline::PendingStartAction::discard());
        h.recorder.releaseStart();
        h.settle();
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("signed out") << QStringLiteral("signedOut");
        QTest::newRow("transcribing") << QStringLiteral("processing");
    }
    void refusals()
    {
        QFETCH(QString, when);
        // Both modes are tried, since a press is handled differently in each but must be refused
        // for the same reasons.
        for (const RecordingMode mode : RecordingModes::allCases) {
            Harness h(mode);
            LogCapture log(LogCategory::pipeline);
            if (when == QLatin1String("signedOut")) {
                h.auth.signedIn = false;
                h.press();
                QCOMPARE(h.indicator.last(), IndicatorState::simple(IndicatorState::Kind::signInRequired));
                QCOMPARE(log.matching(QStringLiteral("Toggle ignored — not signed in")).size(), 1);
            } else {
                // The state is set by hand, which puts the pipeline in processing without a
                // capture or a request behind it.
                h.pipeline->setState(State::processing);
                h.press();
                QCOMPARE(log.matching(QStringLiteral("Toggle ignored — currently transcribing")).size(), 1);
            }
            QCOMPARE(h.recorder.starts, 0);
            // A refused press must not arm the gesture, or this release would be taken for the end
            // of a tap or a hold.
            h.release();
            QCOMPARE(h.pipeline->holdSubState(), Hold::idle);
        }
    }

    // The time allowed to the recorder's stop depends on how long the capture ran: 30 s gives 3170
    // ms, while the short hold further up gives 1850.
    void stopPassesTheBudgetOfTheCaptureLength()
    {
        Harness h;
        h.startRecording();
        h.now += 30s;
        h.press();
        QCOMPARE(h.recorder.stopBudget, std::optional<std::optional<qint64>>(3170));
        // The start instant is cleared with the stop, so the next capture cannot be measured from
        // this one.
        QVERIFY(!h.pipeline->currentRun().state().startedAt);
    }

    // The order matters: the recorder is asked to stop first, and the processing state is shown
    // while it finishes. Showing it first would put indicator work ahead of the end of the
    // recording.
    void theTailStartsBeforeTheProcessingStateShows()
    {
        Harness h;
        h.startRecording();
        h.recorder.holdStop = true;
        const IndicatorState processing = IndicatorState::simple(IndicatorState::Kind::processing);
        std::optional<QList<IndicatorState>> shownAtStop;
        // The lambda runs within the recorder's stop call and copies what the indicator has shown
        // up to then. The optional stays empty if the stop is never called, so a missing call
        // fails the check instead of passing with an empty list.
        QObject::connect(&h.recorder, &FakeDictationRecorder::stopCalled, [&] { shownAtStop = h.states(); });
        h.press();
        QVERIFY(shownAtStop);
        QVERIFY(!shownAtStop->contains(processing));
        QCOMPARE(h.indicator.last(), processing); // shown while the recorder finishes its tail
        QCOMPARE(h.pipeline->state(), State::processing);
        h.recorder.releaseStop();
        h.settle();
        QCOMPARE(h.pipeline->state(), State::idle);
    }

    void noCapture_data()
    {
        QTest::addColumn<AudioRecorderState>("recorderState");
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<Cue>("cue");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("recorder failed") << AudioRecorderState::error(QStringLiteral("Microphone disconnected"))
                                         << IndicatorState::error(QStringLiteral("Microphone disconnected"))
                                         << Cue::error
                                         << QStringLiteral("Recorder capture failed: Microphone disconnected");
        QTest::newRow("nothing") << AudioRecorderState::idle()
                                 << IndicatorState::notice(QStringLiteral("No transcription received"))
                                 << Cue::cancelled << QStringLiteral("Recorder returned no capture");
    }
    // No capture is queued in the fake, so the stop comes back empty. What the user is told then
    // depends on the recorder's state: its own error text if it failed, a neutral notice if it did
    // not.
    void noCapture()
    {
        QFETCH(AudioRecorderState, recorderState);
        QFETCH(IndicatorState, shown);
        QFETCH(Cue, cue);
        QFETCH(QString, logLine);
        Harness h;
        h.startRecording();
        // Read before the stop, because the record is empty afterwards and the report has to be
        // compared with this id.
        const QUuid id = *h.pipeline->currentRun().record().recordingID;
        h.recorder.recorderState = recorderState;
        h.indicator.shown.clear();
        h.sounds.cues.clear();
        // Created after the start, so the spy counts the stop's transitions and not the one to
        // recording.
        QSignalSpy states(h.pipeline.get(), &RecordingPipeline::stateChanged);
        LogCapture log(LogCategory::pipeline);
        h.press();
        QCOMPARE(h.sounds.cues, (QList { Cue::stop, cue }));
        QCOMPARE(h.states(), (QList { IndicatorState::simple(IndicatorState::Kind::processing), shown }));
        QCOMPARE(log.lines(LogSeverity::error), QStringList { logLine });
        QCOMPARE(h.hotkeys.calls.last(), QStringLiteral("unregisterCancel"));
        // Both rows report the capture as unprocessable, even the one in which the recorder names
        // no error. Duration and engine stay empty, as there was no audio to measure or send.
        QCOMPARE(h.quality.reports.size(), 1u);
        QCOMPARE(h.quality.reports[0].id, id);
        QCOMPARE(h.quality.reports[0].reason, QStringLiteral("audio_unprocessable"));
        QVERIFY(!h.quality.reports[0].durationMs && !h.quality.reports[0].engine);
        // The summary carries a short form of the id, its first eight hex digits in lower case.
        const QString rid = id.toString(QUuid::WithoutBraces).left(8).toLower();
        QCOMPARE(h.summaries,
            QStringList { QStringLiteral("⏱ Pipeline (0 ms total) rid=") + rid
                + QStringLiteral("\n  no_capture           0 ms") });
        QCOMPARE(log.matching(QStringLiteral("⏱ Pipeline")), h.summaries); // one entry, newlines and all
        QCOMPARE(states.count(), 2); // processing, then idle
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.pipeline->currentRun().record().bundleID && !h.pipeline->currentRun().record().recordingID);
    }

    void returnedCaptureEndsWithItsSummary()
    {
        Harness h;
        h.startRecording();
        DictationCapture capture = captureOf(QByteArray(4000, 'a'));
        // On-device recognition ran inside the stop, so its 40 ms are taken out of the stop's 100:
        // stop_record shows 60 and local_asr 40.
        capture.localASRMs = 40;
        h.recorder.captures.push_back(capture);
        h.recorder.holdStop = true;
        h.press();
        h.now += 100ms;
        h.recorder.releaseStop();
        h.settle();
        QCOMPARE(h.summaries.size(), 1);
        // A part of the text is compared, since the header begins with a random id and other marks
        // may follow these two.
        QVERIFY2(h.summaries[0].contains(QStringLiteral(" engine=cloud path=batch\n  duration_ms=5000\n\n"
                                                        "  stop_record         60 ms\n  local_asr           40 ms")),
            qPrintable(h.summaries[0]));
        QCOMPARE(h.pipeline->state(), State::idle);
        // The audio is let go together with the ids, so an idle pipeline holds no recording.
        QVERIFY(!h.pipeline->currentRun().record().recording);
        QVERIFY(!h.pipeline->currentRun().record().recordingID);
        QVERIFY(!h.pipeline->currentRun().record().bundleID);
    }

    void autoStopStopsFromItsInstant()
    {
        Harness h;
        h.startRecording();
        h.recorder.onAutoStop();
        // The clock moves between the recorder's call and its handling. The stop counts from the
        // call, so the 250 ms show up in the summary.
        h.now += 250ms;
        h.settle();
        QCOMPARE(h.recorder.stops, 1);
        QVERIFY2(h.summaries[0].endsWith(QStringLiteral("  no_capture         250 ms")), qPrintable(h.summaries[0]));
    }

    // The recorder's auto-stop is handled a turn later; a capture cancelled in between
    // must not make that stop a toggle that starts a new recording.
    void autoStopOfACancelledCaptureStartsNothing()
    {
        Harness h;
        h.startRecording();
        LogCapture log(LogCategory::pipeline);
        h.recorder.onAutoStop();
        // The auto-stop above is still queued when the capture is cancelled. By the time it is
        // handled the state is idle, where a plain toggle would begin a recording, and the start
        // count of 1 shows that it did not.
        QCoro::waitFor(h.pipeline->cancelRecord());
        h.settle();
        QCOMPARE(h.recorder.starts, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(log.matching(QStringLiteral("Auto-stop ignored — its capture has already ended")).size(), 1);
    }

    // The service refuses the capture under its own id while it is running. It is discarded like a
    // cancel, but the user sees the usage limit and hears the error cue instead of the "Cancelled"
    // notice.
    void usageLimitRefusalOfTheRunningCapture()
    {
        Harness h;
        h.startRecording();
        h.indicator.shown.clear();
        h.sounds.cues.clear();
        h.recorder.onCaptureRefusedForUsageLimit(h.pipeline->currentRun().record().recordingID);
        h.settle();
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.states(), QList { IndicatorState::simple(IndicatorState::Kind::usageLimitReached) });
        QCOMPARE(h.sounds.cues, QList { Cue::error });
        QCOMPARE(h.hotkeys.calls.last(), QStringLiteral("unregisterCancel"));
        QVERIFY(!h.pipeline->currentRun().record().recordingID);
    }

    void usageLimitRefusalOfAnotherCapture()
    {
        Harness h;
        h.startRecording();
        LogCapture log(LogCategory::pipeline);
        h.indicator.shown.clear();
        // A refusal may arrive late, for a capture that is no longer the current one. It must not
        // end the recording that runs now, so the ids have to match.
        h.recorder.onCaptureRefusedForUsageLimit(QUuid::createUuid());
        // A refusal without an id matches no capture. It is not read as meaning the current one.
        h.recorder.onCaptureRefusedForUsageLimit(std::nullopt);
        h.settle();
        QCOMPARE(h.recorder.cancels, 0);
        QCOMPARE(h.pipeline->state(), State::recording);
        QVERIFY(h.indicator.shown.isEmpty());
        QCOMPARE(log.lines(LogSeverity::info).filter(QStringLiteral("Usage limit refusal for capture")).size(), 2);
    }

    void usageLimitRefusalDuringTheStart()
    {
        Harness h;
        h.recorder.holdStart = true;
        h.press();
        // The recorder was given its id before the start returned, so a refusal can already name
        // this capture.
        h.recorder.onCaptureRefusedForUsageLimit(h.recorder.startedWithID);
        h.settle();
        QCOMPARE(h.pipeline->pendingStartAction(), RecordingPipeline::PendingStartAction::discard());
        h.recorder.releaseStart();
        h.settle();
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.indicator.last(), IndicatorState::simple(IndicatorState::Kind::usageLimitReached));
        // A user's cancel during the start ends without a sound, but this discard has a cause the
        // user must learn of, so the error cue follows the start cue and the usage limit is what
        // stays shown.
        QCOMPARE(h.sounds.cues, (QList { Cue::start, Cue::error }));
    }

    // The limit gets its own indicator state instead of a general error text, together with the
    // error cue and one line in the error log.
    void transcriptionErrorNotice()
    {
        Harness h;
        LogCapture log(LogCategory::pipeline);
        h.pipeline->delivery().handleTranscriptionError(TranscriptionError::usageLimitReached(), true);
        QCOMPARE(h.indicator.last(), IndicatorState::simple(IndicatorState::Kind::usageLimitReached));
        QCOMPARE(h.sounds.cues, QList { Cue::error });
        QCOMPARE(
            log.lines(LogSeverity::error), QStringList { QStringLiteral("Usage limit reached during transcription") });
    }

    void finalDelivery_data()
    {
        QTest::addColumn<EditableFocus>("focus");
        QTest::addColumn<bool>("pasteWorks");
        QTest::addColumn<bool>("aiProcessed");
        QTest::addColumn<bool>("posted");
        // The reason expected in the quality report. An empty value means that no report is made.
        QTest::addColumn<std::optional<QString>>("reason");
        const auto reason = [](const char* r) { return std::optional<QString>(QString::fromLatin1(r)); };
        QTest::newRow("posted, cleaned") << EditableFocus::editable << true << true << true << std::optional<QString>();
        // When the focus cannot be told, the paste is still tried: just a definite "not editable"
        // holds it back.
        QTest::newRow("posted, unknown focus")
            << EditableFocus::unknown << true << true << true << std::optional<QString>();
        // The text reaches the user, but clean-up was asked for and did not happen, so the
        // delivery is reported all the same.
        QTest::newRow("posted, raw text where clean-up was asked")
            << EditableFocus::editable << true << false << true << reason("no_ai_reframe");
        QTest::newRow("no editable field")
            << EditableFocus::notEditable << true << true << false << reason("paste_failed");
        // Here the paste is tried and fails. The user gets the text on the panel, just as when no
        // paste is tried.
        QTest::newRow("paste not posted")
            << EditableFocus::editable << false << true << false << reason("paste_failed");
        // The panel says what the text is: raw text is not shown as AI-processed.
        QTest::newRow("raw text on the panel")
            << EditableFocus::notEditable << true << false << false << reason("paste_failed");
    }
    void finalDelivery()
    {
        QFETCH(EditableFocus, focus);
        QFETCH(bool, pasteWorks);
        QFETCH(bool, aiProcessed);
        QFETCH(bool, posted);
        QFETCH(std::optional<QString>, reason);
        Harness h;
        // The setting has to travel through to the paste, which is told to leave the text on the
        // clipboard.
        h.defaults->setValue(SettingsKeys::copyToClipboard, true);
        h.startRecording();
        const QUuid id = *h.pipeline->currentRun().record().recordingID;
        h.indicator.shown.clear();
        h.paste.focus = focus;
        if (!pasteWorks)
            h.paste.outcome = PasteOutcome::failed(PasteFailure::of(PasteFailure::Kind::clipboardWriteFailed));
        // History names the window the text went to as it was at the keystroke: after
        // it, the target asks for the clipboard, which is answered on this thread, so
        // nothing that waits on the display may come between.
        h.workspace.titles.insert(7, QStringLiteral("notes.txt"));
        // The title changes during the paste itself. If the delivery read it afterwards, History
        // would show the second title and the comparison below would fail.
        h.paste.onPaste = [&] { h.workspace.titles.insert(7, QStringLiteral("read after the keystroke")); };
        const QString text = QStringLiteral("Ship it on Friday.");
        const CaptureRecord run = h.pipeline->currentRun().record();
        const auto result = QCoro::waitFor(h.pipeline->delivery().finalizeDelivery(run,
            { .text = text,
                .attributionBundleID = QStringLiteral("org.example.Editor"),
                .aiProcessed = aiProcessed,
                .quality = CaptureDelivery::DeliveryQualityReport::completed(true) }));

        QCOMPARE(result.eventPosted, posted);
        QCOMPARE(result.eventPostedAt.has_value(), posted);
        // The look at the focus has an end time whether or not a paste follows, so that step can
        // be timed in each row.
        QVERIFY(result.probeFinishedAt);
        QVERIFY(!result.pasteAttempt);
        QVERIFY(result.historyPersisted);
        // With no editable field the paste is not even called. A failed paste, by contrast, has
        // been called once.
        QCOMPARE(h.paste.pasted.size(), focus == EditableFocus::notEditable ? 0 : 1);
        if (!h.paste.pasted.isEmpty())
            QCOMPARE(h.paste.keptOnClipboard, std::optional(true));
        // A posted text ends in the plain done state. Otherwise the panel carries the text itself,
        // so the user can still get at it.
        QCOMPARE(h.states(),
            QList { posted ? IndicatorState::simple(IndicatorState::Kind::done)
                           : IndicatorState::result(text, aiProcessed) });
        // Later edits are watched for just when cleaned text was in fact posted. Raw text, or text
        // left on the panel, gives nothing to compare them with.
        QCOMPARE(h.editWatcher.watched, posted && aiProcessed ? QStringList { text } : QStringList {});
        QCOMPARE(h.usageRefreshes, 1);
        // History gets the text whether or not it was pasted, so a failed paste loses nothing.
        QCOMPARE(h.history.added.size(), 1u);
        QCOMPARE(h.history.added[0].text, text);
        QCOMPARE(h.history.added[0].source, QStringLiteral("org.example.Editor"));
        QCOMPARE(h.history.added[0].windowName, std::optional<QString>(QStringLiteral("notes.txt")));
        QCOMPARE(h.history.added[0].aiProcessed, aiProcessed);
        // No entry id was passed in, so none is made up here.
        QVERIFY(!h.history.added[0].id);
        // One report at most is made for a delivery, and a failed paste comes before missing
        // clean-up: the row with raw text on the panel is reported as paste_failed, not as
        // no_ai_reframe.
        QCOMPARE(h.quality.reports.size(), reason ? 1u : 0u);
        if (reason) {
            QCOMPARE(h.quality.reports[0].id, id);
            QCOMPARE(h.quality.reports[0].category, AdminTranscriptionQualityCategory::accuracyIssue);
            QCOMPARE(h.quality.reports[0].reason, reason);
        }
    }

    void liveFinalDelivery_data()
    {
        QTest::addColumn<bool>("cleanupRequested");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("text");
        QTest::addColumn<EditableFocus>("focus");
        QTest::addColumn<bool>("delivered");
        // The marks left on the stopwatch, in order, show how far the delivery got before it
        // ended.
        QTest::addColumn<QString>("marks");
        // Without a request for clean-up, or without proof that it was done, the text is turned
        // down before live_final is marked.
        QTest::newRow("clean-up not requested") << false << true << QStringLiteral("Hello.") << EditableFocus::editable
                                                << false << QStringLiteral("live_ai_proof_missing");
        QTest::newRow("not verified") << true << false << QStringLiteral("Hello.") << EditableFocus::editable << false
                                      << QStringLiteral("live_ai_proof_missing");
        // The proof is accepted, so live_final is marked, but trimming leaves nothing to deliver.
        QTest::newRow("only white space") << true << true << QStringLiteral(" \n ") << EditableFocus::editable << false
                                          << QStringLiteral("live_final empty_live_final");
        // The white space around the text is removed before delivery, and after_paste is marked
        // because the text was posted. The next row stops at paste_final.
        QTest::newRow("posted") << true << true << QStringLiteral("  Hello there.\n") << EditableFocus::editable << true
                                << QStringLiteral("live_final paste_probe paste_final after_paste");
        QTest::newRow("no editable field")
            << true << true << QStringLiteral("Hello there.") << EditableFocus::notEditable << true
            << QStringLiteral("live_final paste_probe paste_final");
    }
    void liveFinalDelivery()
    {
        QFETCH(bool, cleanupRequested);
        QFETCH(bool, verified);
        QFETCH(QString, text);
        QFETCH(EditableFocus, focus);
        QFETCH(bool, delivered);
        QFETCH(QString, marks);
        Harness h;
        h.startRecording();
        h.paste.focus = focus;
        h.paste.appID = QStringLiteral("org.example.Editor");
        // A run is built from a copy of the started capture's state, so the case can set the
        // policy, length and stopwatch that a real stop would have filled in.
        CaptureRun::State state = h.pipeline->currentRun().state();
        state.policy.cleanupRequested = cleanupRequested;
        state.record.durationMs = 5000;
        state.record.setBundleID(QStringLiteral("org.example.Editor"));
        // The new stopwatch begins at the present instant and shares the harness's clock. Time
        // does not move after this, so a posted delivery reports 0 ms.
        state.stopwatch = PipelineStopwatch(h.now, [&h] { return h.now; });
        const std::shared_ptr<CaptureRun> run = h.pipeline->runFor(std::move(state));
        // The reference points into the run's state, so the shared pointer above has to stay alive
        // for as long as it is read.
        const PipelineStopwatch& sw = run->state().stopwatch;
        LogCapture log(LogCategory::pipeline);
        const bool result = QCoro::waitFor(run->deliverLiveStreamed(text, verified));
        QCOMPARE(result, delivered);
        QStringList names;
        for (const auto& mark : sw.marks())
            names << mark.name;
        QCOMPARE(names.join(QLatin1Char(' ')), marks);
        // A refusal must leave nothing behind: no paste, no History entry and no summary. The
        // caller is told false and can still deliver the capture another way without the user
        // getting the text twice.
        if (!delivered) {
            QVERIFY(h.paste.pasted.isEmpty());
            QVERIFY(h.history.added.empty());
            QVERIFY(h.summaries.isEmpty());
            return;
        }
        QCOMPARE(h.history.added.size(), 1u);
        QCOMPARE(h.history.added[0].text, QStringLiteral("Hello there."));
        QVERIFY(h.history.added[0].aiProcessed);
        // The paste's look at the focus goes to the indicator, whose done state reuses it.
        const QList<QPair<QString, EditableFocus>> looked { { QStringLiteral("org.example.Editor"), focus } };
        QCOMPARE(h.indicator.pasteFocus, looked);
        // Delivered does not mean posted: text shown on the panel also returns true.
        const bool posted = focus != EditableFocus::notEditable;
        // The 12 characters are those of the trimmed text. The row with white space hands in 15,
        // so counting before trimming would show here.
        const QString line = QStringLiteral("⏱ verified AI final delivery (12 chars, stop_to_post_ms=%1, paste=%2, "
                                            "latency=%3)")
                                 .arg(posted ? QStringLiteral("0") : QStringLiteral("-1"),
                                     posted ? QStringLiteral("posted") : QStringLiteral("not-posted"),
                                     posted ? QStringLiteral("target-met") : QStringLiteral("deadline-missed"));
        QCOMPARE(log.matching(QStringLiteral("verified AI final delivery")), QStringList { line });
        QCOMPARE(h.summaries.size(), 1);
    }

    // A History that refuses the entry does not hold back the paste. The failure is returned in
    // the result and logged without the text itself.
    void finalDeliveryWhenTheHistoryFails()
    {
        Harness h;
        h.startRecording();
        h.history.accepts = false;
        LogCapture log(LogCategory::pipeline);
        const QUuid entry = QUuid::createUuid();
        const CaptureRecord run = h.pipeline->currentRun().record();
        const auto result = QCoro::waitFor(h.pipeline->delivery().finalizeDelivery(run,
            { .text = QStringLiteral("Done."),
                .aiProcessed = true,
                .quality = CaptureDelivery::DeliveryQualityReport::skipped(),
                .historyEntryID = entry }));
        QVERIFY(result.eventPosted);
        QVERIFY(!result.historyPersisted);
        // The fake notes the attempt even when it refuses it, so the entry id passed in can be
        // checked on its way to History.
        QCOMPARE(h.history.added[0].id, std::optional(entry));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Complete transcription could not be persisted to private history") });
        QVERIFY(h.quality.reports.empty()); // skipped
    }

    void retentionIsAddedNeverWithdrawn()
    {
        Harness h;
        h.startRecording();
        CaptureRecord run = h.pipeline->currentRun().record();
        // Keeping the recording is noted first without a place to put it. The place may come later
        // from another answer.
        run.noteRetention(true, std::nullopt, std::nullopt);
        QVERIFY(run.retainRecording);
        // This answer says false but brings a place. The earlier true stands, and the address and
        // the key are taken over together.
        run.noteRetention(false, QStringLiteral("https://storage.example/put?sig=1"), QStringLiteral("rec/1"));
        QVERIFY(run.retainRecording);
        QCOMPARE(run.uploadURL, std::optional(QUrl(QStringLiteral("https://storage.example/put?sig=1"))));
        QCOMPARE(run.objectKey, QStringLiteral("rec/1"));
        // An incomplete place leaves the earlier one.
        run.noteRetention(false, QStringLiteral("https://other.example/"), QString());
        run.noteRetention(false, QStringLiteral("http://[bad"), QStringLiteral("rec/2"));
        QCOMPARE(run.objectKey, QStringLiteral("rec/1"));
        // Without a recording in hand there is nothing to upload.
        QCoro::waitFor(
            h.pipeline->delivery().addDictationToHistory(run, { .text = QStringLiteral("x"), .aiProcessed = true }));
        QVERIFY(h.uploader.uploads.empty());
    }

    // Three failures give two reports: a rejected sign-in says nothing about the quality of a
    // transcription and is left out.
    void qualityOfAFailedTranscription()
    {
        Harness h;
        h.startRecording();
        const CaptureRecord& run = h.pipeline->currentRun().record();
        h.pipeline->delivery().reportQuality(
            run, TranscriptionError::network(QStringLiteral("offline")), 4000, QStringLiteral("cloud"));
        // Since this call adds nothing, the server failure below becomes the second report, at
        // index 1.
        h.pipeline->delivery().reportQuality(run, TranscriptionError::unauthorized());
        h.pipeline->delivery().reportQuality(run, TranscriptionError::unexpectedStatus(500, {}));
        QCOMPARE(h.quality.reports.size(), 2u);
        QCOMPARE(h.quality.reports[0].reason, QStringLiteral("network"));
        QCOMPARE(h.quality.reports[0].durationMs, std::optional<qint64>(4000));
        // A status of 500 is reported under the general reason api_failure, while a connection
        // that failed is kept apart as network.
        QCOMPARE(h.quality.reports[1].reason, QStringLiteral("api_failure"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_RecordingPipeline)

} // namespace RecordingPipelineTests

#include "tst_RecordingPipeline.moc"
