/*
 * Checks the run that goes through queued recordings and tries again to deliver them. Per item,
 * the table rows show this path: a text already accepted is settled without any service; otherwise
 * the audio must exist; then a raw History text that is not a draft is cleaned up; failing that,
 * the audio is transcribed. The run ends in one summary on the indicator, chosen from what
 * happened to its items. Rows are built by cases(), queued by queueItem, and compared by
 * oneItemsOutcome with what the indicator, sounds, History, paste and queue recorded.
 */
#include "Utilities/FireAndForget.h"

#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace PipelinePendingRetryTests {

using namespace quorvik;
using namespace quorvik::test;

using State = RecordingPipeline::PipelineState;
using Cue = SoundFeedback::Cue;
using Kind = IndicatorState::Kind;

// The cases below name only what differs from the defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

const QString raw = QStringLiteral("so i went to the store");
const QString cleanedText = QStringLiteral("So I went to the store.");
// Adds up to 40,012 bytes, above the 32 kB under which a capture counts as short; the filler means
// nothing to the tests.
const QByteArray spokenAudio = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + QByteArray(40000, 'a');

// Empty texts with noSpeech set, and the clean-up marks taken back, because silence leaves nothing
// to clean. The run must still take this as a verified answer, unlike a transcript whose clean-up
// failed.
TranscriptionResponse verifiedNoSpeech()
{
    TranscriptionResponse response = verifiedTranscript(QString(), QString());
    response.noSpeech = true;
    response.cleaned = false;
    response.aiSucceeded = false;
    response.finishReason = QStringLiteral("not_needed");
    return response;
}

// A directory at the audio path gives something that exists but cannot be read as a file, which
// must not be treated like a missing recording.
enum class Audio { file, missing, directory };
enum class Saved { none, raw, aiProcessed };
// With none, the row sets no transcription answer; such rows expect 0 transcriptions.
enum class Answer { none, verified, noSpeech, unverifiedRaw, network, unauthorized, usageLimit };

using TranscriptionAnswer = tl::expected<TranscriptionResponse, TranscriptionError>;

// Turns a row's choice into a response or an error. The last return serves usageLimit; none would
// end there as well, so oneItemsOutcome filters it out first.
TranscriptionAnswer answerFor(Answer answer)
{
    switch (answer) {
    case Answer::verified:
        return verifiedTranscript(cleanedText, raw);
    case Answer::noSpeech:
        return verifiedNoSpeech();
    case Answer::unverifiedRaw:
        return TranscriptionResponse { QString(), raw, QStringLiteral("cloud") };
    case Answer::network:
        return tl::unexpected(TranscriptionError::network(QStringLiteral("offline")));
    case Answer::unauthorized:
        return tl::unexpected(TranscriptionError::unauthorized());
    case Answer::usageLimit:
    case Answer::none:
        break;
    }
    return tl::unexpected(TranscriptionError::usageLimitReached());
}

// One pending item and what the run's collaborators answer for it, with what the run
// must leave behind.
struct Case {
    // Rows name the fields with designated initializers, which C++ accepts just in declaration
    // order, so moving a field here can break rows that use it.
    const char* name;
    // Unset means nothing was accepted yet; a set but empty text means silence was accepted. The
    // two take different paths, so the optional must not be collapsed into a plain string.
    std::optional<QString> accepted;
    bool acceptedAIProcessed = false;
    Audio audio = Audio::file;
    bool draft = false;
    Saved saved = Saved::none;
    // Decides the one clean-up answer of the row, which serves both the saved text and a raw
    // transcript.
    bool cleanupVerifies = false;
    Answer answer = Answer::none;
    std::optional<qint64> durationMs = 5000;
    bool posted = true;
    bool historyAccepts = true;
    bool removes = true;
    bool acceptsText = true;
    // Whether History can take over the recording after a network error; if not, the item has to
    // stay queued.
    bool keepsRecordings = true;

    IndicatorState last;
    QList<Cue> cues;
    bool removed = false;
    QStringList failures;
    int cleanups = 0;
    int transcriptions = 0;
    const char* logLine = nullptr; // a line the run must write
};

