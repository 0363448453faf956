/*
 * Tests a centre that holds one banner at a time and clears it after a display time. The time
 * comes from an injected Sleep, so the tests end waits by hand: ManualSleep on a signal,
 * SteppedSleep one by one where two waits overlap. A replaced banner's wait is left running, and
 * its end must not touch the newer banner. Further tests check that an Undo offer runs just one of
 * its two callbacks, and that a wait may outlive the centre.
 */
#include "Views/Components/AppNotificationCenter.h"

#include "support/ManualSleep.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QtTest>

namespace AppNotificationCenterTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {
using Style = AppNotification::Style;

// Makes a banner with a title and no message. Each call gives a new id, so two banners with the
// same title are not equal.
AppNotification banner(const char* title)
{
    return AppNotification(QString::fromUtf8(title), std::nullopt, Style::success);
}

// Sleeps that end one at a time, oldest first, so a test can end a replaced banner's
// wait while its successor's is still running.
class SteppedSleep : public QObject {
    Q_OBJECT
public:
    QList<std::chrono::milliseconds> requested;
    // Suspended sleeps, oldest first. A handle stays here until endOldest takes it off, so it is
    // resumed once.
    QList<std::coroutine_handle<>> waiting;
    // Counts sleeps that got past their suspension. It gives a test something to wait for when
    // ending a sleep should change nothing else.
    int ended = 0;

    Sleep sleep()
    {
        // The captured `this` lives in the lambda, not in the coroutine's frame, so the Sleep must
        // stay alive until `++ended` has run.
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            requested.append(duration);
            Step step { this };
            co_await step;
            ++ended;
        };
    }
    // Takes the handle off the list at once but resumes it from the event loop, so callers need a
    // QTRY check to see the effect. A failed QVERIFY leaves only this function, not the calling
    // test.
    void endOldest()
    {
        QVERIFY(!waiting.isEmpty());
        const std::coroutine_handle<> next = waiting.takeFirst();
        QMetaObject::invokeMethod(
            this, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    // Suspends each time, as await_ready is false, and hands the coroutine's handle to the owner.
    // Nothing is scheduled to resume it; that is left to endOldest.
    struct Step {
        SteppedSleep* owner;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting) { owner->waiting.append(awaiting); }
        void await_resume() const noexcept { }
    };
};
} // namespace

