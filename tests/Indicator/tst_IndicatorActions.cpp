/*
 * Drives the indicator controller through clicks, countdowns and learned-term updates, and checks
 * the callbacks, log lines and state that result. Settings, clipboard, panel, timers and sleeps
 * are fakes, so time passes only when a test says so. Result and answer cards count down on the
 * manual sleep, while the delay after a copy uses a manual timer; the two must be advanced
 * separately. Sleeps that have become outdated are not taken back but wake later and find
 * themselves superseded, so several tests release them before going on. Learned terms are shown at
 * once, merged into a visible notice or queued until the indicator is free.
 */
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorLearnedTermsNotice.h"

#include "support/FakeIndicatorPanel.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace IndicatorActionsTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Kind = IndicatorState::Kind;
using Region = IndicatorHitRegion;
using test::FakeIndicatorPanel;
using test::ManualContinuousTimer;

namespace {

// The number is padded to the twelve digits of the id's last group, so term(3) has an id ending in
// 000000000003 and the text "term3". Equal numbers give equal ids, which lets a test withdraw a
// term by building it again.
VocabularyTerm term(int n, const QString& text = {})
{
    VocabularyTerm t;
    t.id = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
    t.term = text.isEmpty() ? QStringLiteral("term%1").arg(n) : text;
    t.source = VocabularyTermSource::learned;
    return t;
}

QList<VocabularyTerm> terms(std::initializer_list<int> ns)
{
    QList<VocabularyTerm> out;
    for (int n : ns)
        out.append(term(n));
    return out;
}

// Reads the numbers back out of the default texts by skipping the four letters of "term". A term
// with a text of its own does not fit this and would usually come out as 0.
QList<int> numbers(const QList<VocabularyTerm>& list)
{
    QList<int> out;
    for (const auto& t : list)
        out.append(t.term.mid(4).toInt());
    return out;
}

// The settings, sleep and clipboard are declared before the controller and so outlive it. The
// panel and timers are owned by the controller; the fixture keeps plain pointers to them, valid
// only as long as the controller lives.
struct Fixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    test::ManualSleep sleep;
    test::FakePasteboard pasteboard;
    FakeIndicatorPanel* panel = nullptr;
    QHash<IndicatorController::Timer, ManualContinuousTimer*> timers;
    std::unique_ptr<IndicatorController> controller;
    QStringList calls;

    explicit Fixture(bool alwaysVisible = true)
    {
        // Written before the controller is built, so that its very first state already follows the
        // setting.
        defaults->setValue(QStringLiteral("indicator.alwaysVisible"), alwaysVisible);
        auto owned = std::make_unique<FakeIndicatorPanel>();
        panel = owned.get();
        controller = std::make_unique<IndicatorController>(
            *defaults, std::move(owned), sleep.sleep(), [this](IndicatorController::Timer which) {
                auto timer = std::make_unique<ManualContinuousTimer>();
                timers.insert(which, timer.get());
                return timer;
            });
        controller->setPasteboard(&pasteboard);
    }
    // A timer exists here only once the controller has asked the factory for it; looking up
    // another one would dereference null.
    ManualContinuousTimer& timer(IndicatorController::Timer which) { return *timers.value(which); }
    // The callbacks write into one list, so a comparison checks which ones ran, how often and in
    // which order.
    void setCallbacks()
    {
        controller->onDictateTapped = [this] { calls << "dictate"; };
        controller->onTransformsTapped = [this] { calls << "transforms"; };
        controller->onConciseTapped = [this] { calls << "concise"; };
        controller->onCancelTapped = [this] { calls << "cancel"; };
        controller->onConfirmTapped = [this] { calls << "confirm"; };
        controller->onCleanupRetry = [this] { calls << "retry"; };
        controller->onAskSourceTapped = [this](const QUrl& url) { calls << url.toString(); };
        controller->onUndoLearnedTerms = [this](const QList<QUuid>& ids) {
            // The last two digits are enough to tell the test ids apart: term(3) is recorded as
            // "03".
            for (const auto& id : ids)
                calls << id.toString(QUuid::WithoutBraces).right(2);
        };
    }
    // One second of the countdown's sleep.
    void second()
    {
        // Exactly one sleeper may be waiting, because the signal wakes all of them at once and a
        // leftover from an earlier card would blur the step. A failed check here returns only from
        // this helper, not from the calling test.
        QCOMPARE(sleep.waiting, 1);
        const qsizetype before = sleep.requested.size();
        emit sleep.elapse();
        // The countdown wakes and sleeps again, or ends.
        QTRY_VERIFY(sleep.requested.size() > before || sleep.waiting == 0);
    }
};

} // namespace

