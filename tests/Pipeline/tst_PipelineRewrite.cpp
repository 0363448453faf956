/*
 * Drives the recording pipeline's selection rewrite, transforms and private paste against fakes,
 * and checks what each run leaves behind: log lines, indicator states, sound cues, history entries
 * and the pipeline's state. A test builds a harness of its own, scripts the fakes, starts the
 * action through a hotkey callback or through run(), then reads what the fakes recorded. The
 * script has to be in place before the action starts, and the log capture too, as the assertions
 * follow directly. Table-driven tests take their rows from the slot of the same name ending in
 * _data.
 */
#include "Assistant/TransformService.h"
#include "Utilities/FireAndForget.h"

#include "support/FakeTransformHotkeys.h"
#include "support/LogCapture.h"
#include "support/PipelineHarness.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace PipelineRewriteTests {

using namespace quorvik;
using namespace quorvik::test;

using State = RecordingPipeline::PipelineState;
using Cue = SoundFeedback::Cue;
using Kind = IndicatorState::Kind;
using End = SelectionRewriteTransactionResult::Kind;

namespace {

// Starts a pipeline coroutine the way a caller that doesn't await it would, then settles the
// harness. The tests assert right after this returns, so they depend on the task having run to its
// end by then. The task is moved because QCoro tasks can't be copied.
void run(QCoro::Task<> task)
{
    fireAndForget(std::move(task));
    PipelineHarness::settle();
}

// Builds a history entry for the private paste rows. A new id on each call keeps two entries in
// one list distinct; whatever is not set here keeps its default.
ClipboardEntry entry(QString text, bool aiProcessed)
{
    ClipboardEntry e;
    e.id = QUuid::createUuid();
    e.text = std::move(text);
    e.aiProcessed = aiProcessed;
    return e;
}

// The pipeline with a transforms catalogue of its own.
struct TransformsHarness : PipelineHarness {
    // Declared before the service because members are built in declaration order and the service
    // takes this object in its initializer. The defaults it also takes belong to the base, which
    // is complete by then.
    FakeTransformHotkeys transformHotkeys;
    TransformService transforms { transformHotkeys, *defaults };
    // Without this call runTransform stops at its "not wired" error, which
    // aTransformBeforeTheCatalogueIsAttached checks on the plain harness.
    TransformsHarness() { pipeline->setTransforms(&transforms); }
};

} // namespace

class tst_PipelineRewrite : public QObject {
    Q_OBJECT

private slots:
    // The whole successful run, from the hotkey to the history entry. It goes through the hotkey
    // callback instead of calling rewriteSelection, so the natural style checked below is the
    // hotkey's own choice.
    void theRewriteHotkeyRewritesTheSelectionNaturally()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.paste.selection = QStringLiteral("teh cat");
        h.rewrite.answer = QStringLiteral("the cat");
        // The history entry below expects this title as its window name, so the key must be the
        // one the pipeline looks up for the window in front.
        h.workspace.titles.insert(7, QStringLiteral("notes.txt"));
        h.fire(h.hotkeys.onRewriteSelection);

