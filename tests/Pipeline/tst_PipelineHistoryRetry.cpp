/*
 * Covers the pipeline call that takes a raw History entry and tries to turn it into cleaned text.
 * The table of outcomes shows its path: saved text that is not a live draft goes to clean-up
 * first; if there is none or it is rejected, the recording is transcribed, and a raw transcript
 * that comes back unverified goes to clean-up in turn. Success rewrites the entry and removes the
 * pending item, while other endings leave both alone. One test runs on a SQLite history to catch
 * an edit made during the retry; the others use the harness's recorders.
 */
#include "Utilities/FireAndForget.h"

#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/SQLiteHistory.h"
#include "support/TestEntry.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace PipelineHistoryRetryTests {

using namespace quorvik;
using namespace quorvik::test;

using State = RecordingPipeline::PipelineState;
using Cue = SoundFeedback::Cue;
using Kind = IndicatorState::Kind;

namespace {

const QString raw = QStringLiteral("so i went to the store");
const QString cleanedText = QStringLiteral("So I went to the store.");
// The zero bytes are added by count because a C string literal would end at the first of them.
// These 20 bytes carry no sound; the test just needs a content it can find again in the request.
const QByteArray wav = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WAVEfmt data");

// The pending item shares its id with the History entry. The draft flag says the entry's text is a
// live draft, which sends the retry straight to the recording.
PendingItem pendingWith(const QUuid& id, bool draft)
{
    PendingItem item;
    item.id = id;
    item.historyTextIsDraft = draft;
    return item;
}

} // namespace

class tst_PipelineHistoryRetry : public QObject {
    Q_OBJECT

private slots:
    // The user saves an edit while the retry's transcription is out: the retry's
    // text would overwrite it, so it is dropped and the edit stays, in the file too.
    void anEditSavedMeanwhileStays()
    {
        // Declared before the harness so that it is destroyed after it; the harness gets a bare
        // pointer to this history.
        SQLiteHistory store;
        PipelineHarness h({ .history = store.history.get() });
        const QUuid id = store.add(raw, QStringLiteral("org.example.Editor"), 60, FakeRecordingEncoding::wav());
        QTRY_VERIFY(store.history->audioEntryIDs().contains(id));
        // An empty cleaned text gets the saved text rejected, which pushes the retry on to the
        // transcription that the next lines hold back.
        h.cleanup.answer = verifiedCleanup(QString(), raw);
        h.transcription.answer = verifiedTranscript(cleanedText, raw);
        h.transcription.hold = true;
        const LogCapture log(QStringLiteral("pipeline"));
        fireAndForget(h.pipeline->transcribeHistoryRecording(id));
        // Editing before the request is out would test an ordinary edit; waiting here puts it
        // between request and answer.
        QTRY_COMPARE(int(h.transcription.requests.size()), 1);

        auto editing = store.history->updateText(id, QStringLiteral("So I went to the shop."));
        QTRY_COMPARE(store.history->entries().first().text, QStringLiteral("So I went to the shop."));
        // Lets the held answer through. The verified text now meets an entry whose text has
        // changed since the retry began.
        h.transcription.gate.open();
        QTRY_COMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(store.history->entries().first().text, QStringLiteral("So I went to the shop."));
        // Read from storage, as the in-memory entries could be right while the file is not.
        QCOMPARE(store.storedText(id), std::optional(QStringLiteral("So I went to the shop.")));
        QVERIFY(!store.history->entries().first().aiProcessed);
        QCOMPARE(log.matching(QStringLiteral("edited meanwhile")).size(), 1);

        // Unedited, the same retry commits.
        h.transcription.hold = false;
        fireAndForget(h.pipeline->transcribeHistoryRecording(id));
        QTRY_VERIFY(store.history->entries().first().aiProcessed);
        QCOMPARE(store.history->entries().first().text, cleanedText);
        QCOMPARE(store.storedText(id), std::optional(cleanedText));
    }

