/*
 * Checks what happens when the user asks for a second clean-up of a raw transcript whose first
 * clean-up failed. A test plants an offer on the harness pipeline's delivery object, sets the
 * answers its collaborators will give, starts the retry and then reads what the indicator, sounds,
 * paste, History and pending queue recorded. Answers and settings have to be in place before the
 * retry starts, because the assertions follow it directly. A verified answer uses the offer up and
 * rewrites History; a refused or unverified retry leaves the offer for another try.
 */
#include "Transcription/FillerWordsSettings.h"
#include "Utilities/FireAndForget.h"
#include "Vocabulary/VocabularyLocalStore.h"

#include "Config/SettingsKeys.h"
#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace PipelineCleanupRetryTests {

using namespace quorvik;
using namespace quorvik::test;

using State = RecordingPipeline::PipelineState;
using Cue = SoundFeedback::Cue;
using Kind = IndicatorState::Kind;
using Offer = CaptureDelivery::FailedCleanupOffer;

namespace {

// Differs from the cleaned text just in its capitals and full stop, so an exact comparison shows
// which of the two was delivered.
const QString raw = QStringLiteral("so i went to the store");
const QString cleanedText = QStringLiteral("So I went to the store.");
const QString editor = QStringLiteral("org.example.Editor");

// Starts the retry without awaiting it, then lets the harness settle, so a caller can assert on
// the next line. Nothing comes back to the caller: the outcome shows in the harness's recorders
// and the pipeline's state.
void retry(PipelineHarness& h)
{
    fireAndForget(h.pipeline->retryFailedCleanup());
    PipelineHarness::settle();
}

} // namespace

class tst_PipelineCleanupRetry : public QObject {
    Q_OBJECT

private slots:
    void withoutAnOfferNothingHappens()
    {
        PipelineHarness h;
        // Attached before the retry, since a spy counts just the signals sent after it was made; a
        // brief trip through another state and back would show up here.
        QSignalSpy states(h.pipeline.get(), &RecordingPipeline::stateChanged);
        retry(h);
        QVERIFY(h.indicator.shown.isEmpty());
        QVERIFY(h.sounds.cues.isEmpty());
        QVERIFY(h.cleanup.requests.empty());
        QCOMPARE(states.size(), 0);
    }

    void aBusyPipelineOrNobodySignedInKeepsTheOffer()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        // The fields are the History id, the raw text, the program it was dictated into and
        // whether the raw text was pasted there.
        const Offer offer { QUuid::createUuid(), raw, editor, true };
        h.pipeline->delivery().setFailedCleanupOffer(offer);
        // The hotkey starts a recording, so the retry meets a pipeline that is busy with something
        // else.
        h.fire(h.hotkeys.onToggleRecord);
        QCOMPARE(h.pipeline->state(), State::recording);
        retry(h);
        QCOMPARE(log.matching(QStringLiteral("Reframe retry ignored — pipeline is already active")).size(), 1);
        QVERIFY(h.cleanup.requests.empty());
        QVERIFY(h.pipeline->failedCleanupOffer());

