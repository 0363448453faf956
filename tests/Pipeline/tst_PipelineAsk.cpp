/*
 * Drives a RecordingPipeline through the Ask flow by firing the hotkey and recorder callbacks of a
 * PipelineHarness, then reads back what its fakes noted: indicator states, sound cues, questions,
 * history entries and log lines. An Ask runs from the begin gesture through recording, the stop
 * and, where the live text is blank or missing, a batch transcription, to the assistant's answer
 * or action. Captures and scripted answers have to be in place before the gesture that stops the
 * recorder, because several tests check the result as soon as the gesture returns. Tests that hold
 * the recorder's start or stop must release it and then wait for the state. Each test run builds
 * its own harness, so nothing carries over from one row to the next.
 */
#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QTest>

namespace PipelineAskTests {

using namespace quorvik;
using namespace quorvik::test;

using State = RecordingPipeline::PipelineState;
using Purpose = RecordingPipeline::CapturePurpose;
using Cue = SoundFeedback::Cue;
using Kind = IndicatorState::Kind;

namespace {

// Builds the capture the recorder hands over at its stop. Both parts are optional because a
// missing one and an empty one are different inputs: std::nullopt live text means none was
// produced, while a blank string means it was produced but holds no words.
DictationCapture liveCapture(std::optional<QString> liveText, std::optional<QByteArray> audio = std::nullopt)
{
    DictationProcessingPolicy policy;
    // One known word, so that the outcome test can recognise the capture's own policy in the
    // transcription request.
    policy.vocabulary = QStringList { QStringLiteral("Quorvik") };
    // completedBatch needs actual bytes, so missing audio goes in as an empty array. This has to
    // read the audio before the next line moves it away, and that line then restores the
    // difference between no audio and empty audio.
    DictationCapture capture = DictationCapture::completedBatch(audio.value_or(QByteArray()), 3000, policy);
    capture.audio = std::move(audio);
    capture.liveText = std::move(liveText);
    capture.audioFormat = TranscriptionAudioFormat::wav;
    return capture;
}

// Text and raw are the same, as for a transcript that no clean-up has changed.
TranscriptionResponse heard(const QString& text)
{
    TranscriptionResponse response;
    response.text = text;
    response.raw = text;
    return response;
}

// Entries depend on their index alone, so sources(2) equals the first two entries of sources(5).
// The row with five sources relies on this to compare the shortened list.
QList<AssistantSource> sources(int count)
{
    QList<AssistantSource> out;
    for (int i = 0; i < count; ++i)
        out << AssistantSource { QStringLiteral("Source %1").arg(i),
            QUrl(QStringLiteral("https://example.com/%1").arg(i)) };
    return out;
}

// Begins an Ask and lets the recorder start it.
void beginRecordingAsk(PipelineHarness& h)
{
    h.fire(h.hotkeys.onBeginAsk);
    // Checked without waiting: unless holdStart is set, the fake recorder's start is done by the
    // time the gesture returns.
    QCOMPARE(h.pipeline->state(), State::recording);
    QCOMPARE(h.pipeline->capturePurpose(), Purpose::ask);
}

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test then runs
// once per row.
class tst_PipelineAsk : public QObject {
    Q_OBJECT

private slots:
    void signedOutShowsSignInAndNeverStartsTheMicrophone()
    {
        PipelineHarness h;
        h.auth.signedIn = false;
        h.fire(h.hotkeys.onBeginAsk);
        // The account check has to come before the recorder is touched: a start followed by a
        // cancel would fail here too.
        QCOMPARE(h.recorder.starts, 0);
        QCOMPARE(h.lastShown()->kind(), Kind::signInRequired);
        QVERIFY(h.hotkeys.calls.contains(QStringLiteral("resetAsk")));
        // The refused Ask must not leave its purpose behind, or the next capture would begin as a
        // question.
        QCOMPARE(h.pipeline->capturePurpose(), Purpose::dictation);
    }

    void aDictationInFlightIgnoresTheAsk()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.press();
        h.release(); // a dictation of an earlier press: the chord is not its key's
        QCOMPARE(h.pipeline->state(), State::recording);
        h.fire(h.hotkeys.onBeginAsk);
        // The log line proves that the gesture reached the pipeline and was turned down. The state
        // checks below would also pass if it had never arrived.
        QCOMPARE(log.matching(QStringLiteral("Ask ignored — dictation is already in flight")).size(), 1);
        QCOMPARE(h.pipeline->state(), State::recording);
        QCOMPARE(h.pipeline->capturePurpose(), Purpose::dictation);
        // One start and no stop: the running dictation was neither restarted nor ended by the
        // gesture.
        QCOMPARE(h.recorder.starts, 1);
        QCOMPARE(h.recorder.stops, 0);
    }