// Rows start from the defaults above, a 5-second recording with working paste, History and queue,
// and name the differences and the expected end. A row that leaves out failures, clean-ups or
// transcriptions thereby demands that there were none.
QList<Case> cases()
{
    const IndicatorState done = IndicatorState::simple(Kind::done);
    const IndicatorState noTranscription = IndicatorState::notice(QStringLiteral("No transcription received"));
    const IndicatorState oneFailed = IndicatorState::error(QStringLiteral("1 still failed"));
    const QString stored = QStringLiteral("Stored text");
    const QString historyNotSaved
        = QStringLiteral("Complete text was produced, but private history could not be saved");
    const QString notRemoved = QStringLiteral("Delivery succeeded, but retained audio could not be removed");
    QList<Case> c;
    // Settled from the sidecar, never sent again.
    c << Case { .name = "stored accepted text, the panel says not AI-processed",
        .accepted = stored,
        .last = IndicatorState::result(stored, false),
        .removed = true };
    c << Case { .name = "stored AI-processed text",
        .accepted = stored,
        .acceptedAIProcessed = true,
        .last = IndicatorState::result(stored, true),
        .removed = true };
    // A single space must reach the panel as it is; trimming it would turn the item into the no
    // speech case further down.
    c << Case { .name = "white space is a text, not no speech",
        .accepted = QStringLiteral(" "),
        .last = IndicatorState::result(QStringLiteral(" "), false),
        .removed = true };
    c << Case { .name = "stored accepted text, History refuses",
        .accepted = stored,
        .historyAccepts = false,
        .last = IndicatorState::result(stored, false),
        .cues = { Cue::error },
        .failures = { QStringLiteral("Accepted text is safe, but private history could not be saved") } };
    c << Case { .name = "stored accepted text, removal fails",
        .accepted = stored,
        .removes = false,
        .last = IndicatorState::result(stored, false),
        .cues = { Cue::error },
        .failures = { QStringLiteral("Accepted text is safe, but retained audio could not be removed") } };
    c << Case { .name = "stored no speech",
        .accepted = QString(""),
        .last = noTranscription,
        .removed = true,
        .logLine = "Recovered accepted pending result without STT or automatic paste: " };
    // The saved History text.
    c << Case { .name = "saved text verifies",
        .saved = Saved::raw,
        .cleanupVerifies = true,
        .answer = Answer::verified,
        .last = done,
        .removed = true,
        .cleanups = 1,
        .logLine = "Retry succeeded from saved text: " };
    // A verified text is not lost for want of a target: it goes to the panel, and the item still
    // counts as delivered and is removed.
    c << Case { .name = "saved text verifies, nothing to paste into",
        .saved = Saved::raw,
        .cleanupVerifies = true,
        .posted = false,
        .last = IndicatorState::result(cleanedText, true),
        .removed = true,
        .cleanups = 1 };
    c << Case { .name = "saved text rejected, audio transcribed",
        .saved = Saved::raw,
        .answer = Answer::verified,
        .last = done,
        .removed = true,
        .cleanups = 1,
        .transcriptions = 1,
        .logLine = "Pending text reframe did not verify (rejected) — re-transcribing audio" };
    // Clean-up would verify here, so the 0 clean-ups prove that the draft flag decided, not a
    // rejection.
    c << Case { .name = "a live draft is transcribed, never cleaned up",
        .draft = true,
        .saved = Saved::raw,
        .cleanupVerifies = true,
        .answer = Answer::verified,
        .last = done,
        .removed = true,
        .transcriptions = 1,
        .logLine = "Retry succeeded: " };
    // The saved text is already marked as processed, so it is not sent to clean-up, and the
    // recording decides.
    c << Case { .name = "an AI-processed History text is transcribed",
        .saved = Saved::aiProcessed,
        .cleanupVerifies = true,
        .answer = Answer::verified,
        .last = done,
        .removed = true,
        .transcriptions = 1 };
    // Transcribed again.
    c << Case { .name = "write-ahead refused",
        .answer = Answer::verified,
        .acceptsText = false,
        .last = oneFailed,
        .cues = { Cue::error },
        .transcriptions = 1 };
    // The text is already pasted when History refuses; the item stays queued with the failure
    // noted, and the run counts it as failed.
    c << Case { .name = "History refuses after a posted paste",
        .answer = Answer::verified,
        .historyAccepts = false,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { historyNotSaved },
        .transcriptions = 1 };
    c << Case { .name = "removal fails after delivery",
        .answer = Answer::verified,
        .removes = false,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { notRemoved },
        .transcriptions = 1 };
    c << Case { .name = "verified no speech, short audio",
        .answer = Answer::noSpeech,
        .durationMs = 400,
        .last = noTranscription,
        .removed = true,
        .transcriptions = 1 };
    // The answer equals that of the row above; the length makes the difference. One cancelled cue
    // comes for the item and one for the run's summary, 1 + 1 = 2.
    c << Case { .name = "verified no speech for spoken-length audio",
        .answer = Answer::noSpeech,
        .last = noTranscription,
        .cues = { Cue::cancelled, Cue::cancelled },
        .removed = true,
        .transcriptions = 1 };
    c << Case { .name = "raw transcript not accepted",
        .answer = Answer::unverifiedRaw,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { QStringLiteral("AI reframe failed validation; raw transcript was not delivered") },
        .cleanups = 1,
        .transcriptions = 1 };
    // The recording moves to History, so leaving the queue loses nothing and the run ends with a
    // notice, not a failure.
    c << Case { .name = "network error, kept in History",
        .answer = Answer::network,
        .last = IndicatorState::notice(QStringLiteral("Saved to History")),
        .cues = { Cue::cancelled },
        .removed = true,
        .transcriptions = 1 };
    c << Case { .name = "network error, History keeps no recording",
        .answer = Answer::network,
        .keepsRecordings = false,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { TranscriptionError::network(QStringLiteral("offline")).description() },
        .transcriptions = 1 };
    // History could take the recording here, but an account error keeps the item queued so that it
    // can be sent again later.
    c << Case { .name = "unauthorized",
        .answer = Answer::unauthorized,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { TranscriptionError::unauthorized().description() },
        .transcriptions = 1 };
    c << Case { .name = "usage limit, kept queued like the account errors",
        .answer = Answer::usageLimit,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { TranscriptionError::usageLimitReached().description() },
        .transcriptions = 1 };
    // The audio file.
    c << Case { .name = "audio gone, even with a saved text",
        .audio = Audio::missing,
        .saved = Saved::raw,
        .cleanupVerifies = true,
        .last = IndicatorState::notice(QStringLiteral("Recording missing — removed")),
        .cues = { Cue::cancelled },
        .removed = true };
    // Nothing is left to send, but an item that cannot be removed counts as failed; no failure
    // text is noted on it.
    c << Case { .name = "audio gone, removal fails",
        .audio = Audio::missing,
        .removes = false,
        .last = oneFailed,
        .cues = { Cue::error } };
    // The path exists, so the recording is not given up as missing; the item stays with a failure.
    c << Case { .name = "audio unreadable, kept",
        .audio = Audio::directory,
        .last = oneFailed,
        .cues = { Cue::error },
        .failures = { QStringLiteral("Couldn't read the pending recording") } };
    return c;
}

