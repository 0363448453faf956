/*
 * Drives the delivery roads of the recording pipeline over scripted transcription, clean-up,
 * History and queue fakes, so that a test picks the answers and then reads back what was queued,
 * filed, pasted, shown and logged. A test builds a harness, sets the fakes' answers and the run's
 * fields, calls one road to its end and compares the recorded calls. One id ties the queued item,
 * the run and the History row together. The answers must be set before the road is called, since
 * the road has finished with them by the time the checks run. The roads are called directly,
 * except in the routing test, which starts and stops a recording.
 */
#include "Pipeline/RecordingPipeline.h"
#include "Transcription/TranscriptionAnswerText.h"

#include "support/DeliveryFakes.h"
#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace PipelineRecoveryTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

using Cue = SoundFeedback::Cue;
using Failure = FakePendingQueue::Failure;

namespace {

// The one id for the queued copy, the run's record and the expected History row. A road that made
// up a second id for the same capture would fail the id comparisons below.
const QUuid savedID = QUuid::fromString(QStringLiteral("{6f1c2a5e-0000-4000-8000-000000000001}"));
const QString editor = QStringLiteral("org.example.Editor");

// The delivery roads' stores and services, scripted.
struct ScriptedDelivery {
    // These fakes sit in a base struct of their own because the harness passes their addresses to
    // its other base. Bases are built in the order they are listed, so the fakes exist before the
    // pipeline gets the pointers and outlive it at destruction. As plain members of the harness
    // they would be built after the pipeline.
    ScriptedTranscribing transcription;
    ScriptedCleanup cleanup;
    ScriptedHistory history;
    // Keeps its calls in order as well as the failures, accepted texts, removals and draft marks,
    // so a test can check both the sequence and the reason left on an item.
    FakePendingQueue pending;
};

// The pipeline over the scripted delivery, not wired up: the tests call its roads. A
// capture of 5 s taken in, its id the saved one.
struct Harness : ScriptedDelivery, PipelineHarness {
    using ScriptedDelivery::cleanup;
    using ScriptedDelivery::history;
    using ScriptedDelivery::pending;
    using ScriptedDelivery::transcription;
    // The capture the roads under test carry: queued as `savedID`, five seconds long.
    CaptureRun::State run = queuedRun(5000, 40000);

    // The addresses taken here point into the base built first. With no wiring and no editor in
    // front, a test that needs a certain focus sets it on the paste fake itself.
    Harness()
        : PipelineHarness({ .mode = std::nullopt,
            .wiredUp = false,
            .editorInFront = false,
            .askAndRewrite = false,
            .transcription = &transcription,
            .cleanup = &cleanup,
            .history = &history,
            .pending = &pending })
    {
    }
    // Static, so that it can fill the `run` member during construction and also build a
    // replacement run of another length. An empty duration stands for a capture whose length is
    // unknown, which leaves the byte count to judge it by.
    static CaptureRun::State queuedRun(std::optional<qint64> durationMs, qsizetype bytes)
    {
        CaptureRun::State run;
        run.record = { .recordingID = savedID, .durationMs = durationMs, .recording = QByteArray(bytes, 'a') };
        // The start and the clock both stand at 100 s, so no time passes in a run and its summary
        // doesn't depend on the speed of the machine.
        run.stopwatch = PipelineStopwatch(ContinuousInstant { 100s }, [] { return ContinuousInstant { 100s }; });
        return run;
    }
    // A run of the pipeline from that capture.
    std::shared_ptr<CaptureRun> carried() { return pipeline->runFor(run); }
    // The batch road's capture: its queued copy and the texts it falls back on.
    CaptureRun::State& batchState(
        std::optional<QString> fallback = std::nullopt, std::optional<QString> historyOnly = std::nullopt)
    {
        // Written into the harness's own run, so `h.run` shows the same values afterwards. A call
        // without arguments also clears both texts, because the empty defaults are assigned like
        // any other value.
        run.pendingID = savedID;
        run.fallbackSpeechText = std::move(fallback);
        run.historyOnlySpeechText = std::move(historyOnly);
        return run;
    }
    std::shared_ptr<CaptureRun> batchRun(
        std::optional<QString> fallback = std::nullopt, std::optional<QString> historyOnly = std::nullopt)
    {
        // The fields are set before the pipeline makes its run from them; a change to `h.run`
        // belongs before this call.
        return pipeline->runFor(batchState(std::move(fallback), std::move(historyOnly)));
    }
    // The batch road's capture as the recovery of its failed request sees it.
    CaptureRecovery::FailedBatch failedBatch(
        std::optional<QString> fallback = std::nullopt, std::optional<QString> historyOnly = std::nullopt)
    {
        // Goes through the same setter as the batch run, so a recovery called directly and one
        // reached through a failed request start from the same capture. It leaves the stopwatch
        // alone, which the caller passes separately.
        const CaptureRun::State& batch = batchState(std::move(fallback), std::move(historyOnly));
        return { .record = batch.record,
            .pendingID = batch.pendingID,
            .fallbackSpeechText = batch.fallbackSpeechText,
            .historyOnlySpeechText = batch.historyOnlySpeechText };
    }
};

// The defaults match the harness's run, 5000 ms and 40000 bytes of the same letter, so request and
// run describe one capture unless a test asks for another length.
TranscriptionRequest requestOf(bool cleanup, std::optional<qint64> durationMs = 5000, qsizetype bytes = 40000)
{
    TranscriptionRequest request;
    request.audio = QByteArray(bytes, 'a');
    request.durationMs = durationMs;
    request.appBundleID = editor;
    request.cleanupEnabled = cleanup;
    return request;
}

// Sets no integrity or clean-up proof. With clean-up requested the roads therefore reject its text
// and turn to `raw`; without clean-up it is accepted as it stands.
TranscriptionResponse plainAnswer(QString text, QString raw)
{
    TranscriptionResponse r;
    r.text = std::move(text);
    r.raw = std::move(raw);
    r.engine = QStringLiteral("deepgram");
    return r;
}

// Empty like `plainAnswer({}, {})`, but with proof that nothing was said: the answer is complete,
// and clean-up did not succeed because it was not needed. That proof is what lets a short capture
// be accepted as empty instead of being kept as an unverified result.
TranscriptionResponse verifiedNoSpeech()
{
    TranscriptionResponse r = plainAnswer({}, {});
    r.noSpeech = true;
    r.integrityVerified = true;
    r.aiSucceeded = false;
    r.finishReason = QStringLiteral("not_needed");
    r.truncated = false;
    return r;
}

IndicatorState notice(const char* text)
{
    return IndicatorState::notice(QString::fromUtf8(text));
}

// The filler word is switched on whether or not clean-up is requested, so a test can see "um" go
// from a text that no clean-up request ever touched.
DictationProcessingPolicy policy(bool cleanup)
{
    DictationProcessingPolicy p;
    p.cleanupRequested = cleanup;
    p.fillerWordsEnabled = true;
    p.fillerWords = QStringList { QStringLiteral("um") };
    return p;
}

// A clean-up answer with its proof, for the transcript "hello there".
CleanupResponse verifiedCleanup(const QString& text = QStringLiteral("Hello there."))
{
    // The full qualification is needed. An unqualified call would find this one-parameter function
    // first and stop looking, and the call with two arguments would not compile.
    return quorvik::test::verifiedCleanup(text, QStringLiteral("hello there"));
}

// Differs from the verified answer in one flag and keeps its text, so a road that rejects it does
// so for the missing proof and not for the words.
CleanupResponse unverifiedCleanup()
{
    CleanupResponse r = verifiedCleanup();
    r.aiSucceeded = false;
    return r;
}

} // namespace