    // The record key is the Ask chord's modifier (Right Ctrl, and Right Ctrl + Space):
    // its press starts a dictation, then the chord's key arrives. "press", "release",
    // "space" (the Ask begin), "late" (past the chord window), "speech" (the capture has
    // heard some), "held" (the recorder's start not yet done), "started" (now done).
    void theAskChordOverTheRecordKeyDropsItsDictation_data()
    {
        // The steps column is a small script of space-separated words, run from left to right by
        // the test below.
        QTest::addColumn<RecordingMode>("mode");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("becameAsk");

        // Both modes get the same six scripts with the same expected results, which makes twelve
        // rows.
        for (const RecordingMode mode : { RecordingMode::toggle, RecordingMode::holdOrDoubleTap }) {
            const QString m = RecordingModes::rawValue(mode) + QStringLiteral(": ");
            QTest::newRow(qPrintable(m + "Space within the window")) << mode << "press space" << true;
            QTest::newRow(qPrintable(m + "Space within the window, speech heard"))
                << mode << "press speech space" << true;
            // Lateness alone does not save the dictation, and neither does speech alone, as the
            // row above shows. It takes both, as in the next row, for the dictation to be kept.
            QTest::newRow(qPrintable(m + "Space after the window, nothing heard"))
                << mode << "press late space" << true;
            QTest::newRow(qPrintable(m + "Space after the window, speech heard"))
                << mode << "press late speech space" << false;
            // The hold comes before the press, so the dictation's start is still unfinished when
            // Space arrives. The Ask has to wait for that start to be released before it can take
            // over.
            QTest::newRow(qPrintable(m + "Space while the recorder starts"))
                << mode << "held press space started" << true;
            QTest::newRow(qPrintable(m + "Space after the release")) << mode << "press release space" << false;
        }
        // In hold mode a release before the chord's key is a quick tap: the dictation
        // waits for a second tap, and the chord's key is no longer that press's.
    }

    // Plays the script, then checks one of two endings: the dictation goes on as if Space had not
    // been pressed, or it is dropped and an Ask records in its place.
    void theAskChordOverTheRecordKeyDropsItsDictation()
    {
        QFETCH(RecordingMode, mode);
        QFETCH(QString, steps);
        QFETCH(bool, becameAsk);
        PipelineHarness h({ .mode = mode });
        LogCapture log(QStringLiteral("pipeline"));
        for (const QString& step : steps.split(' ')) {
            // The "late" step moves the clock by exactly askChordWindow, so those rows sit on the
            // boundary: a press whose age equals the window already counts as past it.
            if (step == "press")
                h.press();
            else if (step == "release")
                h.release();
            else if (step == "space")
                h.fire(h.hotkeys.onBeginAsk);
            else if (step == "late")
                h.now += RecordingPipeline::askChordWindow;
            else if (step == "speech")
                h.recorder.speechHeard = true;
            else if (step == "held")
                h.recorder.holdStart = true;
            else if (step == "started") {
                // The hold is lifted before the waiting start is released. The Ask makes a second
                // start of its own, which would be held as well if the flag were still set.
                h.recorder.holdStart = false;
                h.recorder.releaseStart();
                PipelineHarness::settle();
            }
        }
        // Waits, because taking over from a dictation means a cancel and a new start, which may
        // finish after the last step.
        QTRY_COMPARE(h.pipeline->state(), State::recording);
        QVERIFY(!h.pipeline->isStarting());
        const int dropped = log.matching(QStringLiteral("its dictation is dropped")).size();
        if (!becameAsk) {
            QCOMPARE(h.pipeline->capturePurpose(), Purpose::dictation);
            QCOMPARE(dropped, 0);
            // A single start without a cancel means that the original recording is still the one
            // running.
            QCOMPARE(h.recorder.starts, 1);
            QCOMPARE(h.recorder.cancels, 0);
            return;
        }
        QCOMPARE(dropped, 1);
        QCOMPARE(h.pipeline->capturePurpose(), Purpose::ask);
        // The Ask does not reuse the dictation's recording. For "press space" the press makes
        // start 1, Space cancels it and makes start 2, so nothing captured before the chord ends
        // up in the question.
        QCOMPARE(h.recorder.starts, 2);
        QCOMPARE(h.recorder.cancels, 1);
        QCOMPARE(h.lastShown()->kind(), Kind::askRecording);
        QVERIFY(!h.hotkeys.calls.contains(QStringLiteral("resetAsk"))); // the chord's gesture goes on

        // The record key's release belongs to the chord; the submit asks the question,
        // and the dropped dictation left nothing behind.
        h.release();
        QCOMPARE(h.recorder.stops, 0);
        // One capture is enough: the dropped dictation was cancelled rather than stopped, so the
        // submit's stop is the first to take one.
        h.recorder.captures.push_back(liveCapture(QStringLiteral("what is on my calendar")));
        h.fire(h.hotkeys.onSubmitAsk);
        QTRY_COMPARE(h.assistant.questions, QStringList { QStringLiteral("what is on my calendar") });
        QTRY_COMPARE(h.pipeline->state(), State::idle);
        // The submit accounts for this one stop. A second would mean that the record key's release
        // had ended something too.
        QCOMPARE(h.recorder.stops, 1);
        QVERIFY(h.paste.pasted.isEmpty());
        QCOMPARE(h.history.added.size(), size_t(0));
        QCOMPARE(h.pending.queued.size(), 0);
    }