// Short as a capture (under a second and 32 kB) yet a recording worth sending (200 bytes or more).
const QByteArray shortAudio = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVE") + QByteArray(1000, 'a');

// An item queued in the fake queue, its audio under `dir` as asked.
PendingItem queueItem(PipelineHarness& h, const QTemporaryDir& dir, Audio audio, std::optional<qint64> durationMs)
{
    // The copy handed back is apart from the one in the queue: a change to it has no effect on the
    // run until it is put back. Changing queued.last() avoids that step.
    PendingItem item;
    item.id = QUuid::createUuid();
    // Two ids on purpose: the item's own is used in the queue and in History, the client's goes
    // out with the request and the quality report.
    item.clientRecordingId = QUuid::createUuid();
    item.audioFormat = TranscriptionAudioFormat::wav;
    item.durationMs = durationMs;
    item.appBundleID = QStringLiteral("org.example.Editor");
    item.audioURL = dir.filePath(item.id.toString(QUuid::WithoutBraces) + QStringLiteral(".wav"));
    if (audio == Audio::file) {
        QFile file(item.audioURL);
        // A missing duration counts as 0. So 400 ms gets 1,012 bytes and 5000 ms gets 40,012,
        // which keeps length and size in agreement.
        if (file.open(QIODevice::WriteOnly))
            file.write(durationMs.value_or(0) < 1000 ? shortAudio : spokenAudio);
    } else if (audio == Audio::directory) {
        QDir().mkpath(item.audioURL);
    }
    h.pending.queued << item;
    return item;
}