// The `_data` slots fill a table and the slot of the same name runs once per row. A harness is
// built inside the slot, so no queue, History or paste state passes from one row to the next.
class tst_PipelineRecovery : public QObject {
    Q_OBJECT

private slots:
    // The batch answer's decision, with the pending item's bookkeeping around the delivery.
    void batchAnswer_data()
    {
        // Row values are matched to these columns by position and must have the column's exact
        // type. That is why the rows write `qint64(5000)` and a typed empty optional instead of a
        // plain number or `nullopt`. A new column needs a value in the same place in all the rows
        // below.
        QTest::addColumn<bool>("cleanupRequested");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("audioBytes");
        QTest::addColumn<TranscriptionResponse>("response");
        QTest::addColumn<bool>("pendingStores");
        QTest::addColumn<bool>("pendingRemoves");
        QTest::addColumn<bool>("historyWrites");
        QTest::addColumn<EditableFocus>("focus");
        QTest::addColumn<QStringList>("pendingCalls");
        QTest::addColumn<QList<Failure>>("failures");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<std::optional<IndicatorState>>("finalState");
        QTest::addColumn<std::optional<Cue>>("cue");
        QTest::addColumn<QString>("mark");

        const auto ok = EditableFocus::editable;
        // The order is part of the expectation: the accepted text goes onto the queued item first,
        // and the item is removed last.
        const QStringList acceptAndRemove { "recordAccepted", "remove" };
        const std::optional<IndicatorState> done = IndicatorState::simple(IndicatorState::Kind::done);
        // Text and raw words are equal, and no clean-up is requested where this answer is used, so
        // the missing proof doesn't matter.
        const TranscriptionResponse hello = plainAnswer(QStringLiteral("hello there"), QStringLiteral("hello there"));

        QTest::newRow("accepted text: stored, pasted, removed")
            << false << qint64(5000) << 40000 << hello << true << true << true << ok << acceptAndRemove
            << QList<Failure> {} << QStringList { "hello there" } << done << std::optional<Cue>() << "remove_pending";
        // The calls end at `recordAccepted`. If the queue can't hold the accepted text, the road
        // stops before the paste and before the removal, and the item stays for a retry.
        QTest::newRow("accepted text the queue cannot hold: nothing pasted")
            << false << qint64(5000) << 40000 << hello << false << true << true << ok
            << QStringList { "recordAccepted" } << QList<Failure> {} << QStringList {}
            << std::optional(IndicatorState::error(QStringLiteral("Couldn't save the completed result safely")))
            << std::optional(Cue::error) << "accepted_result_persistence_error";
        // A failed removal comes after the delivery, so the user still sees success. The failure
        // is written on the item, which is still in the queue, and the mark stays the one for the
        // removal step.
        QTest::newRow("delivered, removal fails: recorded, still removed mark")
            << false << qint64(5000) << 40000 << hello << true << false << true << ok
            << QStringList { "recordAccepted", "remove", "recordFailure" }
            << QList<Failure> { { savedID, "Delivery succeeded, but retained audio could not be removed" } }
            << QStringList { "hello there" } << done << std::optional<Cue>() << "remove_pending";
        // `remove` is missing from the calls: without a History row the queued item is the saved
        // copy, so it stays and gets the reason. The paste goes ahead all the same, and the panel
        // shows the History error.
        QTest::newRow("history not written, pasted")
            << false << qint64(5000) << 40000 << hello << true << true << false << ok
            << QStringList { "recordAccepted", "recordFailure" }
            << QList<Failure> { { savedID, "Complete text was produced, but private history could not be saved" } }
            << QStringList { "hello there" }
            << std::optional(IndicatorState::error(QStringLiteral("Result couldn't be saved to history")))
            << std::optional(Cue::error) << "history_persistence_error";
        // With no field to paste into and no History row, the panel is where the user can still
        // get the text, so it shows the result in place of the error message. The error cue still
        // sounds.
        QTest::newRow("history not written, not pasted: the text stays on the panel")
            << false << qint64(5000) << 40000 << hello << true << true << false << EditableFocus::notEditable
            << QStringList { "recordAccepted", "recordFailure" }
            << QList<Failure> { { savedID, "Complete text was produced, but private history could not be saved" } }
            << QStringList {} << std::optional(IndicatorState::result(QStringLiteral("hello there"), false))
            << std::optional(Cue::error) << "history_persistence_error";
        // 800 ms and 20000 bytes lie below both limits for a spoken capture, 1000 ms and 32000
        // bytes. With the proof of no speech the empty result is accepted like a text, then the
        // item goes.
        QTest::newRow("verified no speech, short capture: accepted empty")
            << false << qint64(800) << 20000 << verifiedNoSpeech() << true << true << true << ok << acceptAndRemove
            << QList<Failure> {} << QStringList {} << std::optional(notice("No transcription received"))
            << std::optional(Cue::cancelled) << "empty_result";
        // The same 20000 bytes, but 1000 ms reaches the duration limit, and one limit is enough.
        // Speech was plausible, so the empty answer is not recorded as accepted; the item is
        // removed because History takes over the capture.
        QTest::newRow("verified no speech, spoken length: kept in History")
            << false << qint64(1000) << 20000 << verifiedNoSpeech() << true << true << true << ok
            << QStringList { "remove" } << QList<Failure> {} << QStringList {}
            << std::optional(notice("No transcription received")) << std::optional(Cue::cancelled)
            << "empty_spoken_saved";
        // One below each limit, 999 ms and 31999 bytes, so the capture counts as short. Without
        // proof the empty answer still isn't accepted as a result, and the capture is kept in
        // History under a mark of its own.
        QTest::newRow("unverified nothing, short capture")
            << false << qint64(999) << 31999 << plainAnswer({}, {}) << true << true << true << ok
            << QStringList { "remove" } << QList<Failure> {} << QStringList {}
            << std::optional(notice("No transcription received")) << std::optional(Cue::cancelled)
            << "empty_unverified_saved";
        // The reworded text arrives without proof and is dropped in favour of the raw words.
        // Nothing is recorded as accepted and the item stays queued with the reason, so the
        // clean-up can be tried again.
        QTest::newRow("clean-up unverified, raw words: raw pasted with the offer")
            << true << qint64(5000) << 40000
            << plainAnswer(QStringLiteral("Hello there."), QStringLiteral("hello there")) << true << true << true << ok
            << QStringList { "recordFailure" } << QList<Failure> { { savedID, "AI reframe failed validation" } }
            << QStringList { "hello there" }
            << std::optional(IndicatorState::simple(IndicatorState::Kind::cleanupFailed)) << std::optional<Cue>()
            << "ai_reframe_failed";
        // The unproven "x" is not used, and the two spaces of raw text count as no words. That
        // leaves the capture with nothing to paste, and at 5000 ms it takes the road of a spoken
        // capture with an empty answer.
        QTest::newRow("clean-up unverified, blank raw: no usable speech")
            << true << qint64(5000) << 40000 << plainAnswer(QStringLiteral("x"), QStringLiteral("  ")) << true << true
            << true << ok << QStringList { "remove" } << QList<Failure> {} << QStringList {}
            << std::optional(notice("No transcription received")) << std::optional(Cue::cancelled)
            << "empty_spoken_saved";
    }
    void batchAnswer()
    {
        QFETCH(bool, cleanupRequested);
        QFETCH(qint64, durationMs);
        QFETCH(int, audioBytes);
        QFETCH(TranscriptionResponse, response);
        QFETCH(bool, pendingStores);
        QFETCH(bool, pendingRemoves);
        QFETCH(bool, historyWrites);
        QFETCH(EditableFocus, focus);
        QFETCH(QStringList, pendingCalls);
        QFETCH(QList<Failure>, failures);
        QFETCH(QStringList, pasted);
        QFETCH(std::optional<IndicatorState>, finalState);
        QFETCH(std::optional<Cue>, cue);
        QFETCH(QString, mark);

        Harness h;
        h.transcription.answer = response;
        h.pending.acceptsResult = pendingStores;
        h.pending.removes = pendingRemoves;
        h.history.accepts = historyWrites;
        h.paste.focus = focus;
        // The row's length goes into the request alone; the run keeps its 5000 ms and 40000 bytes.
        // The different outcomes for 800 ms and 1000 ms thus come from the request's figures.
        QCoro::waitFor(h.batchRun()->runSingleShotTranscribe(requestOf(cleanupRequested, durationMs, audioBytes)));

        QCOMPARE(h.transcription.requests.size(), size_t(1));
        QCOMPARE(h.pending.calls, pendingCalls);
        QCOMPARE(h.pending.failures, failures);
        QCOMPARE(h.paste.pasted, pasted);
        // Both sides are optional, so a row can also expect that nothing was shown. The cue below
        // works the same way: the successful pastes expect none.
        QCOMPARE(h.lastShown(), finalState);
        QCOMPARE(h.lastCue(), cue);
        QCOMPARE(h.summaries.size(), 1);
        // The summary is matched by a part of it, so further marks in the same line don't disturb
        // the check.
        QVERIFY2(h.summaries.first().contains(mark), qPrintable(h.summaries.first()));
        // Passes with no rows as well, as when the queue refused the accepted text. Where a row
        // was written it must carry the queued item's id, or a retry would not find the text
        // already filed for it.
        for (const auto& added : h.history.added)
            QCOMPARE(added.id, std::optional(savedID));
    }