    void submitWithoutAnAskOnlyResetsTheGesture()
    {
        PipelineHarness h;
        h.fire(h.hotkeys.onSubmitAsk);
        // The whole list is compared, so any further hotkey call, such as one for the cancel key,
        // would fail the test. "register" is already there before the gesture.
        QCOMPARE(h.hotkeys.calls, QStringList({ QStringLiteral("register"), QStringLiteral("resetAsk") }));
        QCOMPARE(h.recorder.stops, 0);
        QVERIFY(h.indicator.shown.isEmpty());
    }

    // The three ways an Ask capture ends in a question: the submit gesture, a second
    // begin gesture, and the recorder's length limit.
    void theQuestionIsStoppedAndAsked_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("submit") << 0;
        QTest::newRow("second begin") << 1;
        QTest::newRow("auto-stop") << 2;
    }
    // All three ways must give the same result, so the checks after the branch do not depend on
    // how the capture ended.
    void theQuestionIsStoppedAndAsked()
    {
        QFETCH(int, how);
        PipelineHarness h;
        beginRecordingAsk(h);
        QCOMPARE(h.indicator.shown.first().state.kind(), Kind::askRecording);
        // The padding checks that the live text is trimmed before it is asked: "  what time is it
        // \n" becomes "what time is it".
        h.recorder.captures.push_back(liveCapture(QStringLiteral("  what time is it \n")));
        if (how == 0)
            h.fire(h.hotkeys.onSubmitAsk);
        else if (how == 1)
            h.fire(h.hotkeys.onBeginAsk);
        else
            h.fire(h.recorder.onAutoStop);

        QCOMPARE(h.recorder.stops, 1);
        // The dereferenced value is itself an optional, and it is expected to be empty: an Ask
        // stops the recorder without giving it a time budget.
        QCOMPARE(*h.recorder.stopBudget, std::optional<qint64>());
        QCOMPARE(h.assistant.questions, QStringList { QStringLiteral("what time is it") });
        // Live text with words in it is asked directly, without a batch transcription.
        QVERIFY(h.transcription.requests.empty());
        QCOMPARE(h.lastShown()->kind(), Kind::askAnswer);
        // The processing state is looked for anywhere in the list, because the answer has replaced
        // it as the last one shown.
        QVERIFY(h.indicator.shown.contains(
            FakeIndicator::Shown { IndicatorState::simple(Kind::askProcessing), std::nullopt, false }));
        QCOMPARE(h.sounds.cues, QList<Cue>({ Cue::start, Cue::stop })); // no cue on success
        QCOMPARE(h.usageRefreshes, 1);
        QCOMPARE(h.askHistory.recorded.size(), size_t(1));
        QCOMPARE(h.pipeline->state(), State::idle);
        // The purpose goes back to dictation and the run's record is empty again, so the next
        // capture inherits nothing from this question.
        QCOMPARE(h.pipeline->capturePurpose(), Purpose::dictation);
        QVERIFY(!h.pipeline->currentRun().record().bundleID);
        QVERIFY(!h.pipeline->currentRun().record().recordingID);
        QVERIFY(h.hotkeys.calls.contains(QStringLiteral("unregisterCancel")));
    }