QStringList failureTexts(const FakePending& pending)
{
    QStringList texts;
    for (const auto& failure : pending.failures)
        texts << failure.second;
    return texts;
}

} // namespace

class tst_PipelinePendingRetry : public QObject {
    Q_OBJECT

private slots:
    void oneItemsOutcome_data()
    {
        QTest::addColumn<Case>("c");
        for (const Case& c : cases())
            QTest::newRow(c.name) << c;
    }
    void oneItemsOutcome()
    {
        QFETCH(Case, c);
        QTemporaryDir dir;
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        PendingItem item = queueItem(h, dir, c.audio, c.durationMs);
        item.acceptedText = c.accepted;
        item.acceptedAIProcessed = c.acceptedAIProcessed;
        item.historyTextIsDraft = c.draft;
        // Puts the amended copy in place of the one queueItem queued, otherwise the accepted text
        // and draft flag would not reach the run.
        h.pending.queued = { item };
        if (c.saved != Saved::none) {
            ClipboardEntry entry;
            entry.id = item.id;
            entry.text = c.saved == Saved::raw ? raw : cleanedText;
            entry.aiProcessed = c.saved == Saved::aiProcessed;
            h.history.stored = { entry };
        }
        h.cleanup.answer = verifiedCleanup(c.cleanupVerifies ? cleanedText : QString(), raw);
        if (c.answer != Answer::none)
            h.transcription.answer = answerFor(c.answer);
        if (!c.posted)
            h.paste.focus = EditableFocus::notEditable;
        h.history.accepts = c.historyAccepts;
        h.history.keepsRecordings = c.keepsRecordings;
        h.pending.removes = c.removes;
        h.pending.acceptsText = c.acceptsText;

        const std::optional<QSet<QUuid>> ids = QSet<QUuid> { item.id };
        fireAndForget(h.pipeline->retryPending(ids));
        PipelineHarness::settle();

        QCOMPARE(h.indicator.shown.first().state, IndicatorState::simple(Kind::processing));
        QCOMPARE(*h.lastShown(), c.last);
        QCOMPARE(h.sounds.cues, c.cues);
        // The recorder notes a removal even when told to refuse it, so the attempt alone does not
        // prove the item is gone.
        QCOMPARE(c.removes && h.pending.removed.contains(item.id), c.removed);
        QCOMPARE(failureTexts(h.pending), c.failures);
        QCOMPARE(int(h.cleanup.requests.size()), c.cleanups);
        QCOMPARE(int(h.transcription.requests.size()), c.transcriptions);
        QCOMPARE(h.pipeline->state(), State::idle);
        QVERIFY(!h.pipeline->currentRun().record().recording); // the audio is let go after each item
        if (c.logLine)
            QVERIFY2(!log.matching(QString::fromUtf8(c.logLine)).isEmpty(), c.logLine);
        if (c.transcriptions) {
            const TranscriptionRequest& request = h.transcription.requests.front();
            QVERIFY(request.cleanupEnabled);
            QCOMPARE(request.audioFormat, TranscriptionAudioFormat::wav);
            QCOMPARE(request.clientRecordingId, item.clientRecordingId);
            QCOMPARE(request.durationMs, c.durationMs);
        }
        // A stored text is never pasted; a delivered one goes under the item's id.
        if (c.accepted)
            QVERIFY(h.paste.pasted.isEmpty());
        for (const FakeHistory::Added& added : h.history.added)
            QCOMPARE(added.id, std::optional(item.id));
        // Stored silence is left out, as it has no text for History. A stored text is added once,
        // without audio, and keeps its own processed mark.
        if (c.accepted && !c.accepted->isEmpty()) {
            QCOMPARE(h.history.added.size(), size_t(1));
            QCOMPARE(h.history.added.front().aiProcessed, c.acceptedAIProcessed);
            QVERIFY(!h.history.added.front().audio);
        }
        // The short row alone looks at the trail silence leaves: an empty accepted text is written
        // to the queue under the item's id, while the quality report uses the client id.
        if (c.answer == Answer::noSpeech && c.durationMs < 1000) {
            QCOMPARE(h.pending.accepted, (QList<std::pair<QUuid, QString>> { { item.id, QString() } }));
            QCOMPARE(h.quality.reports.size(), size_t(1));
            QCOMPARE(h.quality.reports.front().id, *item.clientRecordingId);
            QCOMPARE(h.quality.reports.front().category, AdminTranscriptionQualityCategory::noSpeech);
            QCOMPARE(h.quality.reports.front().reason, std::optional(QStringLiteral("empty_transcript")));
            QCOMPARE(h.quality.reports.front().durationMs, c.durationMs);
            QCOMPARE(h.quality.reports.front().engine, std::optional(QStringLiteral("cloud")));
        }
    }