    // Nothing is pasted before the accepted text is on the queued item, and the item
    // goes only after the history holds the result.
    void acceptedTextIsStoredBeforeThePaste()
    {
        Harness h;
        h.transcription.answer = plainAnswer(QStringLiteral("hello there"), QStringLiteral("hello there"));
        QStringList order;
        h.pending.acceptsResult = true;
        QCoro::waitFor(h.batchRun()->runSingleShotTranscribe(requestOf(false)));
        QCOMPARE(h.pending.accepted.size(), size_t(1));
        // This is the text a later retry files without asking for a new transcription, so it has
        // to be the delivered wording.
        QCOMPARE(h.pending.accepted.front().text, QStringLiteral("hello there"));
        QCOMPARE(h.pending.accepted.front().aiProcessed, false);
        QCOMPARE(h.history.added.size(), size_t(1));
        // The row gets the complete recording, not just the text: 40000 bytes, as the run holds
        // them. The audio must be there before the queued copy may go.
        QCOMPARE(h.history.added.front().audio, std::optional(QByteArray(40000, 'a')));
    }

    // A request already under way is awaited: one request for the capture.
    void inFlightRequestIsTheOnlyOne()
    {
        Harness h;
        h.transcription.answer = plainAnswer(QStringLiteral("hello there"), QStringLiteral("hello there"));
        // Started before the run exists, so this is the request counted below. A run that sent its
        // own in spite of the one handed over would bring the count to 2. The task is moved in,
        // and the test doesn't use it again.
        std::optional<CaptureRun::TranscriptionTask> inFlight(
            h.transcription.transcribe(requestOf(false), HttpCancellation {}));
        QCoro::waitFor(h.batchRun()->runSingleShotTranscribe(requestOf(false), std::move(inFlight)));
        QCOMPARE(h.transcription.requests.size(), size_t(1));
        QCOMPARE(h.paste.pasted, QStringList { QStringLiteral("hello there") });
    }