class tst_AppNotificationCenter : public QObject {
    Q_OBJECT
private slots:
    void bannerValues()
    {
        // The message is an empty string, not an absent one, and showsMessage must still say there
        // is none.
        const AppNotification a(QStringLiteral("Saved"), QString(), Style::success);
        const AppNotification b(QStringLiteral("Saved"), QString(), Style::success);
        QVERIFY(a.id != b.id);
        QVERIFY(a != b);
        QVERIFY(!a.showsMessage());
        QVERIFY(AppNotification(QStringLiteral("x"), QStringLiteral("y"), Style::error).showsMessage());
        QCOMPARE(AppNotification::iconName(Style::warning), QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(AppNotification::accentColor(Style::error), Tokens::Color::err);
        QCOMPARE(AppNotification::accentColor(Style::information), Tokens::Color::accent);
    }

    void dismissesAfterTheDisplayDuration()
    {
        test::ManualSleep sleep;
        AppNotificationCenter center(5s, sleep.sleep());
        QSignalSpy changed(&center, &AppNotificationCenter::notificationChanged);
        const AppNotification shown = banner("Copied");
        center.show(shown);
        QCOMPARE(center.notification(), shown);
        // Checked without a turn of the event loop: `show` must have asked for the sleep by the
        // time it returns.
        QCOMPARE(sleep.requested, (QList<std::chrono::milliseconds> { 5s }));
        emit sleep.elapse();
        QTRY_VERIFY(!center.notification());
        QVERIFY(!center.hasPendingDismissal());
        // One signal for the banner shown and one for it cleared.
        QCOMPARE(changed.count(), 2);
    }

    void aReplacedBannerNeverClearsItsSuccessor()
    {
        SteppedSleep sleep;
        AppNotificationCenter center(5s, sleep.sleep());
        const AppNotification first = banner("First");
        const AppNotification second = banner("Second");
        center.show(first);
        center.show(second);
        QCOMPARE(center.notification(), second);
        QCOMPARE(sleep.waiting.size(), 2);

        sleep.endOldest(); // the first banner's time is up
        // Without this wait the checks below would run before the queued resume, and would pass
        // whatever the end of the first wait does.
        QTRY_COMPARE(sleep.ended, 1);
        QCOMPARE(center.notification(), second);
        QVERIFY(center.hasPendingDismissal());

        sleep.endOldest();
        QTRY_VERIFY(!center.notification());
    }

    void showingTheSameBannerAgainRestartsItsTime()
    {
        SteppedSleep sleep;
        AppNotificationCenter center(5s, sleep.sleep());
        const AppNotification shown = banner("Again");
        center.show(shown);
        // Both waits now belong to the same id, so comparing ids alone would let the first one
        // clear the banner early.
        center.show(shown);
        sleep.endOldest();
        QTRY_COMPARE(sleep.ended, 1);
        QCOMPARE(center.notification(), shown);
        sleep.endOldest();
        QTRY_VERIFY(!center.notification());
    }

    // A banner offering Undo ends one of two ways, exactly once: taken, its `undo`
    // runs; going any other way, its `gone` does.
    void anUndoEndsOneWayOnce_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("ran");
        QTest::newRow("taken") << "take"
                               << "undo";
        QTest::newRow("time ran out") << "elapse"
                                      << "gone";
        QTest::newRow("replaced by another banner") << "replace"
                                                    << "gone";
        QTest::newRow("the window closed") << "close"
                                           << "gone";
        // Handled by the last branch of the test: the time runs out first, and Undo is taken after
        // that.
        QTest::newRow("a stale banner's Undo") << "take stale"
                                               << "gone";
    }
    void anUndoEndsOneWayOnce()
    {
        QFETCH(QString, end);
        QFETCH(QString, ran);
        test::ManualSleep sleep;
        auto center = std::make_unique<AppNotificationCenter>(5s, sleep.sleep());
        QStringList events;
        AppNotificationCenter::Undo undo;
        // Records whether the banner is still up when the callback runs. A centre that ran it
        // before clearing would log the longer text and fail the comparison with "undo".
        undo.undo = [&events, &center] { events << (center->notification() ? "undo, still shown" : "undo"); };
        undo.gone = [&events] { events << "gone"; };
        const AppNotification offered = banner("2 entries deleted");
        QVERIFY(!center->offersUndo());
        center->show(offered, undo);
        QVERIFY(center->offersUndo());
        QVERIFY(events.isEmpty());
        if (end == u"take") {
            QVERIFY(center->takeUndo(offered.id));
            QVERIFY(!center->takeUndo(offered.id));
            QVERIFY(!center->notification());
        } else if (end == u"elapse") {
            emit sleep.elapse();
            QTRY_VERIFY(!center->notification());
        } else if (end == u"replace") {
            center->show(banner("Saved"));
            QVERIFY(!center->offersUndo());
            QVERIFY(!center->takeUndo(offered.id));
        } else if (end == u"close") {
            // The destructor has to run `gone` itself: no event loop turns between here and the
            // comparison.
            center.reset();
        } else {
            emit sleep.elapse();
            QTRY_VERIFY(!center->notification());
            QVERIFY(!center->takeUndo(offered.id));
        }
        QCOMPARE(events, QStringList { ran });
        // Nothing later runs either again.
        if (center) {
            emit sleep.elapse();
            QTRY_COMPARE(sleep.waiting, 0);
            // Destroyed while `events` still exists, so a second callback run by the destructor
            // would show in the last check.
            center.reset();
        }
        QCOMPARE(events, QStringList { ran });
    }

    void aCentreGoneBeforeTheWaitEndsIsLeftAlone()
    {
        test::ManualSleep sleep;
        auto center = std::make_unique<AppNotificationCenter>(5s, sleep.sleep());
        center->show(banner("Gone"));
        center.reset();
        emit sleep.elapse();
        // The wait is ended after its centre is gone; the count reaching 0 shows that it still
        // finishes.
        QTRY_COMPARE(sleep.waiting, 0);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AppNotificationCenter)

} // namespace AppNotificationCenterTests

#include "tst_AppNotificationCenter.moc"