        QCOMPARE(h.rewrite.calls.size(), size_t(1));
        QCOMPARE(h.rewrite.calls.front().text, QStringLiteral("teh cat"));
        QCOMPARE(h.rewrite.calls.front().style, std::optional(RewriteStyle::natural));
        // A plain rewrite is described by its style alone; a prompt goes along when a transform
        // runs, as the transform tests check.
        QVERIFY(!h.rewrite.calls.front().prompt);
        // Lengths are logged in place of the texts: "teh cat" and "the cat" both have 7
        // characters. A size of 1 also rules out the line being logged twice.
        QCOMPARE(log.matching(QStringLiteral("rewrite: Captured 7 chars; rewrite 7 chars")).size(), 1);
        QCOMPARE(h.history.added.size(), size_t(1));
        const auto& added = h.history.added.front();
        QCOMPARE(added.text, QStringLiteral("the cat"));
        // The test sets no application itself, so this id comes from the harness's defaults.
        QCOMPARE(added.source, std::optional<QString>(QStringLiteral("org.example.Editor")));
        QCOMPARE(added.windowName, std::optional<QString>(QStringLiteral("notes.txt")));
        QVERIFY(added.aiProcessed);
        // The rewrite hands over no id with its new entry.
        QVERIFY(!added.id);
        QCOMPARE(h.usageRefreshes, 1);
        // The first and the last state are checked separately: processing has to come up before
        // anything else, and done has to be what remains.
        QCOMPARE(h.indicator.shown.first().state.kind(), Kind::processing);
        QCOMPARE(h.lastShown()->kind(), Kind::done);
        // Comparing the whole list proves that the stop cue is the sole sound, with no start cue
        // before it.
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::stop });
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.summaries.size(), 1);
        QVERIFY(h.summaries.first().contains(QStringLiteral("rewrite_transaction")));
        // The selected and rewritten texts never reach the log.
        QVERIFY(log.matching(QStringLiteral("teh cat")).isEmpty());
        QVERIFY(log.matching(QStringLiteral("the cat")).isEmpty());
    }

    // Each row pairs one end of the transaction or paste with everything the user and the log
    // should see. Rows with a null selection are told apart by "end"; rows with a selection pass 0
    // there and differ in the paste outcome instead. The end travels as an int and is cast back in
    // the test.
    void theRunsOutcomes_data()
    {
        QTest::addColumn<QString>("selection"); // null: the transaction ends without one
        QTest::addColumn<int>("end");
        QTest::addColumn<PasteOutcome>("paste");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<Cue>("cue");
        QTest::addColumn<bool>("stored");

        const PasteOutcome posted = PasteOutcome::eventPosted();
        const PasteOutcome notPosted = PasteOutcome::failed(PasteFailure {});
        // QString() is null, not merely empty, and the test checks isNull(). An empty literal here
        // would be handed to the fake as a selection.
        QTest::newRow("no selection") << QString() << int(End::noSelection) << posted
                                      << QStringLiteral("rewrite: No text selection captured")
                                      << IndicatorState::error(QStringLiteral("No text selected")) << Cue::error
                                      << false;
        QTest::newRow("modifiers held") << QString() << int(End::modifierKeysStillHeld) << posted
                                        << QStringLiteral("rewrite: modifier keys remained held; shortcut suppressed")
                                        << IndicatorState::error(QStringLiteral("Release modifier keys and try again"))
                                        << Cue::error << false;
        QTest::newRow("no accessibility")
            << QString() << int(End::accessibilityPermissionMissing) << posted
            << QStringLiteral("rewrite: Accessibility permission not granted")
            << IndicatorState::error(QStringLiteral("Accessibility permission required")) << Cue::error << false;
        // The test scripts no answer, so the harness's default "rewritten" is used, which gives
        // the 9 characters in the log line.
        QTest::newRow("posted") << QStringLiteral("teh cat") << 0 << posted
                                << QStringLiteral("rewrite: Captured 7 chars; rewrite 9 chars")
                                << IndicatorState::simple(Kind::done) << Cue::stop << true;
        // A paste that fails after a successful rewrite must not lose the text: the result panel
        // shows it and history keeps it, although the cue is the error one. The log line is the
        // same as for a posted paste.
        QTest::newRow("not posted: the panel offers it, still stored")
            << QStringLiteral("teh cat") << 0 << notPosted
            << QStringLiteral("rewrite: Captured 7 chars; rewrite 9 chars")
            << IndicatorState::result(QStringLiteral("rewritten"), true) << Cue::error << true;
    }
    void theRunsOutcomes()
    {
        QFETCH(QString, selection);
        QFETCH(int, end);
        QFETCH(PasteOutcome, paste);
        QFETCH(QString, logLine);
        QFETCH(IndicatorState, shown);
        QFETCH(Cue, cue);
        QFETCH(bool, stored);
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        // Left unset for the null rows, so that the fake transaction finishes with the scripted
        // end and not with a captured text.
        if (!selection.isNull())
            h.paste.selection = selection;
        h.paste.rewriteEnd = End(end);
        h.paste.rewriteOutcome = paste;
        run(h.pipeline->rewriteSelection(RewriteStyle::natural));

        QCOMPARE(log.matching(logLine).size(), 1);
        QCOMPARE(*h.lastShown(), shown);
        QCOMPARE(h.sounds.cues, QList<Cue> { cue });
        // Storing the entry and refreshing the usage go together: 1 and 1 when the rewrite
        // produced text, even if the paste failed, and 0 and 0 otherwise.
        QCOMPARE(h.history.added.size(), size_t(stored ? 1 : 0));
        QCOMPARE(h.usageRefreshes, stored ? 1 : 0);
        QCOMPARE(h.pipeline->state(), State::idle);
        // Runs that end without a selection are summarised too, once each.
        QCOMPARE(h.summaries.size(), 1);
    }

    // The sign-in check comes before the transaction, so a signed-out user's selection and
    // clipboard are left alone. A selection is offered here to show that it isn't picked up.
    void signedOutTouchesNoSelection()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.auth.signedIn = false;
        h.paste.selection = QStringLiteral("teh cat");
        // The final state alone couldn't show a brief trip out of idle and back, so the signal is
        // counted. It must not fire at all.
        QSignalSpy states(h.pipeline.get(), &RecordingPipeline::stateChanged);
        run(h.pipeline->rewriteSelection(RewriteStyle::natural));
        QCOMPARE(h.paste.rewriteTransactions, 0);
        QCOMPARE(log.matching(QStringLiteral("rewrite ignored — not signed in")).size(), 1);
        QCOMPARE(*h.lastShown(), IndicatorState::simple(Kind::signInRequired));
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::error });
        QCOMPARE(states.size(), 0);
        // A refused rewrite is no run, so it gets no summary, unlike the runs that start and then
        // fail.
        QVERIFY(h.summaries.isEmpty());
    }

    // A rewrite requested during a recording is dropped with a log line and nothing else, so the
    // indicator and sounds of the running capture aren't disturbed.
    void aBusyPipelineRefusesSilently()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.fire(h.hotkeys.onToggleRecord);
        QCOMPARE(h.pipeline->state(), State::recording);
        // Counted after the recording has started, since starting it may already have shown states
        // and played cues. Comparing with these counts isolates what the rewrite key adds.
        const qsizetype shownBefore = h.indicator.shown.size();
        const qsizetype cuesBefore = h.sounds.cues.size();
        h.paste.selection = QStringLiteral("teh cat");
        h.fire(h.hotkeys.onRewriteSelection);
        QCOMPARE(log.matching(QStringLiteral("rewrite ignored — pipeline busy (state=recording)")).size(), 1);
        QCOMPARE(h.paste.rewriteTransactions, 0);
        QCOMPARE(h.indicator.shown.size(), shownBefore);
        QCOMPARE(h.sounds.cues.size(), cuesBefore);
        QCOMPARE(h.pipeline->state(), State::recording);
    }

    // Maps each error of the rewrite service to its indicator state, its cues and the code in the
    // log. The cues are a list because a cancelled rewrite plays none.
    void rewriteErrors_data()
    {
        QTest::addColumn<RewriteError>("error");
        QTest::addColumn<IndicatorState>("shown");
        QTest::addColumn<QList<Cue>>("cues");
        QTest::addColumn<QString>("logCode");
        const QList<Cue> error { Cue::error };
        const IndicatorState server = IndicatorState::error(QStringLiteral("Server error"));
        // With a single argument the provider's own text stays off the indicator, which shows the
        // general message. The next row passes a second argument, and that one is shown to the
        // user.
        QTest::newRow("providerFailure") << RewriteError::providerFailure(QStringLiteral("x"))
                                         << IndicatorState::error(QStringLiteral("Rewrite failed")) << error
                                         << QStringLiteral("provider_failure");
        const QString unavailable
            = QStringLiteral("The local backend has no assistant: rewriting and Ask need a hosted deployment.");
        QTest::newRow("providerFailure, the backend says why")
            << RewriteError::providerFailure(unavailable, unavailable) << IndicatorState::error(unavailable) << error
            << QStringLiteral("provider_failure");
        // The "error" text in the JSON body replaces the general message. The plain
        // unexpectedStatus row has the same 503 with the body "b" and falls back to "Server
        // error"; both log http_503, so the code depends on the status and not on the body.
        QTest::newRow("unexpectedStatus, the backend says why")
            << RewriteError(BackendFailure::ofStatus(503, R"({"error":"Down for maintenance"})"))
            << IndicatorState::error(QStringLiteral("Down for maintenance")) << error << QStringLiteral("http_503");
        QTest::newRow("decodingFailed") << RewriteError::decodingFailed(QStringLiteral("x")) << server << error
                                        << QStringLiteral("decoding_failed");
        QTest::newRow("network") << RewriteError::network(QStringLiteral("offline"))
                                 << IndicatorState::error(QStringLiteral("Network error")) << error
                                 << QStringLiteral("network");
        QTest::newRow("unexpectedStatus") << RewriteError::unexpectedStatus(503, QStringLiteral("b")) << server << error
                                          << QStringLiteral("http_503");
        // This error and unauthorized ask the user to sign in, but keep separate codes so the log
        // can tell them apart.
        QTest::newRow("notAuthenticated")
            << RewriteError::notAuthenticated() << IndicatorState::simple(Kind::signInRequired) << error
            << QStringLiteral("not_authenticated");
        QTest::newRow("unauthorized") << RewriteError::unauthorized() << IndicatorState::simple(Kind::signInRequired)
                                      << error << QStringLiteral("unauthorized");
        QTest::newRow("usageLimitReached")
            << RewriteError::usageLimitReached() << IndicatorState::simple(Kind::usageLimitReached) << error
            << QStringLiteral("usage_limit");
        // Cancelling isn't reported as a failure to the user: the indicator goes back to idle. The
        // run is still logged and summarised like the other rows.
        QTest::newRow("cancelled: cleared without a cue")
            << RewriteError::cancelled() << IndicatorState::idle() << QList<Cue>() << QStringLiteral("cancelled");
        QTest::newRow("empty") << RewriteError::empty()
                               << IndicatorState::error(QStringLiteral("Rewrite produced no text")) << error
                               << QStringLiteral("empty");
    }
    void rewriteErrors()
    {
        QFETCH(RewriteError, error);
        QFETCH(IndicatorState, shown);
        QFETCH(QList<Cue>, cues);
        QFETCH(QString, logCode);
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        // A selection is needed for the transaction to reach the rewrite call, where the scripted
        // error comes back.
        h.paste.selection = QStringLiteral("teh cat");
        // The fake's answer holds either a text or an error; tl::unexpected selects the error
        // side.
        h.rewrite.answer = tl::unexpected(error);
        run(h.pipeline->rewriteSelection(RewriteStyle::natural));
        QCOMPARE(*h.lastShown(), shown);
        QCOMPARE(h.sounds.cues, cues);
        QCOMPARE(log.matching(QStringLiteral("rewrite failed: ") + logCode).size(), 1);
        QVERIFY(h.history.added.empty());
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.summaries.size(), 1);
    }

    // Here the transaction itself fails, not the rewrite service. Such an error has no code, so
    // the log says "unknown" with the error's text, while the indicator shows just the general
    // message.
    void aFailureOfAnotherKindSaysRewriteFailed()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.paste.transactionError = SelectionRewriteProviderError(QStringLiteral("clipboard vanished"));
        run(h.pipeline->rewriteSelection(RewriteStyle::natural));
        QCOMPARE(log.matching(QStringLiteral("rewrite failed (unknown): clipboard vanished")).size(), 1);
        QCOMPARE(*h.lastShown(), IndicatorState::error(QStringLiteral("Rewrite failed")));
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::error });
        QCOMPARE(h.pipeline->state(), State::idle);
        QCOMPARE(h.summaries.size(), 1);
    }

    // Uses the plain harness, which attaches no catalogue. The id is a built-in one, so the
    // failure can't be blamed on an unknown id.
    void aTransformBeforeTheCatalogueIsAttached()
    {
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        const QUuid id = TransformService::conciseID();
        run(h.pipeline->runTransform(id));
        QCOMPARE(
            log.matching(QStringLiteral("runTransform(%1) — TransformService not wired").arg(uppercaseUuid(id))).size(),
            1);
        QCOMPARE(*h.lastShown(), IndicatorState::error(QStringLiteral("Internal error")));
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::error });
        QCOMPARE(h.paste.rewriteTransactions, 0);
    }

    // The catalogue is attached but a freshly made id isn't in it. The lookup fails before the
    // transaction, so no selection is touched and the pipeline stays idle.
    void anUnknownTransform()
    {
        TransformsHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        const QUuid id = QUuid::createUuid();
        run(h.pipeline->runTransform(id));
        QCOMPARE(log.matching(QStringLiteral("runTransform: unknown id %1").arg(uppercaseUuid(id))).size(), 1);
        QCOMPARE(*h.lastShown(), IndicatorState::error(QStringLiteral("Transform not found")));
        QCOMPARE(h.sounds.cues, QList<Cue> { Cue::error });
        QCOMPARE(h.paste.rewriteTransactions, 0);
        QCOMPARE(h.pipeline->state(), State::idle);
    }

    void aBuiltInTransformIsNamedAndSendsItsPrompt()
    {
        TransformsHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        // Read from the catalogue instead of being spelled out, so the prompt expected below
        // follows any change to its wording.
        const Transform concise = *h.transforms.transform(TransformService::conciseID());
        h.paste.selection = QStringLiteral("a rather long sentence");
        run(h.pipeline->runTransform(concise.id));
        QCOMPARE(h.rewrite.calls.size(), size_t(1));
        QCOMPARE(h.rewrite.calls.front().prompt, std::optional(concise.prompt));
        // A built-in transform's name may appear in the log. The selection has 22 characters and
        // the default answer "rewritten" has 9.
        QCOMPARE(log.matching(QStringLiteral("transform[Concise]: Captured 22 chars; rewrite 9 chars")).size(), 1);
        QCOMPARE(h.lastShown()->kind(), Kind::done);
    }

    // A name typed by the user can hold personal details, so the log has a placeholder in its
    // place, followed by the transform's id, by which the run can still be identified.
    void aUserTransformsNameStaysOutOfTheLog()
    {
        TransformsHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        const Transform mine = h.transforms.add(
            QStringLiteral("Letter to Dr Smith"), QStringLiteral("mine"), QStringLiteral("Write it as a letter"));
        h.paste.selection = QStringLiteral("hello");
        run(h.pipeline->runTransform(mine.id));
        // The prompt reaches the service unchanged; the name is withheld from the log, not from
        // the request.
        QCOMPARE(h.rewrite.calls.front().prompt, std::optional(QStringLiteral("Write it as a letter")));
        const QString label = QStringLiteral("transform[<private>] ") + uppercaseUuid(mine.id);
        QCOMPARE(log.matching(label + QStringLiteral(": Captured 5 chars; rewrite 9 chars")).size(), 1);
        QVERIFY(log.matching(QStringLiteral("Smith")).isEmpty());
    }

    // Private paste pastes the newest entry as stored and never claims more than it is.
    void privatePaste_data()
    {
        QTest::addColumn<QList<ClipboardEntry>>("history");
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<QStringList>("pasted");
        QTest::addColumn<IndicatorState>("shown");
        // An empty history and a blank newest entry show the same notice. This column tells them
        // apart, as only the first logs "history is empty".
        QTest::addColumn<bool>("emptyLogLine");
        const PasteOutcome posted = PasteOutcome::eventPosted();
        const PasteOutcome clipboardOnly = PasteOutcome::clipboardOnly(PasteFailure {});
        const IndicatorState noneYet = IndicatorState::notice(QStringLiteral("No transcription yet"));
        QTest::newRow("empty history") << QList<ClipboardEntry>() << posted << QStringList() << noneYet << true;
        // The newest entry comes first in the list. When it holds nothing but white space the
        // paste stops there and doesn't fall back to "older".
        QTest::newRow("blank newest entry")
            << QList<ClipboardEntry> { entry(QStringLiteral(" \n "), false), entry(QStringLiteral("older"), true) }
            << posted << QStringList() << noneYet << false;
        // White space matters for deciding whether an entry is blank, but isn't trimmed from what
        // is pasted.
        QTest::newRow("posted, spaces kept")
            << QList<ClipboardEntry> { entry(QStringLiteral("  hello there "), true) } << posted
            << QStringList { QStringLiteral("  hello there ") } << IndicatorState::simple(Kind::done) << false;
        // The text still counts as handed to the paste service, so it is listed as pasted although
        // no keystroke was posted. The panel's flag follows the entry: false for raw words, true
        // for the cleaned entry in the next row.
        QTest::newRow("not posted, raw entry") << QList<ClipboardEntry> { entry(QStringLiteral("raw words"), false) }
                                               << clipboardOnly << QStringList { QStringLiteral("raw words") }
                                               << IndicatorState::result(QStringLiteral("raw words"), false) << false;
        QTest::newRow("not posted, cleaned entry")
            << QList<ClipboardEntry> { entry(QStringLiteral("Clean words."), true) }
            << PasteOutcome::failed(PasteFailure {}) << QStringList { QStringLiteral("Clean words.") }
            << IndicatorState::result(QStringLiteral("Clean words."), true) << false;
    }
    void privatePaste()
    {
        QFETCH(QList<ClipboardEntry>, history);
        QFETCH(PasteOutcome, outcome);
        QFETCH(QStringList, pasted);
        QFETCH(IndicatorState, shown);
        QFETCH(bool, emptyLogLine);
        PipelineHarness h;
        LogCapture log(QStringLiteral("pipeline"));
        h.history.stored = history;
        h.paste.outcome = outcome;
        h.fire(h.hotkeys.onPrivatePaste);
        // The count in the message is the whole history, not the number pasted: the row with the
        // blank entry logs 2 and pastes nothing.
        QCOMPARE(
            log.matching(QStringLiteral("Private-paste hotkey pressed — entries in history: %1").arg(history.size()))
                .size(),
            1);
        QCOMPARE(h.paste.pasted, pasted);
        // Checked just for the rows that reach the paste service, as the others make no call that
        // could set it. It has to be false even when the text got no further than the clipboard.
        if (!pasted.isEmpty())
            QCOMPARE(h.paste.keptOnClipboard, std::optional(false));
        QCOMPARE(*h.lastShown(), shown);
        // Private paste is silent in every row, failures included, where a rewrite would play the
        // error cue.
        QVERIFY(h.sounds.cues.isEmpty());
        // Pasting an entry again must not add a second copy of it to history.
        QVERIFY(h.history.added.empty());
        QCOMPARE(log.matching(QStringLiteral("history is empty")).size(), emptyLogLine ? 1 : 0);
    }

    // Unlike the rewrite, which a busy pipeline refuses, private paste goes through during a
    // recording and leaves the pipeline's state as it was.
    void privatePasteWorksWhileACaptureRecords()
    {
        PipelineHarness h;
        h.fire(h.hotkeys.onToggleRecord);
        QCOMPARE(h.pipeline->state(), State::recording);
        h.history.stored = { entry(QStringLiteral("again"), true) };
        h.fire(h.hotkeys.onPrivatePaste);
        QCOMPARE(h.paste.pasted, QStringList { QStringLiteral("again") });
        QCOMPARE(h.pipeline->state(), State::recording);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PipelineRewrite)

} // namespace PipelineRewriteTests

#include "tst_PipelineRewrite.moc"