        // A fresh harness, as the first is still recording and could refuse for that reason
        // instead.
        PipelineHarness signedOut;
        signedOut.auth.signedIn = false;
        signedOut.pipeline->delivery().setFailedCleanupOffer(offer);
        retry(signedOut);
        QCOMPARE(*signedOut.lastShown(), IndicatorState::simple(Kind::signInRequired));
        QCOMPARE(signedOut.sounds.cues, QList<Cue> { Cue::error });
        QVERIFY(signedOut.cleanup.requests.empty());
        QVERIFY(signedOut.pipeline->failedCleanupOffer());
        QCOMPARE(signedOut.pipeline->state(), State::idle);
    }

    void theRequestCarriesTheOfferAndTheSettings()
    {
        PipelineHarness h;
        const QUuid id = QUuid::createUuid();
        h.defaults->setValue(SettingsKeys::fillerWordsEnabled, true);
        h.defaults->setValue(SettingsKeys::vocabularyKeytermsActive, QStringList { QStringLiteral("Quorvik") });
        h.pipeline->delivery().setFailedCleanupOffer(Offer { id, raw, editor, true });
        h.cleanup.answer = verifiedCleanup(cleanedText, raw);
        retry(h);
        QCOMPARE(h.cleanup.requests.size(), size_t(1));
        const CleanupRequest& request = h.cleanup.requests.front();
        QCOMPARE(request.text(), raw);
        QCOMPARE(request.appBundleID(), std::optional(editor));
        // The offer holds no duration or engine, so the request has to leave both unset instead of
        // inventing a value.
        QVERIFY(!request.durationMs());
        // Read through the settings helpers rather than spelt out, so the test holds whatever word
        // list the settings give.
        QCOMPARE(request.fillerWordsEnabled(), FillerWordsSettings::isEnabled(*h.defaults));
        QCOMPARE(request.fillerWords(), FillerWordsSettings::words(*h.defaults));
        QCOMPARE(request.vocabulary(), std::optional(QStringList { QStringLiteral("Quorvik") }));
        // The offer's History id doubles as the recording id the request is sent under.
        QCOMPARE(request.clientRecordingId(), std::optional(id));
        QVERIFY(!request.engine());
    }

    // Qt Test calls this first and then runs theRetrysOutcomes once for each row. The columns up
    // to pendingRemoves are inputs, the rest is what the run must leave.
    void theRetrysOutcomes_data()
    {
        QTest::addColumn<int>("cleanup"); // 0 verified, 1 rejected, 2 failed
        QTest::addColumn<bool>("rawPastePosted");
        QTest::addColumn<QString>("frontmost");
        QTest::addColumn<bool>("withHistoryID");
        QTest::addColumn<PasteOutcome>("replaceOutcome");
        QTest::addColumn<bool>("pendingRemoves");
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<QList<Cue>>("cues");
        QTest::addColumn<QString>("logLine");
        // Counts attempts, so a replacement that was tried but not posted still gives 1.
        QTest::addColumn<int>("replacements");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<bool>("offerKept");
        // Counts removal attempts too; whether one was refused is told by pendingFailure.
        QTest::addColumn<int>("pendingRemovals");
        QTest::addColumn<bool>("pendingFailure");

        const PasteOutcome posted = PasteOutcome::eventPosted();
        const PasteOutcome notPosted = PasteOutcome::failed(PasteFailure {});
        const IndicatorState done = IndicatorState::simple(Kind::done);
        const IndicatorState panel = IndicatorState::result(cleanedText, true);
        const IndicatorState prompt = IndicatorState::simple(Kind::cleanupFailed);
        const QList<Cue> none;
        const QList<Cue> error { Cue::error };

        QTest::newRow("replaced in place") << 0 << true << editor << true << posted << true << done << none << QString()
                                           << 1 << QStringList() << false << 1 << false;
        // The offer is used up even so: the cleaned text reaches the user on the panel and in
        // History.
        QTest::newRow("replacement not posted: the panel")
            << 0 << true << editor << true << notPosted << true << panel << none
            << QStringLiteral("Reframe retry could not replace the raw transcript") << 1 << QStringList() << false << 1
            << false;
        // The focus check comes before the replacement, hence 0 attempts against 1 in the row
        // above.
        QTest::newRow("focus in another program: the panel, nothing selected there")
            << 0 << true << QStringLiteral("org.example.Terminal") << true << posted << true << panel << none
            << QStringLiteral("focus is in another application") << 0 << QStringList() << false << 1 << false;
        // With no raw text pasted earlier there is nothing to replace, so the cleaned text goes
        // through an ordinary paste: 0 replacements and one entry in pasted.
        QTest::newRow("raw text only on the panel: delivered afresh")
            << 0 << false << editor << true << posted << true << done << none << QString() << 0
            << QStringList { cleanedText } << false << 1 << false;
        QTest::newRow("no history id: no pending item touched")
            << 0 << true << editor << false << posted << true << done << none << QString() << 1 << QStringList()
            << false << 0 << false;
        // A refused removal does not spoil the delivery for the user: still the done mark and no
        // cue, with the failure noted on the pending item.
        QTest::newRow("pending item not removed") << 0 << true << editor << true << posted << false << done << none
                                                  << QString() << 1 << QStringList() << false << 1 << true;
        QTest::newRow("rejected: the prompt again")
            << 1 << true << editor << true << posted << true << prompt << error
            << QStringLiteral("Reframe retry did not verify (rejected)") << 0 << QStringList() << true << 0 << false;
        // The expected log text stops after the colon because the error's own wording follows it.
        QTest::newRow("failed: the prompt again")
            << 2 << true << editor << true << posted << true << prompt << error
            << QStringLiteral("Reframe retry did not verify (failed:") << 0 << QStringList() << true << 0 << false;
    }
    void theRetrysOutcomes()
    {
        QFETCH(int, cleanup);
        QFETCH(bool, rawPastePosted);
        QFETCH(QString, frontmost);
        QFETCH(bool, withHistoryID);
        QFETCH(PasteOutcome, replaceOutcome);
        QFETCH(bool, pendingRemoves);
        QFETCH(IndicatorState, shown);
        QFETCH(QList<Cue>, cues);
        QFETCH(QString, logLine);
        QFETCH(int, replacements);
        QFETCH(QStringList, pasted);
        QFETCH(bool, offerKept);
        QFETCH(int, pendingRemovals);
        QFETCH(bool, pendingFailure);

        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        const std::optional<QUuid> id = withHistoryID ? std::optional(QUuid::createUuid()) : std::nullopt;
        h.workspace.frontmost->id = frontmost;
        h.pipeline->delivery().setFailedCleanupOffer(Offer { id, raw, editor, rawPastePosted });
        // An empty cleaned text is what makes the clean-up count as rejected. For 2 no answer is
        // set, and the harness's initial one has to lead to the failed outcome.
        if (cleanup == 0)
            h.cleanup.answer = verifiedCleanup(cleanedText, raw);
        else if (cleanup == 1)
            h.cleanup.answer = verifiedCleanup(QString(), raw);
        h.paste.replaceOutcome = replaceOutcome;
        h.pending.removes = pendingRemoves;

        retry(h);

        QCOMPARE(h.indicator.shown.first().state, IndicatorState::simple(Kind::processing));
        QCOMPARE(*h.lastShown(), shown);
        QCOMPARE(h.sounds.cues, cues);
        if (!logLine.isEmpty())
            QCOMPARE(log.matching(logLine).size(), 1);
        QCOMPARE(int(h.paste.replacements.size()), replacements);
        if (replacements == 1) {
            QCOMPARE(h.paste.replacements.front().earlier, raw);
            QCOMPARE(h.paste.replacements.front().replacement, cleanedText);
        }
        QCOMPARE(h.paste.pasted, pasted);
        QCOMPARE(bool(h.pipeline->failedCleanupOffer()), offerKept);
        // Losing the offer and writing History go together: an offer still held means no entry was
        // added.
        if (!offerKept) {
            // The History entry is rewritten under its id as cleaned text.
            QCOMPARE(h.history.added.size(), size_t(1));
            // Compares optionals, so the row without a History id expects an entry with no id as
            // well.
            QCOMPARE(h.history.added.front().id, id);
            QCOMPARE(h.history.added.front().text, cleanedText);
            QVERIFY(h.history.added.front().aiProcessed);
        } else {
            QVERIFY(h.history.added.empty());
        }
        QCOMPARE(h.pending.removed.size(), pendingRemovals);
        QCOMPARE(h.pending.failures.size(), pendingFailure ? 1 : 0);
        if (pendingFailure)
            QCOMPARE(h.pending.failures.first().second,
                QStringLiteral("Reframe retry succeeded, but retained audio could not be removed"));
        QCOMPARE(h.pipeline->state(), State::idle);
    }

    void aSecondTapWhileTheFirstRunsIsIgnored()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.pipeline->delivery().setFailedCleanupOffer(Offer { QUuid::createUuid(), raw, editor, true });
        h.cleanup.answer = verifiedCleanup(cleanedText, raw);
        h.pipeline->setState(State::processing); // as while the first retry waits
        retry(h);
        QCOMPARE(log.matching(QStringLiteral("Reframe retry ignored — pipeline is already active")).size(), 1);
        QVERIFY(h.cleanup.requests.empty());
        // The refusal must leave the offer usable: the same offer now gives one request and is
        // gone afterwards.
        h.pipeline->setState(State::idle);
        retry(h);
        QCOMPARE(h.cleanup.requests.size(), size_t(1));
        QVERIFY(!h.pipeline->failedCleanupOffer());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineCleanupRetry)

} // namespace PipelineCleanupRetryTests

#include "tst_PipelineCleanupRetry.moc"