    // Each row lists item kinds in queue order and expects one closing state for the run. The rows
    // set out which result outranks which.
    void theSummaryOfARun_data()
    {
        QTest::addColumn<QList<int>>("items"); // 0 delivered, 1 kept after an error, 2 kept empty,
                                               // 3 stored text, 4 refused, 5 audio gone
        QTest::addColumn<IndicatorState>("last");
        QTest::addColumn<QList<Cue>>("cues");
        const IndicatorState done = IndicatorState::simple(Kind::done);
        QTest::newRow("all delivered") << QList<int> { 0, 0 } << done << QList<Cue> {};
        QTest::newRow("kept after an error beside a delivery")
            << QList<int> { 1, 0 } << IndicatorState::notice(QStringLiteral("Saved to History"))
            << QList<Cue> { Cue::cancelled };
        // Each of the two items sounds a cancelled cue and the summary adds one: 2 + 1 = 3.
        QTest::newRow("every capture kept empty")
            << QList<int> { 2, 2 } << IndicatorState::notice(QStringLiteral("No transcription received"))
            << QList<Cue> { Cue::cancelled, Cue::cancelled, Cue::cancelled };
        // Only the empty capture has a cue of its own, the error has none, so 1 + 1 for the
        // summary gives 2. The saved notice outranks the one for no transcription.
        QTest::newRow("kept empty and kept after an error")
            << QList<int> { 2, 1 } << IndicatorState::notice(QStringLiteral("Saved to History"))
            << QList<Cue> { Cue::cancelled, Cue::cancelled };
        QTest::newRow("three failures") << QList<int> { 4, 4, 4 }
                                        << IndicatorState::error(QStringLiteral("3 still failed"))
                                        << QList<Cue> { Cue::error };
        // The panel stays up instead of giving way to the failure count; the cue is what tells of
        // the failure.
        QTest::newRow("a failure beside a result panel")
            << QList<int> { 3, 4 } << IndicatorState::result(QStringLiteral("Stored text"), false)
            << QList<Cue> { Cue::error };
        // A missing recording on its own ends in a notice in the table above; beside a delivery it
        // gives way to done, without a cue.
        QTest::newRow("audio gone beside a delivery") << QList<int> { 5, 0 } << done << QList<Cue> {};
    }
    void theSummaryOfARun()
    {
        QFETCH(QList<int>, items);
        QFETCH(IndicatorState, last);
        QFETCH(QList<Cue>, cues);
        QTemporaryDir dir;
        PipelineHarness h;
        h.pending.acceptsText = true;
        h.history.keepsRecordings = true;
        QSet<QUuid> ids;
        // Answers are scripted in the order the items are queued. Kinds 3 and 5 add none, since
        // neither is transcribed, and a spare answer would reach the wrong item.
        for (const int kind : std::as_const(items)) {
            queueItem(h, dir, kind == 5 ? Audio::missing : Audio::file, 5000);
            PendingItem& queued = h.pending.queued.last();
            if (kind == 3)
                queued.acceptedText = QStringLiteral("Stored text");
            ids.insert(queued.id);
            if (kind == 0)
                h.transcription.script << answerFor(Answer::verified);
            else if (kind == 1)
                h.transcription.script << answerFor(Answer::network);
            else if (kind == 2)
                h.transcription.script << answerFor(Answer::noSpeech);
            else if (kind == 4)
                h.transcription.script << answerFor(Answer::unauthorized);
        }
        const std::optional<QSet<QUuid>> selected = ids;
        fireAndForget(h.pipeline->retryPending(selected));
        PipelineHarness::settle();
        QCOMPARE(*h.lastShown(), last);
        QCOMPARE(h.sounds.cues, cues);
        QCOMPARE(h.pipeline->state(), State::idle);
    }