    void theRetrysOutcomes_data()
    {
        QTest::addColumn<QString>("savedText");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<bool>("cleanupVerifies");
        QTest::addColumn<bool>("withRecording");
        QTest::addColumn<int>("transcript"); // 0 none sent, 1 verified, 2 error, 3 no speech, 4 unverified raw
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<QList<Cue>>("cues");
        QTest::addColumn<int>("cleanups");
        QTest::addColumn<int>("transcriptions");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("pendingFailure"); // null: none recorded

        const IndicatorState done = IndicatorState::simple(Kind::done);
        const IndicatorState kept = IndicatorState::notice(QStringLiteral("AI reframe failed — kept in History"));
        const QList<Cue> none;
        const QList<Cue> error { Cue::error };
        // A recording exists, yet 0 transcriptions are expected: saved text that verifies makes
        // sending the audio needless.
        QTest::newRow("saved text verifies")
            << raw << false << true << true << 0 << done << none << 1 << 0 << true << QString();
        // One clean-up for the saved text and one transcription; the transcript comes back already
        // cleaned, so no second clean-up follows.
        QTest::newRow("saved text rejected, recording verified")
            << raw << false << false << true << 1 << done << none << 1 << 1 << true << QString();
        QTest::newRow("saved text rejected, no recording")
            << raw << false << false << false << 0 << kept << error << 1 << 0 << false
            << QStringLiteral("AI reframe did not pass verification; raw transcript was not pasted");
        // Clean-up is set to succeed here, so a draft sent there by mistake would show as 1
        // clean-up instead of 0.
        QTest::newRow("a live draft is transcribed, never cleaned up")
            << raw << true << true << true << 1 << done << none << 0 << 1 << true << QString();
        QTest::newRow("no text, no recording") << QString() << false << false << false << 0
                                               << IndicatorState::error(QStringLiteral("No recording to transcribe"))
                                               << error << 0 << 0 << false << QString();
        // The star accepts whatever failure text is recorded, as long as there is exactly one.
        QTest::newRow("transcription error") << QString() << false << false << true << 2
                                             << IndicatorState::error(QStringLiteral("Network error — try again"))
                                             << error << 0 << 1 << false << QStringLiteral("*");
        // Silence is a valid answer, not an error: the cancelled cue sounds and no failure is
        // recorded, but the entry and the pending item stay.
        QTest::newRow("verified no speech") << QString() << false << false << true << 3
                                            << IndicatorState::notice(QStringLiteral("No transcription received"))
                                            << QList<Cue> { Cue::cancelled } << 0 << 1 << false << QString();
        // There is no saved text, so the single clean-up counted is the one for the raw
        // transcript.
        QTest::newRow("raw transcript that does not verify")
            << QString() << false << false << true << 4 << kept << error << 1 << 1 << false
            << QStringLiteral("AI reframe did not pass verification; raw transcript was not pasted");
    }
    void theRetrysOutcomes()
    {
        QFETCH(QString, savedText);
        QFETCH(bool, draft);
        QFETCH(bool, cleanupVerifies);
        QFETCH(bool, withRecording);
        QFETCH(int, transcript);
        QFETCH(IndicatorState, shown);
        QFETCH(QList<Cue>, cues);
        QFETCH(int, cleanups);
        QFETCH(int, transcriptions);
        QFETCH(bool, committed);
        QFETCH(QString, pendingFailure);

        QTemporaryDir dir;
        PipelineHarness h;
        const QUuid id = QUuid::createUuid();
        ClipboardEntry entry;
        entry.id = id;
        entry.text = savedText;
        entry.sourceBundleID = QStringLiteral("org.example.Editor");
        entry.windowName = QStringLiteral("notes.txt");
        h.history.stored = { entry };
        h.pending.queued = { pendingWith(id, draft) };
        if (withRecording) {
            const QString path = dir.filePath(QStringLiteral("r.wav"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(wav);
            // Closed before the pipeline reads the path, since the few bytes could still sit in
            // the file's buffer.
            file.close();
            h.history.recordings.insert(id, QUrl::fromLocalFile(path));
        }
        h.cleanup.answer = cleanupVerifies ? verifiedCleanup(cleanedText, raw) : verifiedCleanup(QString(), raw);
        if (transcript == 1)
            h.transcription.answer = verifiedTranscript(cleanedText, raw);
        else if (transcript == 2)
            h.transcription.answer = tl::unexpected(TranscriptionError::network(QStringLiteral("offline")));
        else if (transcript == 3) {
            TranscriptionResponse silent = verifiedTranscript(QString(), QString());
            silent.noSpeech = true;
            h.transcription.answer = silent;
        } else if (transcript == 4)
            h.transcription.answer = TranscriptionResponse { QString(), raw, QStringLiteral("cloud") };

        fireAndForget(h.pipeline->transcribeHistoryRecording(id));
        PipelineHarness::settle();

        QCOMPARE(*h.lastShown(), shown);
        QCOMPARE(h.sounds.cues, cues);
        QCOMPARE(int(h.cleanup.requests.size()), cleanups);
        QCOMPARE(int(h.transcription.requests.size()), transcriptions);
        if (transcriptions) {
            const TranscriptionRequest& request = h.transcription.requests.front();
            QCOMPARE(request.audio, wav);
            QCOMPARE(request.audioFormat, TranscriptionAudioFormat::wav);
            QVERIFY(request.cleanupEnabled);
            QCOMPARE(request.clientRecordingId, std::optional(id));
        }
        // Rewriting the entry and removing the pending item belong together; a run that commits
        // nothing must do neither.
        if (committed) {
            QCOMPARE(h.history.added.size(), size_t(1));
            QCOMPARE(h.history.added.front().id, std::optional(id));
            QCOMPARE(h.history.added.front().text, cleanedText);
            QVERIFY(h.history.added.front().aiProcessed);
            // The window name comes from the stored entry, so the rewrite must carry it over
            // rather than drop it.
            QCOMPARE(h.history.added.front().windowName, entry.windowName);
            QCOMPARE(h.pending.removed, QList<QUuid> { id });
        } else {
            QVERIFY(h.history.added.empty());
            QVERIFY(h.pending.removed.isEmpty());
        }
        if (pendingFailure.isNull())
            QVERIFY(h.pending.failures.isEmpty());
        else {
            QCOMPARE(h.pending.failures.size(), 1);
            if (pendingFailure != QStringLiteral("*"))
                QCOMPARE(h.pending.failures.first().second, pendingFailure);
        }
        if (transcript == 3) {
            QCOMPARE(h.quality.reports.size(), size_t(1));
            QCOMPARE(h.quality.reports.front().id, id);
            QCOMPARE(h.quality.reports.front().category, AdminTranscriptionQualityCategory::noSpeech);
            QCOMPARE(h.quality.reports.front().reason, std::optional(QStringLiteral("empty_transcript")));
        }
        QCOMPARE(h.pipeline->state(), State::idle);
    }

    // Tries four refusals in turn: an entry already cleaned, an unknown id, a busy pipeline and a
    // signed-out user. The checks follow the calls with no settle between.
    void refusalsLeaveEverythingAlone()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        ClipboardEntry done;
        done.id = QUuid::createUuid();
        done.text = cleanedText;
        done.aiProcessed = true;
        h.history.stored = { done };
        QSignalSpy states(h.pipeline.get(), &RecordingPipeline::stateChanged);
        fireAndForget(h.pipeline->transcribeHistoryRecording(done.id));
        fireAndForget(h.pipeline->transcribeHistoryRecording(QUuid::createUuid()));
        // Has to come before the setState calls below, which send the signal themselves.
        QCOMPARE(states.size(), 0);
        QVERIFY(h.indicator.shown.isEmpty());

        h.pipeline->setState(State::processing);
        // The same finished entry passed without this log line above, so the busy check comes
        // before the look at the entry.
        fireAndForget(h.pipeline->transcribeHistoryRecording(done.id));
        QCOMPARE(log.matching(QStringLiteral("History re-transcribe ignored — pipeline is already active")).size(), 1);

        h.pipeline->setState(State::idle);
        h.auth.signedIn = false;
        // Signed out, the finished entry is no longer passed over quietly: the sign-in check too
        // runs before the entry is looked at.
        fireAndForget(h.pipeline->transcribeHistoryRecording(done.id));
        QCOMPARE(*h.lastShown(), IndicatorState::simple(Kind::signInRequired));
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::error });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineHistoryRetry)

} // namespace PipelineHistoryRetryTests

#include "tst_PipelineHistoryRetry.moc"