    // The account errors keep the item queued with the reason and show the account's
    // prompt; the usage limit among them, where the recovery would have taken it in.
    void accountErrors_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<IndicatorState::Kind>("shown");
        QTest::newRow("not signed in") << TranscriptionError::notAuthenticated()
                                       << IndicatorState::Kind::signInRequired;
        QTest::newRow("session expired") << TranscriptionError::unauthorized() << IndicatorState::Kind::signInRequired;
        QTest::newRow("usage limit") << TranscriptionError::usageLimitReached()
                                     << IndicatorState::Kind::usageLimitReached;
    }
    void accountErrors()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(IndicatorState::Kind, shown);
        Harness h;
        // The failure is the scripted answer, so the error reaches the recovery through the whole
        // batch road and not by a direct call.
        h.transcription.answer = tl::unexpected(error);
        // A fallback text and a clean-up request are both present on purpose. An ordinary failure
        // would file that text in History; an account error must leave it unused, as the empty
        // History and paste lists show.
        QCoro::waitFor(h.batchRun(QStringLiteral("on-device words"))->runSingleShotTranscribe(requestOf(true)));
        // The item carries the error's own description and is not removed, so the capture can be
        // retried once the account is in order.
        QCOMPARE(h.pending.failures, (QList<Failure> { { savedID, error.description() } }));
        QCOMPARE(h.pending.removed, QList<QUuid> {});
        QVERIFY(h.history.added.empty());
        QVERIFY(h.paste.pasted.isEmpty());
        QCOMPARE(h.lastShown()->kind(), shown);
        QCOMPARE(h.lastCue(), std::optional(Cue::error));
        QVERIFY(h.summaries.first().contains(QStringLiteral("network_error")));
    }

    // After a failed request with clean-up asked for: the item stays queued, the text
    // goes to History unprocessed, and the failure decides what is offered.
    void recoveryWithCleanup_data()
    {
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<std::optional<QString>>("fallback");
        QTest::addColumn<EditableFocus>("focus");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<IndicatorState::Kind>("shown");
        QTest::addColumn<std::optional<Cue>>("cue");
        // Padded on both sides, so that the rows also show the trimming: "  raw words " is filed
        // and pasted as "raw words".
        const std::optional<QString> words = QStringLiteral("  raw words ");
        // The transcript was good and just the rewording failed, so the raw words are pasted at
        // once and the clean-up is offered again. No error cue sounds.
        QTest::newRow("reframe failed: raw paste and offer")
            << TranscriptionError::cleanupFailed(QStringLiteral("x")) << words << EditableFocus::editable
            << QStringList { "raw words" } << true << IndicatorState::Kind::cleanupFailed << std::optional<Cue>();
        // The offer stands even though nothing was pasted; the panel shows the text in place of
        // the failed clean-up prompt.
        QTest::newRow("reframe failed, no field: the raw text stays on the panel")
            << TranscriptionError::cleanupFailed(QStringLiteral("x")) << words << EditableFocus::notEditable
            << QStringList {} << true << IndicatorState::Kind::result << std::optional<Cue>();
        // The same words as in the rows above, but the request itself failed. They are filed in
        // History and not pasted, and no offer is made, because the queued recording can still
        // give a full result.
        QTest::newRow("network with text: kept, not pasted")
            << TranscriptionError::network(QStringLiteral("down")) << words << EditableFocus::editable << QStringList {}
            << false << IndicatorState::Kind::error << std::optional(Cue::error);
        QTest::newRow("network, no text: its own message")
            << TranscriptionError::network(QStringLiteral("down")) << std::optional<QString>()
            << EditableFocus::editable << QStringList {} << false << IndicatorState::Kind::error
            << std::optional(Cue::error);
        // Without any text a provider failure ends as a quiet notice with the cancelled cue,
        // unlike the network failure above, which is shown as an error.
        QTest::newRow("provider failure, no text")
            << TranscriptionError::providerFailure(QStringLiteral("x")) << std::optional<QString>()
            << EditableFocus::editable << QStringList {} << false << IndicatorState::Kind::notice
            << std::optional(Cue::cancelled);
    }
    void recoveryWithCleanup()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(std::optional<QString>, fallback);
        QFETCH(EditableFocus, focus);
        QFETCH(QStringList, pasted);
        QFETCH(bool, offer);
        QFETCH(IndicatorState::Kind, shown);
        QFETCH(std::optional<Cue>, cue);
        Harness h;
        h.paste.focus = focus;
        // Calls the recovery itself, with no transcription request before it. `failedBatch`
        // changes `h.run` while the stopwatch of the same run is being passed, but it doesn't
        // touch the stopwatch, so the order of the arguments makes no difference.
        QCoro::waitFor(h.pipeline->recovery().recoverFromFailedTranscribe(
            h.failedBatch(fallback), h.run.stopwatch, error, requestOf(true)));
        QCOMPARE(h.pending.failures, (QList<Failure> { { savedID, error.description() } }));
        QCOMPARE(h.history.added.size(), size_t(1));
        QCOMPARE(h.history.added.front().id, std::optional(savedID));
        // A row is written even when there is no text, and then its text is empty. The capture
        // thus shows up in History while its recording waits in the queue.
        QCOMPARE(h.history.added.front().text, fallback ? fallback->trimmed() : QString());
        QCOMPARE(h.history.added.front().aiProcessed, false);
        QCOMPARE(h.paste.pasted, pasted);
        QCOMPARE(bool(h.pipeline->failedCleanupOffer()), offer);
        QCOMPARE(h.lastShown()->kind(), shown);
        QCOMPARE(h.lastCue(), cue);
        QVERIFY(h.summaries.first().contains(QStringLiteral("network_error")));
        // A quality report is optional here, but the first one, if there is any, must not claim
        // that the rewording was missing: the request failed before that could be judged.
        QVERIFY(h.quality.reports.empty() || h.quality.reports.front().reason != QStringLiteral("no_ai_reframe"));
    }

    // Without clean-up a fallback text is delivered as it is, and the item goes once the
    // History row is written.
    void recoveryWithoutCleanupDeliversTheFallback()
    {
        Harness h;
        // The same network error as in the test above, with `requestOf(false)` as the difference.
        // As no clean-up is owed, the fallback is already the final text: it is trimmed, pasted
        // and filed, and nothing is left to retry.
        QCoro::waitFor(
            h.pipeline->recovery().recoverFromFailedTranscribe(h.failedBatch(QStringLiteral(" on-device words ")),
                h.run.stopwatch, TranscriptionError::network(QStringLiteral("down")), requestOf(false)));
        QCOMPARE(h.paste.pasted, QStringList { QStringLiteral("on-device words") });
        QCOMPARE(h.history.added.front().aiProcessed, false);
        QCOMPARE(h.pending.removed, QList<QUuid> { savedID });
        QVERIFY(h.pending.failures.isEmpty());
    }

    // An empty History row stands in for the queued recording only when it holds it.
    void untranscribedCapture_data()
    {
        // `historyWrites` and `keepsRecordings` are separate because a row can be written without
        // its audio. The result is true, and the item removed, just in the row where both hold.
        QTest::addColumn<bool>("historyWrites");
        QTest::addColumn<bool>("keepsRecordings");
        QTest::addColumn<bool>("emptyTranscript");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<QUuid>>("removed");
        QTest::addColumn<QList<Failure>>("failures");
        QTest::addColumn<std::optional<IndicatorState>>("shown");
        const QList<Failure> noUsable { { savedID, "No usable transcription was returned" } };
        QTest::newRow("row with the recording: the item goes")
            << true << true << false << true << QList<QUuid> { savedID } << QList<Failure> {}
            << std::optional(notice("Saved to History"));
        // The History row is written here, but it has no recording. Removing the item would lose
        // the audio, so the item stays with the reason and the user is told of the retry.
        QTest::newRow("recordings not kept: the item stays") << true << false << false << false << QList<QUuid> {}
                                                             << noUsable << std::optional(notice("Saved for retry"));
        // Nothing was saved and the transcript isn't known to be empty, so the recovery shows
        // nothing itself. With an empty transcript, as in the next row, it does show a notice.
        QTest::newRow("history fails, not empty: nothing shown")
            << false << true << false << false << QList<QUuid> {} << noUsable << std::optional<IndicatorState>();
        QTest::newRow("history fails, empty transcript")
            << false << true << true << false << QList<QUuid> {} << noUsable
            << std::optional(notice("No transcription received"));
    }
    void untranscribedCapture()
    {
        QFETCH(bool, historyWrites);
        QFETCH(bool, keepsRecordings);
        QFETCH(bool, emptyTranscript);
        QFETCH(bool, result);
        QFETCH(QList<QUuid>, removed);
        QFETCH(QList<Failure>, failures);
        QFETCH(std::optional<IndicatorState>, shown);
        Harness h;
        h.history.accepts = historyWrites;
        h.history.keepsRecordings = keepsRecordings;
        const bool stored = QCoro::waitFor(h.pipeline->recovery().persistUntranscribedCapture(
            h.run.record, { .id = savedID, .source = editor, .emptyTranscript = emptyTranscript }));
        QCOMPARE(stored, result);
        QCOMPARE(h.pending.removed, removed);
        QCOMPARE(h.pending.failures, failures);
        QCOMPARE(h.lastShown(), shown);
    }

    // A spoken-length capture stored empty is reported; a shorter one is not.
    void emptyTranscriptReport_data()
    {
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("reported");
        // Below both limits, so no report. Each of the next two rows reaches one limit and stays
        // below the other or leaves it unknown.
        QTest::newRow("800 ms, 20000 bytes") << qint64(800) << 20000 << false;
        QTest::newRow("1000 ms") << qint64(1000) << 20000 << true;
        QTest::newRow("32000 bytes") << qint64(0) << 32000 << true;
    }
    void emptyTranscriptReport()
    {
        QFETCH(qint64, durationMs);
        QFETCH(int, bytes);
        QFETCH(bool, reported);
        Harness h;
        // A duration of 0 in the table means unknown and becomes an empty optional. In the last
        // row the 32000 bytes alone then make the capture count as spoken. The whole run is
        // replaced, so this must come before its record is passed on.
        h.run = Harness::queuedRun(durationMs ? std::optional(durationMs) : std::nullopt, bytes);
        QVERIFY(QCoro::waitFor(h.pipeline->recovery().persistUntranscribedCapture(
            h.run.record, { .id = savedID, .source = editor, .emptyTranscript = true })));
        QCOMPARE(!h.quality.reports.empty(), reported);
        // Sounds for short and spoken captures alike; just the quality report depends on the
        // length.
        QCOMPARE(h.lastCue(), std::optional(Cue::cancelled));
    }

    void recoverableSpeechText_data()
    {
        QTest::addColumn<bool>("cleanupRequested");
        QTest::addColumn<TranscriptionResponse>("response");
        QTest::addColumn<std::optional<QString>>("fallback");
        QTest::addColumn<QString>("expected");
        // The answer's text is empty, so the raw words are used, and the filler word goes: "um
        // hello" gives "hello".
        QTest::newRow("no clean-up: raw without its filler word")
            << false << plainAnswer({}, QStringLiteral("um hello")) << std::optional<QString>() << "hello";
        // A text of one space and an empty raw count as no answer. The fallback takes their place,
        // trimmed to "said it".
        QTest::newRow("no clean-up: blank answer gives the fallback")
            << false << plainAnswer(QStringLiteral(" "), {}) << std::optional<QString>(QStringLiteral("  said it "))
            << "said it";
        // With clean-up requested, a usable text has to be verified, and the clean-up refuses.
        // Neither the raw "hello" nor the fallback is let through, although both are there; the
        // empty result leaves the recording as the source for a retry.
        QTest::newRow("clean-up: the rejected recovery gives nothing")
            << true << plainAnswer(QStringLiteral("Hello."), QStringLiteral("hello"))
            << std::optional<QString>(QStringLiteral("fallback")) << "";
    }
    void recoverableSpeechText()
    {
        QFETCH(bool, cleanupRequested);
        QFETCH(TranscriptionResponse, response);
        QFETCH(std::optional<QString>, fallback);
        QFETCH(QString, expected);
        Harness h;
        h.cleanup.answer = tl::unexpected(CleanupError::incompleteOutput());
        // Created before the call, so that the line logged during it is caught.
        LogCapture log(QStringLiteral("pipeline"));
        TranscriptionRequest request = requestOf(cleanupRequested);
        // The filler words come from the request here, as no run and no policy take part in this
        // call.
        request.fillerWordsEnabled = true;
        request.fillerWords = QStringList { QStringLiteral("um") };
        QCOMPARE(QCoro::waitFor(TranscriptionAnswerText::recoverableSpeechText(
                     { response, request, fallback }, h.cleanup, Logger(LogCategory::pipeline))),
            expected);
        if (cleanupRequested)
            QVERIFY(log.lines().contains(QStringLiteral(
                "Text-only cloud recovery did not verify; keeping the complete recording for recovery")));
    }

    // An on-device text: prepared, then delivered as it is or through one verified clean-up.
    void onDeviceFinal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cleanupRequested");
        QTest::addColumn<bool>("cleanupVerifies");
        // Delivered means that the road has settled the capture, not that something was pasted: a
        // blank text and one of filler words alone both count as delivered.
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<int>("cleanupCalls");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<int>("summaries");
        QTest::newRow("blank") << "   " << true << true << true << 0 << QStringList {} << "empty_on_device" << 1;
        // The text is checked again after the filler words are removed. " um um " leaves nothing,
        // so no clean-up request is spent on it, and its mark tells it apart from a blank text.
        QTest::newRow("only filler words")
            << " um um " << true << true << true << 0 << QStringList {} << "filler_only_on_device" << 1;
        QTest::newRow("no clean-up: filler removed, pasted")
            << "um hello there" << false << false << true << 0 << QStringList { "hello there" } << "paste" << 1;
        QTest::newRow("clean-up verified")
            << "um hello there" << true << true << true << 1 << QStringList { "Hello there." } << "paste_cleaned" << 1;
        // Nothing is pasted and no summary is written, because the run isn't over: the caller gets
        // the text back and decides how to go on.
        QTest::newRow("clean-up not verified: handed back")
            << "hello there" << true << false << false << 1 << QStringList {} << "cleanup_error" << 0;
    }
    void onDeviceFinal()
    {
        QFETCH(QString, text);
        QFETCH(bool, cleanupRequested);
        QFETCH(bool, cleanupVerifies);
        QFETCH(bool, delivered);
        QFETCH(int, cleanupCalls);
        QFETCH(QStringList, pasted);
        QFETCH(QString, mark);
        QFETCH(int, summaries);
        Harness h;
        h.cleanup.answer = cleanupVerifies ? tl::expected<CleanupResponse, CleanupError>(verifiedCleanup())
                                           : tl::expected<CleanupResponse, CleanupError>(unverifiedCleanup());
        h.run.record.engine = QStringLiteral("some-engine");
        h.run.record.bundleID = editor;
        // The policy must be on the run before `carried` makes the pipeline's run from it; it
        // brings both the clean-up choice and the filler word.
        h.run.policy = policy(cleanupRequested);
        const std::shared_ptr<CaptureRun> run = h.carried();
        // Belongs to the run, which `run` keeps alive for the checks below. The marks are read
        // here and not from the written summaries, since the text handed back leaves no summary.
        const PipelineStopwatch& sw = run->state().stopwatch;
        const auto result = QCoro::waitFor(run->deliverOnDevice(text));
        QCOMPARE(result.isDelivered(), delivered);
        QCOMPARE(int(h.cleanup.requests.size()), cleanupCalls);
        QCOMPARE(h.paste.pasted, pasted);
        QCOMPARE(h.summaries.size(), summaries);
        QVERIFY2(sw.summary().contains(mark), qPrintable(sw.summary()));
        if (cleanupCalls) {
            // An engine the backend does not know and an empty vocabulary are left out.
            QCOMPARE(h.cleanup.requests.front().engine(), std::optional<QString>());
            QCOMPARE(h.cleanup.requests.front().vocabulary(), std::optional<QStringList>());
            QCOMPARE(h.cleanup.requests.front().clientRecordingId(), std::optional(savedID));
        }
        // Of the rows that paste, one went through clean-up and one did not, and the flag in
        // History must say which.
        if (!pasted.isEmpty())
            QCOMPARE(h.history.added.front().aiProcessed, cleanupRequested);
    }

    // A provider's final, with a queued copy of its recording or none.
    void providerFinal_data()
    {
        QTest::addColumn<bool>("verifiedAI");
        QTest::addColumn<bool>("cleanupVerifies");
        QTest::addColumn<bool>("historyWrites");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<int>("cleanupCalls");
        QTest::addColumn<QStringList>("pendingCalls");
        QTest::addColumn<QList<Failure>>("failures");
        QTest::addColumn<QStringList>("pasted");
        // The id the fake gives to a capture it saves itself, read from a spare instance. It shows
        // that the failure below was recorded on the new item.
        const QUuid newID = FakePendingQueue().savedAs;
        // The provider's wording is already proven, so no clean-up request is made, and the queued
        // copy goes once History has the text.
        QTest::newRow("verified final: delivered, queued copy removed")
            << true << false << true << true << 0 << QStringList { "remove" } << QList<Failure> {}
            << QStringList { "hello there" };
        // The paste doesn't wait for History. Without the row, though, the queued copy is kept,
        // with the reason on it.
        QTest::newRow("verified final, History fails: the queued copy stays")
            << true << false << false << true << 0 << QStringList { "recordFailure" }
            << QList<Failure> { { savedID, "Complete text was produced, but private history could not be saved" } }
            << QStringList { "hello there" };
        // The first clean-up verifies, so it is the single request, and its wording is pasted in
        // place of the provider's.
        QTest::newRow("unverified final, clean-up verifies")
            << false << true << true << true << 1 << QStringList { "remove" } << QList<Failure> {}
            << QStringList { "Hello there." };
        // The capture has no queued copy at first. After two clean-up attempts without proof it is
        // saved, then the failure is put on the new item, so the recording can be retried while
        // the raw words are already pasted.
        QTest::newRow("unverified final, both clean-ups fail: saved and pasted raw")
            << false << false << true << false << 2 << QStringList { "save", "recordFailure" }
            << QList<Failure> { { newID, "AI reframe failed validation" } } << QStringList { "hello there" };
    }
    void providerFinal()
    {
        QFETCH(bool, verifiedAI);
        QFETCH(bool, cleanupVerifies);
        QFETCH(bool, historyWrites);
        QFETCH(bool, queued);
        QFETCH(int, cleanupCalls);
        QFETCH(QStringList, pendingCalls);
        QFETCH(QList<Failure>, failures);
        QFETCH(QStringList, pasted);
        Harness h;
        h.history.accepts = historyWrites;
        h.cleanup.answer = cleanupVerifies
            ? tl::expected<CleanupResponse, CleanupError>(verifiedCleanup(QStringLiteral("Hello there.")))
            : tl::expected<CleanupResponse, CleanupError>(unverifiedCleanup());
        DictationCapture capture = DictationCapture::completedBatch(QByteArray(40000, 'a'), 5000, policy(true));
        h.run.takeCapture(capture);
        h.run.record.bundleID = editor;
        // An empty id means that the capture is not in the queue yet, so a road that wants to keep
        // it has to save it first.
        h.run.pendingID = queued ? std::optional(savedID) : std::nullopt;
        QCoro::waitFor(h.carried()->deliverCompleteProviderFinal(QStringLiteral("hello there"), verifiedAI));
        QCOMPARE(int(h.cleanup.requests.size()), cleanupCalls);
        QCOMPARE(h.pending.calls, pendingCalls);
        QCOMPARE(h.pending.failures, failures);
        QCOMPARE(h.paste.pasted, pasted);
        if (queued)
            QCOMPARE(h.history.added.front().id, std::optional(savedID));
        // One summary per capture, even when two clean-up attempts were made for it.
        QCOMPARE(h.summaries.size(), 1);
    }

    // An on-device text with no audio left: pasted raw, or kept when the account refused.
    void onDeviceWithoutAudio_data()
    {
        QTest::addColumn<CleanupError>("error");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<IndicatorState::Kind>("shown");
        QTest::addColumn<QString>("mark");
        // No recording is left to retry from, so after an ordinary failure the raw words are
        // pasted at once and the panel shows that the clean-up failed.
        QTest::newRow("network: raw paste")
            << CleanupError::network(QStringLiteral("down")) << QStringList { "hello there" }
            << IndicatorState::Kind::cleanupFailed << "raw_paste_no_audio";
        // An account refusal is something the user can put right, so the text is filed and not
        // pasted, and the prompt for the account is shown.
        QTest::newRow("session expired: kept, sign in") << CleanupError::unauthorized() << QStringList {}
                                                        << IndicatorState::Kind::signInRequired << "account_refused";
        QTest::newRow("usage limit: kept, its prompt") << CleanupError::usageLimitReached() << QStringList {}
                                                       << IndicatorState::Kind::usageLimitReached << "account_refused";
    }
    void onDeviceWithoutAudio()
    {
        QFETCH(CleanupError, error);
        QFETCH(QStringList, pasted);
        QFETCH(IndicatorState::Kind, shown);
        QFETCH(QString, mark);
        Harness h;
        h.run.record.bundleID = editor;
        // The error of the failed clean-up is passed in, so no clean-up answer is scripted here.
        // The padding around the text must be gone from both the paste and the History row.
        QCoro::waitFor(h.carried()->keepOnDeviceTranscriptWithoutAudio(QStringLiteral(" hello there "), error));
        QCOMPARE(h.paste.pasted, pasted);
        QCOMPARE(h.history.added.size(), size_t(1));
        QCOMPARE(h.history.added.front().text, QStringLiteral("hello there"));
        QCOMPARE(h.history.added.front().aiProcessed, false);
        QCOMPARE(h.lastShown()->kind(), shown);
        QVERIFY(h.summaries.first().contains(mark));
    }

    // A returned capture goes to the road its texts and audio call for.
    void route_data()
    {
        QTest::addColumn<DictationCapture>("capture");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QStringList>("pendingCalls");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mark");
        // The length of 16 is given because the header contains zero bytes; without it the array
        // would end at the first of them. With the 4000 bytes added the capture is well above the
        // lower limit for sending.
        const QByteArray wav = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(4000, 'a');
        DictationCapture batch = DictationCapture::completedBatch(wav, 5000, policy(false));
        batch.audioFormat = TranscriptionAudioFormat::m4a; // the bytes say otherwise
        // The captures below are copies that differ in a few fields, so what changes the road is
        // visible in the lines that follow each copy.
        DictationCapture live = batch;
        live.liveText = QStringLiteral("hello there");
        live.aiProcessed = true;
        live.processingPolicy = policy(true);
        // Clean-up is requested but not proven. This one flag sends the capture from the live road
        // to the batch road.
        DictationCapture unverifiedLive = live;
        unverifiedLive.aiProcessed = false;
        DictationCapture provider = live;
        // Still carries the proven live text, so the row shows that this flag is looked at before
        // the live road is chosen.
        provider.providerFinalTranscript = true;
        DictationCapture onDevice = batch;
        onDevice.onDeviceText = QStringLiteral("hello there");
        DictationCapture silent = batch;
        silent.audio.reset();
        silent.recording.reset();
        // One byte below the limit and exactly on it: 199 bytes are not sent, 200 are. The stated
        // 5000 ms don't help a recording that has no audio to speak of.
        DictationCapture shortAudio = DictationCapture::completedBatch(QByteArray(199, 'a'), 5000, policy(false));
        DictationCapture justLongEnough = DictationCapture::completedBatch(QByteArray(200, 'a'), 5000, policy(false));

        QTest::newRow("verified live final") << live << 0 << QStringList {} << QStringList { "hello there" } << "live"
                                             << "paste_final";
        // The live text is not pasted. The capture is saved before the request goes out, so when
        // the scripted request fails there is an item to put the failure on.
        QTest::newRow("live final without proof: batch, queued first")
            << unverifiedLive << 1 << QStringList { "save", "recordFailure" } << QStringList {} << "batch"
            << "request_build";
        QTest::newRow("provider final") << provider << 0 << QStringList {} << QStringList { "hello there" }
                                        << "provider_final"
                                        << "paste_final";
        // The recording is there too, but the text on hand comes first and no transcription
        // request is made.
        QTest::newRow("on-device text") << onDevice << 0 << QStringList {} << QStringList { "hello there" }
                                        << "on_device"
                                        << "transcript_prep";
        QTest::newRow("no audio") << silent << 0 << QStringList {} << QStringList {} << "batch"
                                  << "empty_capture";
        QTest::newRow("199 bytes") << shortAudio << 0 << QStringList {} << QStringList {} << "batch"
                                   << "short_audio";
        // The request fails as in the unproven live row, but no clean-up is requested here. The
        // capture is filed in History with its recording, so the item is removed where that row
        // keeps it.
        QTest::newRow("200 bytes") << justLongEnough << 1 << QStringList { "save", "remove" } << QStringList {}
                                   << "batch"
                                   << "save_pending";
    }
    void route()
    {
        QFETCH(DictationCapture, capture);
        QFETCH(int, requests);
        QFETCH(QStringList, pendingCalls);
        QFETCH(QStringList, pasted);
        QFETCH(QString, path);
        QFETCH(QString, mark);
        Harness h;
        // Set for all rows, though it matters just to those that send a request. Both of them then
        // end without a text to paste.
        h.transcription.answer = tl::unexpected(TranscriptionError::providerFailure(QStringLiteral("x")));
        h.recorder.captures.push_back(capture);
        // The first call starts the recording and the second stops it, which hands out the capture
        // pushed above. The capture has to be in the recorder before that.
        QCoro::waitFor(h.pipeline->toggleRecord());
        QCOMPARE(h.pipeline->state(), RecordingPipeline::PipelineState::recording);
        QCoro::waitFor(h.pipeline->toggleRecord());
        // The delivery may go on after the second call returns, so the events are run until the
        // pipeline is idle. The checks below need the finished run.
        QTRY_COMPARE(h.pipeline->state(), RecordingPipeline::PipelineState::idle);
        QCOMPARE(int(h.transcription.requests.size()), requests);
        // Compares the leading calls, as many as the row lists; what follows them is left open.
        QCOMPARE(h.pending.calls.mid(0, pendingCalls.size()), pendingCalls);
        QCOMPARE(h.paste.pasted, pasted);
        QCOMPARE(h.summaries.size(), 1);
        QVERIFY2(h.summaries.first().contains(QStringLiteral("path=") + path), qPrintable(h.summaries.first()));
        QVERIFY2(h.summaries.first().contains(mark), qPrintable(h.summaries.first()));
        if (mark == QStringLiteral("short_audio")) // points to the desktop's sound settings
            QCOMPARE(h.lastShown(),
                IndicatorState::error(QStringLiteral("Microphone returned no audio. Check Settings → Sound.")));
        if (requests) {
            // Sent in the format the bytes are in, and as one request.
            const bool wav = h.transcription.requests.front().audio.startsWith("RIFF");
            // The capture made from a WAV was labelled M4A, so its header has to win over the
            // label. The 200 plain bytes have no header, and there the label stands.
            QCOMPARE(h.transcription.requests.front().audioFormat,
                wav ? TranscriptionAudioFormat::wav : capture.audioFormat);
        }
    }

    // A queued capture whose History text is its live draft is marked so.
    void draftInHistoryIsMarked_data()
    {
        // A live draft is passed in for all the rows; what varies is whether an on-device text is
        // there to take its place.
        QTest::addColumn<bool>("cleanupRequested");
        QTest::addColumn<std::optional<QString>>("fallback");
        QTest::addColumn<QList<QUuid>>("drafts");
        QTest::newRow("draft, no clean-up") << false << std::optional<QString>() << QList<QUuid> { savedID };
        QTest::newRow("draft, clean-up") << true << std::optional<QString>() << QList<QUuid> { savedID };
        // The on-device text is what History gets, so the row holds no draft, and the item must
        // not be marked as if it did.
        QTest::newRow("on-device text, clean-up")
            << true << std::optional<QString>(QStringLiteral("on-device words")) << QList<QUuid> {};
    }
    void draftInHistoryIsMarked()
    {
        QFETCH(bool, cleanupRequested);
        QFETCH(std::optional<QString>, fallback);
        QFETCH(QList<QUuid>, drafts);
        Harness h;
        QCoro::waitFor(
            h.pipeline->recovery().recoverFromFailedTranscribe(h.failedBatch(fallback, QStringLiteral("live draft")),
                h.run.stopwatch, TranscriptionError::network(QStringLiteral("down")), requestOf(cleanupRequested)));
        // A marked item is transcribed anew at a retry and the draft in History is replaced.
        // Without the mark the retry would take the unfinished words for a saved transcript and
        // just clean them up.
        QCOMPARE(h.pending.drafts, drafts);
        QCOMPARE(h.history.added.front().text, fallback ? *fallback : QStringLiteral("live draft"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineRecovery)

} // namespace PipelineRecoveryTests

#include "tst_PipelineRecovery.moc"