    void aSubmitDuringTheStartIsReplayedOnceTheRecorderIsLive()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        // Keeps the recorder between its start request and being live, the stretch in which there
        // is nothing to stop yet.
        h.recorder.holdStart = true;
        h.fire(h.hotkeys.onBeginAsk);
        QVERIFY(h.pipeline->isStarting());
        h.fire(h.hotkeys.onSubmitAsk);
        // The submit is remembered as a pending action instead of being carried out or lost.
        QCOMPARE(h.pipeline->pendingStartAction(), RecordingPipeline::PendingStartAction::submitAsk());
        QCOMPARE(log.matching(QStringLiteral("Ask submit requested while recorder is starting")).size(), 1);
        QCOMPARE(h.recorder.stops, 0);

        // Queued before the start is released, since the remembered submit stops the recorder as
        // soon as it is live and needs a capture to take.
        h.recorder.captures.push_back(liveCapture(QStringLiteral("deferred question")));
        h.recorder.releaseStart();
        QTRY_COMPARE(h.assistant.questions, QStringList { QStringLiteral("deferred question") });
        QCOMPARE(h.recorder.stops, 1);
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.pipeline->isStarting());
        // The action is used up by its replay. Left in place, it could end a later recording right
        // after its start.
        QVERIFY(!h.pipeline->pendingStartAction());
    }

    void aBeginWhileTheAnswerIsAwaitedOnlyResetsTheGesture()
    {
        PipelineHarness h;
        beginRecordingAsk(h);
        // Holding the stop keeps the pipeline in processing, so the second begin arrives while the
        // first question is still unfinished.
        h.recorder.holdStop = true;
        h.fire(h.hotkeys.onSubmitAsk);
        QCOMPARE(h.pipeline->state(), State::processing);
        // Counted beforehand because earlier gestures may have reset the chord as well; what
        // matters is the one extra call.
        const int resets = h.hotkeys.calls.count(QStringLiteral("resetAsk"));
        h.fire(h.hotkeys.onBeginAsk);
        QCOMPARE(h.hotkeys.calls.count(QStringLiteral("resetAsk")), resets + 1);
        QCOMPARE(h.recorder.starts, 1);
        h.recorder.releaseStop();
        QTRY_COMPARE(h.pipeline->state(), State::idle);
    }

    // What a stopped Ask capture comes to, by what the recorder, the batch transcription,
    // the assistant and the action executor gave.
    void theOutcomeOfAStoppedAsk_data()
    {
        // In the text columns a null QString means that the part is absent, whereas a blank one is
        // real input. An empty audio array stands for no audio.
        QTest::addColumn<bool>("captured");
        QTest::addColumn<QString>("recorderError");
        QTest::addColumn<QString>("liveText");
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<QString>("transcribed"); // "!" for a transcription error
        QTest::addColumn<int>("answerSources"); // -1: an action
        QTest::addColumn<bool>("actionAllowed");
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<QList<Cue>>("cuesAfterStop");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("recorded");

        // Nothing here decodes these bytes. They are compared as they are with what the
        // transcription request carries.
        const QByteArray wav("RIFF-some-audio");
        const QList<Cue> none;
        const QList<Cue> error { Cue::error };
        const QList<Cue> cancelled { Cue::cancelled };
        const IndicatorState noQuestion = IndicatorState::notice(QStringLiteral("No question heard"));
        // Without a capture or an error the user gets a plain notice and the cancelled cue, not
        // the error cue.
        QTest::newRow("no capture") << false << QString() << QString() << QByteArray() << QString() << 0 << true
                                    << noQuestion << cancelled << QString() << 0;
        // There is no capture here either, but the recorder's error state takes precedence and its
        // own message is shown.
        QTest::newRow("recorder failed") << false << QStringLiteral("Microphone unplugged") << QString() << QByteArray()
                                         << QString() << 0 << true
                                         << IndicatorState::error(QStringLiteral("Microphone unplugged")) << error
                                         << QString() << 0;
        QTest::newRow("blank live text, no audio")
            << true << QString() << QStringLiteral(" \n ") << QByteArray() << QString() << 0 << true << noQuestion
            << cancelled << QString() << 0;
        // Blank live text does not count as a question when audio exists: the audio is
        // transcribed, and that text is trimmed and asked.
        QTest::newRow("blank live text, audio transcribed")
            << true << QString() << QStringLiteral("  ") << wav << QStringLiteral(" how far is the moon ") << 0 << true
            << IndicatorState::askAnswer(QStringLiteral("answer"), {}) << none << QStringLiteral("how far is the moon")
            << 1;
        // The user sees the general network message; the error's own detail, "offline", is not
        // shown.
        QTest::newRow("transcription failed")
            << true << QString() << QString() << wav << QStringLiteral("!") << 0 << true
            << IndicatorState::error(QStringLiteral("Network error — try again")) << error << QString() << 0;
        // The indicator gets the first two sources, while the history check further down compares
        // the full result with all five.
        QTest::newRow("five sources: two shown, five kept")
            << true << QString() << QStringLiteral("sources please") << QByteArray() << QString() << 5 << true
            << IndicatorState::askAnswer(QStringLiteral("answer"), sources(2)) << none
            << QStringLiteral("sources please") << 1;
        QTest::newRow("action opened") << true << QString() << QStringLiteral("open the docs") << QByteArray()
                                       << QString() << -1 << true
                                       << IndicatorState::actionConfirmation(QStringLiteral("Opening the docs")) << none
                                       << QStringLiteral("open the docs") << 1;
        // The question does reach the assistant, but an action that the executor refuses leaves no
        // history entry.
        QTest::newRow("action blocked: nothing recorded")
            << true << QString() << QStringLiteral("open the docs") << QByteArray() << QString() << -1 << false
            << IndicatorState::error(QStringLiteral("That action couldn't be opened safely")) << error
            << QStringLiteral("open the docs") << 0;
    }
    void theOutcomeOfAStoppedAsk()
    {
        QFETCH(bool, captured);
        QFETCH(QString, recorderError);
        QFETCH(QString, liveText);
        QFETCH(QByteArray, audio);
        QFETCH(QString, transcribed);
        QFETCH(int, answerSources);
        QFETCH(bool, actionAllowed);
        QFETCH(IndicatorState, shown);
        QFETCH(QList<Cue>, cuesAfterStop);
        QFETCH(QString, asked);
        QFETCH(int, recorded);

        PipelineHarness h;
        beginRecordingAsk(h);
        // When nothing was captured the fake's queue stays empty, so the stop comes back without a
        // capture. Null live text becomes std::nullopt here, while a blank string is passed on.
        if (captured)
            h.recorder.captures.push_back(liveCapture(liveText.isNull() ? std::nullopt : std::optional(liveText),
                audio.isEmpty() ? std::nullopt : std::optional(audio)));
        // Set after the Ask has begun, so that the failure belongs to the recording and not to its
        // start.
        if (!recorderError.isEmpty())
            h.recorder.recorderState = AudioRecorderState::error(recorderError);
        if (transcribed == QStringLiteral("!"))
            h.transcription.answer = tl::unexpected(TranscriptionError::network(QStringLiteral("offline")));
        else if (!transcribed.isNull())
            h.transcription.answer = heard(transcribed);
        if (answerSources < 0)
            h.assistant.answer = AssistantResult::action(
                QStringLiteral("Opening the docs"), QUrl(QStringLiteral("https://docs.example.com/")));
        else
            h.assistant.answer = AssistantResult::answer(QStringLiteral("answer"), sources(answerSources));
        h.actionExecutor.allows = actionAllowed;

        h.fire(h.hotkeys.onSubmitAsk);

        QCOMPARE(*h.lastShown(), shown);
        // The first two cues are the start and the stop. For "recorder failed" the full list is
        // start, stop, error, which leaves just the error to compare.
        QCOMPARE(h.sounds.cues.mid(2), cuesAfterStop);
        QCOMPARE(h.assistant.questions, asked.isEmpty() ? QStringList() : QStringList { asked });
        QCOMPARE(int(h.askHistory.recorded.size()), recorded);
        if (recorded == 1) {
            QCOMPARE(h.askHistory.recorded.front().question, asked);
            // Compares the whole result, so a source list shortened for display would fail here if
            // it were also stored that way.
            QCOMPARE(h.askHistory.recorded.front().result, h.assistant.answer.value());
        }
        // The rows with audio have null or blank live text, so each of them must lead to exactly
        // one batch request.
        if (!audio.isEmpty()) {
            QCOMPARE(h.transcription.requests.size(), size_t(1));
            const TranscriptionRequest& request = h.transcription.requests.front();
            QCOMPARE(request.audio, audio);
            // A question is transcribed as spoken, without clean-up or filler-word handling, yet
            // it keeps the vocabulary of the capture's policy.
            QVERIFY(!request.cleanupEnabled);
            QVERIFY(!request.fillerWordsEnabled);
            QVERIFY(request.fillerWords.isEmpty());
            QCOMPARE(request.vocabulary, QStringList { QStringLiteral("Quorvik") });
            QCOMPARE(request.appBundleID, std::optional<QString>(QStringLiteral("org.example.Editor")));
            // An Ask has no recording of its own to link to, in line with the empty recordingID
            // checked at the end.
            QVERIFY(!request.clientRecordingId);
        }
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.pipeline->capturePurpose(), Purpose::dictation);
        QVERIFY(!h.pipeline->currentRun().record().recordingID);
    }

    void assistantErrors_data()
    {
        QTest::addColumn<AssistantError>("error");
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<QString>("logCode");
        // Shared by the failures that carry no wording fit for the user.
        const IndicatorState noAnswer = IndicatorState::error(QStringLiteral("Couldn't get an answer"));
        const QString unavailable
            = QStringLiteral("The local backend has no assistant: rewriting and Ask need a hosted deployment.");
        QTest::newRow("decodingFailed") << AssistantError::decodingFailed(QStringLiteral("bad")) << noAnswer
                                        << "decoding_failed";
        QTest::newRow("network") << AssistantError::network(QStringLiteral("down"))
                                 << IndicatorState::error(QStringLiteral("Network error — try again")) << "network";
        QTest::newRow("unexpectedStatus")
            << AssistantError::unexpectedStatus(500, QStringLiteral("body")) << noAnswer << "http_500";
        // A reason in the body's "error" field is shown in place of the general message. The log
        // still takes its code from the status: 502 gives "http_502".
        QTest::newRow("unexpectedStatus, the backend says why") << AssistantError(BackendFailure::ofStatus(
            502, QStringLiteral(R"({"error":"%1","code":"assistant_unavailable"})").arg(unavailable).toUtf8()))
                                                                << IndicatorState::error(unavailable) << "http_502";
        // Two spaces are no reason, so the general message is used, although the field is present.
        QTest::newRow("unexpectedStatus, a blank reason")
            << AssistantError(BackendFailure::ofStatus(502, R"({"error":"  "})")) << noAnswer << "http_502";
        QTest::newRow("notAuthenticated") << AssistantError::notAuthenticated()
                                          << IndicatorState::simple(Kind::signInRequired) << "not_authenticated";
        QTest::newRow("unauthorized") << AssistantError::unauthorized() << IndicatorState::simple(Kind::signInRequired)
                                      << "unauthorized";
        QTest::newRow("usageLimitReached")
            << AssistantError::usageLimitReached() << IndicatorState::simple(Kind::usageLimitReached) << "usage_limit";
        // This one is shown as a notice, like a question that was never heard, although it came
        // back as a failure.
        QTest::newRow("emptyQuery") << AssistantError::emptyQuery()
                                    << IndicatorState::notice(QStringLiteral("No question heard")) << "empty_query";
        QTest::newRow("emptyResponse") << AssistantError::emptyResponse() << noAnswer << "empty_response";
    }
    // The recording itself succeeds in each row, so the assistant's error alone decides what is
    // shown and logged.
    void assistantErrors()
    {
        QFETCH(AssistantError, error);
        QFETCH(IndicatorState, shown);
        QFETCH(QString, logCode);
        PipelineHarness h;
        beginRecordingAsk(h);
        h.recorder.captures.push_back(liveCapture(QStringLiteral("a question")));
        h.assistant.answer = tl::unexpected(error);
        // Opened after the Ask has begun, so the lines counted come from the submit onwards.
        LogCapture log(QStringLiteral("pipeline"));
        h.fire(h.hotkeys.onSubmitAsk);
        QCOMPARE(*h.lastShown(), shown);
        QCOMPARE(log.matching(QStringLiteral("Ask failed: ") + logCode).size(), 1);
        // Every failure plays the error cue, "No question heard" from the server too.
        QCOMPARE(h.lastCue(), std::optional(Cue::error));
        QVERIFY(h.askHistory.recorded.empty());
        // Unlike a successful answer, which refreshes the usage once, a failed one leaves it
        // alone.
        QCOMPARE(h.usageRefreshes, 0);
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.pipeline->capturePurpose(), Purpose::dictation);
    }
};

// The class is declared in a .cpp file, so the code that moc generates for it has to be included
// at the end, outside the namespace, because it names the class in full.
QUORVIK_TEST_GUILESS_MAIN(tst_PipelineAsk)

} // namespace PipelineAskTests

#include "tst_PipelineAsk.moc"