    // Nothing selected is silent even signed out; signed out beats busy; busy only logs.
    void theRunsGuards()
    {
        QTemporaryDir dir;
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        const PendingItem item = queueItem(h, dir, Audio::file, 5000);
        h.auth.signedIn = false;
        QSignalSpy states(h.pipeline.get(), &RecordingPipeline::stateChanged);
        const std::optional<QSet<QUuid>> none = QSet<QUuid> {};
        const std::optional<QSet<QUuid>> unknown = QSet<QUuid> { QUuid::createUuid() };
        // The user is signed out at this point, so the silence shows that the selection is checked
        // before the account.
        fireAndForget(h.pipeline->retryPending(none));
        fireAndForget(h.pipeline->retryPending(unknown));
        QVERIFY(h.indicator.shown.isEmpty());
        QVERIFY(h.sounds.cues.isEmpty());

        h.pipeline->setState(State::recording);
        const std::optional<QSet<QUuid>> ids = QSet<QUuid> { item.id };
        // Signed out and recording at once: the prompt must win, and no busy line is logged for
        // this call.
        fireAndForget(h.pipeline->retryPending(ids));
        QCOMPARE(*h.lastShown(), IndicatorState::simple(Kind::signInRequired));
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::error });

        h.auth.signedIn = true;
        fireAndForget(h.pipeline->retryPending(std::nullopt)); // every item
        QCOMPARE(log.matching(QStringLiteral("Pending retry ignored — pipeline is already active")).size(), 1);
        QCOMPARE(h.pipeline->state(), State::recording);
        // The one change is the test's own setState; a refused run must not touch the state.
        QCOMPARE(states.size(), 1);
        QVERIFY(h.transcription.requests.empty());
    }

    // The item's own policy, else the settings of now; clean-up always asked for.
    void theRequestFollowsTheCapturesPolicy()
    {
        QTemporaryDir dir;
        PipelineHarness h;
        h.defaults->setValue(QStringLiteral("vocabulary.keyterms.active"), QStringList { QStringLiteral("Quorvik") });
        queueItem(h, dir, Audio::file, 5000);
        DictationProcessingPolicy policy;
        // Set against the expected outcome: the request must ask for clean-up although the policy
        // says no.
        policy.cleanupRequested = false;
        policy.fillerWordsEnabled = true;
        policy.fillerWords = { QStringLiteral("um") };
        policy.vocabulary = { QStringLiteral("Zed") };
        h.pending.queued.last().processingPolicy = policy;
        queueItem(h, dir, Audio::file, 5000);
        // Leaves the second item without a client id and without a policy, so the request needs a
        // new id and takes its vocabulary from the settings.
        h.pending.queued.last().clientRecordingId.reset();
        // The same error answers both items; that the second is sent at all shows the run goes on
        // after an error.
        h.transcription.answer = answerFor(Answer::network);

        fireAndForget(h.pipeline->retryPending(std::nullopt));
        PipelineHarness::settle();
        QCOMPARE(h.transcription.requests.size(), size_t(2));
        const TranscriptionRequest& first = h.transcription.requests.at(0);
        QVERIFY(first.cleanupEnabled);
        QVERIFY(first.fillerWordsEnabled);
        QCOMPARE(first.fillerWords, policy.fillerWords);
        QCOMPARE(first.vocabulary, policy.vocabulary);
        QCOMPARE(first.audio, spokenAudio);
        const TranscriptionRequest& second = h.transcription.requests.at(1);
        QCOMPARE(second.vocabulary, QStringList { QStringLiteral("Quorvik") });
        QVERIFY(second.clientRecordingId && !second.clientRecordingId->isNull());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelinePendingRetry)

} // namespace PipelinePendingRetryTests

#include "tst_PipelinePendingRetry.moc"