class tst_IndicatorActions : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a state, whether the cluster is expanded, the clicked region and what must
    // follow. An empty line means that the log is not checked for that row.
    void dispatch_data()
    {
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("region");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("expandedAfter");
        const auto idle = IndicatorState::idle();
        QTest::newRow("mic") << idle << true << int(Region::mic) << "Control cluster: dictate tapped"
                             << QStringList { "dictate" } << false;
        QTest::newRow("concise") << idle << true << int(Region::concise) << "Control cluster: concise tapped"
                                 << QStringList { "concise" } << false;
        QTest::newRow("allTransforms") << idle << true << int(Region::allTransforms)
                                       << "Control cluster: all transforms tapped" << QStringList { "transforms" }
                                       << false;
        // Unlike the other cluster buttons, this one calls nothing back and leaves the cluster
        // open, since it only reveals the transform shortcut.
        QTest::newRow("transforms") << idle << true << int(Region::transforms) << "Control cluster: transforms tapped"
                                    << QStringList {} << true;
        // Without an expanded cluster the click is still logged but must not open anything.
        QTest::newRow("transforms collapsed") << idle << false << int(Region::transforms)
                                              << "Control cluster: transforms tapped" << QStringList {} << false;
        QTest::newRow("cancel") << IndicatorState::simple(Kind::askRecording) << false << int(Region::cancel)
                                << "Recording pill: discard tapped" << QStringList { "cancel" } << false;
        QTest::newRow("confirm") << IndicatorState::simple(Kind::askRecording) << false << int(Region::confirm)
                                 << "Recording pill: confirm tapped" << QStringList { "confirm" } << false;
        QTest::newRow("cleanupRetry") << IndicatorState::simple(Kind::cleanupFailed) << false
                                      << int(Region::cleanupRetry) << QString() << QStringList { "retry" } << false;
        // The second source has no title, which must not keep its link from being opened.
        const QList<AssistantSource> sources { { QStringLiteral("One"), QUrl(QStringLiteral("https://one.example/")) },
            { QString(), QUrl(QStringLiteral("https://two.example/")) } };
        QTest::newRow("sourceOne") << IndicatorState::askAnswer(QStringLiteral("a"), sources) << false
                                   << int(Region::sourceOne) << QString() << QStringList { "https://one.example/" }
                                   << false;
        QTest::newRow("sourceTwo") << IndicatorState::askAnswer(QStringLiteral("a"), sources) << false
                                   << int(Region::sourceTwo) << QString() << QStringList { "https://two.example/" }
                                   << false;
        // Only the first source is kept, so the second region has nothing behind it and the click
        // must be ignored, not read past the end of the list.
        QTest::newRow("sourceTwo of one") << IndicatorState::askAnswer(QStringLiteral("a"), sources.mid(0, 1)) << false
                                          << int(Region::sourceTwo) << QString() << QStringList {} << false;
        // The ids are out of numeric order on purpose: the undo has to pass them on in the order
        // of the notice, 3, 1, 2.
        QTest::newRow("undo") << IndicatorState::learnedTerms(terms({ 3, 1, 2 })) << false << int(Region::learnedUndo)
                              << "Learned-terms notice: undo 3 term(s)" << QStringList { "03", "01", "02" } << false;
    }
    void dispatch()
    {
        QFETCH(IndicatorState, state);
        QFETCH(bool, expanded);
        QFETCH(int, region);
        QFETCH(QString, line);
        QFETCH(QStringList, calls);
        QFETCH(bool, expandedAfter);
        Fixture f;
        f.setCallbacks();
        f.controller->show(state);
        if (expanded)
            f.controller->expand();
        // Capturing starts after the state is shown, so lines logged by the presentation cannot
        // satisfy the check on the click.
        test::LogCapture log(QStringLiteral("indicator"));
        f.controller->indicatorClicked(Region(region));
        QCOMPARE(f.calls, calls);
        if (!line.isEmpty())
            QVERIFY2(log.lines().contains(line), qPrintable(log.lines().join('\n')));
        QCOMPARE(f.controller->isExpanded(), expandedAfter);
        // The revealed shortcut needs room, so the panel must have been resized within the same
        // click.
        if (Region(region) == Region::transforms && expanded) {
            QVERIFY(f.controller->isTransformShortcutVisible());
            QCOMPARE(f.panel->frame().width(), 170);
        }
    }

    // A controller without callbacks must survive each click. The mic button still collapses the
    // cluster, a retry leaves the card as it is because nothing took it on, and dismissing works
    // without any callback.
    void unsetCallbacksOnlyLogAndCollapse()
    {
        Fixture f;
        f.controller->show(IndicatorState::idle());
        f.controller->expand();
        f.controller->indicatorClicked(Region::mic);
        QVERIFY(!f.controller->isExpanded());
        f.controller->show(IndicatorState::simple(Kind::cleanupFailed));
        f.controller->indicatorClicked(Region::cleanupRetry);
        QCOMPARE(f.controller->state().kind(), Kind::cleanupFailed);
        f.controller->indicatorClicked(Region::cleanupDismiss);
        QCOMPARE(f.controller->state().kind(), Kind::idle);
    }

    // The countdown starts at 5 when the card is shown, and its first sleep is requested then.
    // Four wake-ups lead to 1, and the fifth closes the card instead of showing 0.
    void countdownRunsFiveToOneThenDismisses()
    {
        Fixture f;
        f.controller->show(IndicatorState::result(QStringLiteral("text"), true));
        QCOMPARE(f.controller->resultCountdown(), 5);
        for (int expected : { 4, 3, 2, 1 }) {
            f.second();
            QCOMPARE(f.controller->resultCountdown(), expected);
        }
        f.second();
        QCOMPARE(f.controller->state().kind(), Kind::idle);
        QCOMPARE(f.controller->resultCountdown(), std::nullopt);
        // Five sleeps of one second each and no sixth: the countdown must not go to sleep again
        // after closing the card.
        QCOMPARE(f.sleep.requested, QList<std::chrono::milliseconds>(5, 1000ms));
    }

    // The same ending with the pill not always visible: closing a card must lead to hidden, not to
    // an idle pill.
    void countdownEndHidesWithoutAlwaysVisible()
    {
        Fixture f(false);
        f.controller->show(IndicatorState::askAnswer(QStringLiteral("answer"), {}));
        for (int i = 0; i < 5; ++i)
            f.second();
        QCOMPARE(f.controller->state().kind(), Kind::hidden);
        QVERIFY(!f.panel->visible);
    }

    // A result card counts as busy, so the terms wait in the queue. Closing the card would lead to
    // idle, and it is this change that brings the notice out, without a separate call.
    void queuedNoticeReplacesIdleWhenTheCardCloses()
    {
        Fixture f;
        f.controller->show(IndicatorState::result(QStringLiteral("text"), true));
        f.controller->updateLearnedTerms(terms({ 1, 2 }), {});
        f.controller->indicatorClicked(Region::close);
        QCOMPARE(f.controller->state().kind(), Kind::learnedTerms);
        QCOMPARE(numbers(f.controller->state().terms()), (QList<int> { 1, 2 }));
    }

    void copyStopsTheCountdownAndClosesLater()
    {
        Fixture f;
        // The controller keeps using the same timer object, so this reference stays good for the
        // whole test. It is const, which is why stopping and elapsing go through the fixture.
        const auto& dismiss = f.timer(IndicatorController::Timer::resultDismiss);
        f.controller->show(IndicatorState::result(QStringLiteral("hello 👋"), false));
        test::LogCapture log(QStringLiteral("indicator"));
        f.controller->indicatorClicked(Region::copyText);
        QCOMPARE(f.pasteboard.string(), QStringLiteral("hello 👋"));
        QVERIFY(f.controller->didCopy());
        QCOMPARE(f.controller->resultCountdown(), std::nullopt);
        // The log counts characters and not UTF-16 units: five letters, a space and one emoji make
        // 7, although the QString holds 8 units.
        QVERIFY(log.lines().contains(QStringLiteral("Result panel: copied 7 chars to the clipboard")));
        QVERIFY(dismiss.isActive());
        QCOMPARE(dismiss.interval, 700ms);
        // The stale countdown step finds its generation gone.
        emit f.sleep.elapse();
        // The sleep begun by the card is still pending after the copy. Once it wakes, the card
        // must still be there, or the copy confirmation would be cut short.
        QTRY_COMPARE(f.sleep.waiting, 0);
        QCOMPARE(f.controller->state().kind(), Kind::result);

        // A second copy restarts the 0.7 s.
        f.timer(IndicatorController::Timer::resultDismiss).stop();
        // The timer was stopped by hand, so finding it active afterwards proves that this second
        // copy started it.
        f.controller->indicatorClicked(Region::copyText);
        QVERIFY(dismiss.isActive());
        f.timer(IndicatorController::Timer::resultDismiss).elapse();
        QCOMPARE(f.controller->state().kind(), Kind::idle);
        QVERIFY(!f.controller->didCopy());
    }

    // When the clipboard refuses the text, the card must not claim success or close early: the
    // countdown goes on, no dismissal is scheduled and one line is logged.
    void aCopyTheClipboardDidNotTakeKeepsTheCard()
    {
        Fixture f;
        f.pasteboard.failWrites = true;
        f.controller->show(IndicatorState::result(QStringLiteral("text"), true));
        test::LogCapture log(QStringLiteral("indicator"));
        f.controller->indicatorClicked(Region::copyText);
        QVERIFY(!f.controller->didCopy());
        QVERIFY(!f.timer(IndicatorController::Timer::resultDismiss).isActive());
        QCOMPARE(f.controller->resultCountdown(), 5);
        QCOMPARE(log.matching(QStringLiteral("did not take")).size(), 1);
    }

    void closeActsAtOnceAndTheNextCardStartsFromFive()
    {
        Fixture f;
        f.controller->show(IndicatorState::result(QStringLiteral("one"), true));
        f.second();
        f.second();
        QCOMPARE(f.controller->resultCountdown(), 3);
        f.controller->indicatorClicked(Region::close);
        QCOMPARE(f.controller->state().kind(), Kind::idle);
        // The first card's sleep is still waiting after the close. It is released here, both to
        // show that it cannot harm the next card and to leave exactly one sleeper for second().
        emit f.sleep.elapse();
        QTRY_COMPARE(f.sleep.waiting, 0);
        f.controller->show(IndicatorState::result(QStringLiteral("two"), true));
        QCOMPARE(f.controller->resultCountdown(), 5);
        f.second();
        QCOMPARE(f.controller->resultCountdown(), 4);
    }

    // Reported heights are rounded and kept between 18 and a maximum of 104 for a result or 112
    // for an answer. NaN, which compares false with everything, has to end up at the minimum too.
    void textHeights_data()
    {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<double>("reported");
        QTest::addColumn<double>("stored");
        QTest::newRow("500") << false << 500.0 << 104.0;
        QTest::newRow("500, ask") << true << 500.0 << 112.0;
        QTest::newRow("3") << false << 3.0 << 18.0;
        QTest::newRow("18.4") << false << 18.4 << 18.0;
        QTest::newRow("NaN") << false << qQNaN() << 18.0;
        QTest::newRow("NaN, ask") << true << qQNaN() << 18.0;
        QTest::newRow("60") << false << 60.0 << 60.0;
    }
    void textHeights()
    {
        QFETCH(bool, ask);
        QFETCH(double, reported);
        QFETCH(double, stored);
        Fixture f;
        if (ask)
            f.controller->show(IndicatorState::askAnswer(QStringLiteral("answer"), {}));
        else
            f.controller->show(IndicatorState::result(QStringLiteral("text"), true));
        const int before = f.panel->frameChanges;
        if (ask)
            f.controller->reportAskResultTextHeight(reported);
        else
            f.controller->reportResultTextHeight(reported);
        // The reported height is applied from the event loop and not inside the report, so the
        // loop must run before anything is compared.
        QCoreApplication::processEvents();
        QCOMPARE(ask ? f.controller->askResultTranscriptHeight() : f.controller->resultTranscriptHeight(), stored);
        // 18 is the height a card starts with, so storing it again must not touch the frame.
        // Otherwise the text height is added to the fixed parts: a result reported as 500 gives 76
        // + 104 + 24 = 204, an answer 83 + 112 + 24 = 219.
        if (stored == 18.0)
            QCOMPARE(f.panel->frameChanges, before);
        else
            QCOMPARE(f.panel->frame().height(), qRound((ask ? 83 : 76) + stored + 24));
    }

    void aHeightReportedAfterTheCardChangedIsDropped()
    {
        Fixture f;
        f.controller->show(IndicatorState::result(QStringLiteral("text"), true));
        f.controller->reportResultTextHeight(80);
        // The other card appears before the event loop has applied the 80, so the pending height
        // belongs to a card that is gone and the stored value stays at 18.
        f.controller->show(IndicatorState::askAnswer(QStringLiteral("answer"), {}));
        QCoreApplication::processEvents();
        QCOMPARE(f.controller->resultTranscriptHeight(), 18.0);
    }

    // Each step: (added, removed, state before) → (result, state after, queue after).
    void learnedTermsSequences()
    {
        // One controller is led through the whole life of a notice, so each step depends on the
        // one before. Throughout, updateLearnedTerms returns true only if the notice is on screen
        // after the call; queuing, closing and doing nothing give false.
        Fixture f;
        test::LogCapture log(QStringLiteral("indicator"));
        // Two terms while recording: queued, with the count.
        f.controller->show(IndicatorState::simple(Kind::recording));
        QVERIFY(!f.controller->updateLearnedTerms(terms({ 1, 2 }), {}));
        QCOMPARE(numbers(f.controller->queuedLearnedTerms()), (QList<int> { 1, 2 }));
        QVERIFY(log.lines().contains(QStringLiteral("Learned-terms notice queued — indicator busy (2 term(s))")));
        // A second batch, one id again and one new: listed once, at its first place.
        QVERIFY(!f.controller->updateLearnedTerms(terms({ 2, 3 }), {}));
        QCOMPARE(numbers(f.controller->queuedLearnedTerms()), (QList<int> { 1, 2, 3 }));
        // A withdrawal shortens the queue.
        QVERIFY(!f.controller->updateLearnedTerms({}, { term(1).id }));
        QCOMPARE(numbers(f.controller->queuedLearnedTerms()), (QList<int> { 2, 3 }));
        // done is still busy; idle shows the queue.
        f.controller->show(IndicatorState::simple(Kind::done));
        QCOMPARE(f.controller->state().kind(), Kind::done);
        f.controller->show(IndicatorState::idle());
        QCOMPARE(f.controller->state().kind(), Kind::learnedTerms);
        QCOMPARE(numbers(f.controller->state().terms()), (QList<int> { 2, 3 }));
        // The queue must be emptied when it is shown, or the same terms would come up again at the
        // next idle.
        QVERIFY(f.controller->queuedLearnedTerms().isEmpty());
        // A finding on the notice merges in place; the same list changes nothing.
        QVERIFY(f.controller->updateLearnedTerms(terms({ 4 }), {}));
        QCOMPARE(numbers(f.controller->state().terms()), (QList<int> { 2, 3, 4 }));
        QVERIFY(f.controller->updateLearnedTerms(terms({ 3 }), {}));
        QCOMPARE(numbers(f.controller->state().terms()), (QList<int> { 2, 3, 4 }));
        // Withdrawing shown terms re-presents without them; the last one closes it.
        QVERIFY(f.controller->updateLearnedTerms({}, { term(2).id, term(3).id }));
        QCOMPARE(numbers(f.controller->state().terms()), (QList<int> { 4 }));
        QVERIFY(!f.controller->updateLearnedTerms({}, { term(4).id }));
        QCOMPARE(f.controller->state().kind(), Kind::idle);
        // Free: shown at once. Nothing added: false.
        QVERIFY(!f.controller->updateLearnedTerms({}, {}));
        QVERIFY(f.controller->updateLearnedTerms(terms({ 5 }), {}));
        QCOMPARE(f.controller->state().kind(), Kind::learnedTerms);
    }

    // The withdrawal empties the queue before the indicator is free, so neither the later idle
    // state nor the pending expiry may bring the notice back.
    void learnedAndWithdrawnBeforeFreeIsNeverShown()
    {
        Fixture f;
        test::LogCapture log(QStringLiteral("indicator"));
        f.controller->show(IndicatorState::simple(Kind::processing));
        f.controller->updateLearnedTerms(terms({ 1 }), {});
        f.controller->updateLearnedTerms({}, { term(1).id });
        QVERIFY(f.controller->queuedLearnedTerms().isEmpty());
        // The expiry wakes outdated and logs nothing.
        emit f.sleep.elapse();
        QTRY_COMPARE(f.sleep.waiting, 0);
        QVERIFY(log.matching(QStringLiteral("dropped")).isEmpty());
        f.controller->show(IndicatorState::idle());
        QCOMPARE(f.controller->state().kind(), Kind::idle);
    }

    void aQueueLeftBusyFor60sIsDropped()
    {
        Fixture f;
        test::LogCapture log(QStringLiteral("indicator"));
        f.controller->show(IndicatorState::simple(Kind::processing));
        f.controller->updateLearnedTerms(terms({ 1 }), {});
        // The expiry is the latest sleep requested; processing runs no countdown of its own that
        // could stand in its place.
        QCOMPARE(f.sleep.requested.last(), std::chrono::milliseconds(60s));
        // A refill restarts the 60 s: the first expiry finds its generation gone.
        f.controller->updateLearnedTerms(terms({ 2 }), {});
        // The refill leaves the first sleeper waiting beside the new one. The signal below then
        // wakes both, and the single log line shows that the outdated one did nothing.
        QCOMPARE(f.sleep.waiting, 2);
        emit f.sleep.elapse();
        QTRY_COMPARE(f.sleep.waiting, 0);
        // Both woke at once here; only the second is current and drops the queue.
        QVERIFY(f.controller->queuedLearnedTerms().isEmpty());
        QCOMPARE(log.matching(QStringLiteral("Queued learned-terms notice dropped — indicator stayed busy")).size(), 1);
        f.controller->show(IndicatorState::idle());
        QCOMPARE(f.controller->state().kind(), Kind::idle);
    }

    void aFindingWhileExpandedWaitsForTheCollapse()
    {
        Fixture f;
        f.controller->show(IndicatorState::idle());
        f.controller->expand();
        // An expanded cluster counts as busy although the state is idle, so that the notice does
        // not replace buttons the pointer is about to use.
        QVERIFY(!f.controller->updateLearnedTerms(terms({ 1 }), {}));
        // Clicking the cluster's background collapses it, and the collapse must look at the queue
        // just as a change to idle does.
        f.controller->indicatorClicked(Region::cluster);
        QCOMPARE(f.controller->state().kind(), Kind::learnedTerms);
    }

    void messages_data()
    {
        QTest::addColumn<QList<VocabularyTerm>>("list");
        QTest::addColumn<QString>("message");
        // A term with a replacement is still announced by the term itself; the replacement must
        // not appear in the message.
        VocabularyTerm replaced = term(1, QStringLiteral("Kubernetes"));
        replaced.replacement = QStringLiteral("k8s");
        QTest::newRow("one") << QList<VocabularyTerm> { replaced }
                             << QStringLiteral("Added \u201CKubernetes\u201D to Dictionary");
        QTest::newRow("spaces kept") << QList<VocabularyTerm> { term(1, QStringLiteral(" a b ")) }
                                     << QStringLiteral("Added \u201C a b \u201D to Dictionary");
        QTest::newRow("two") << terms({ 1, 2 }) << QStringLiteral("Added 2 words to Dictionary");
        // An empty list takes the plural wording, so only a list of exactly one term is quoted by
        // name.
        QTest::newRow("none") << QList<VocabularyTerm>() << QStringLiteral("Added 0 words to Dictionary");
    }
    void messages()
    {
        QFETCH(QList<VocabularyTerm>, list);
        QFETCH(QString, message);
        QCOMPARE(IndicatorLearnedTermsNotice::message(list), message);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_IndicatorActions)

} // namespace IndicatorActionsTests

#include "tst_IndicatorActions.moc"
