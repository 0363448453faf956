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
    QList<std::coroutine_handle<>> waiting;
    int ended = 0;

    Sleep sleep()
    {
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            requested.append(duration);
            Step step { this };
            co_await step;
            ++ended;
        };
    }
    void endOldest()
    {
        QVERIFY(!waiting.isEmpty());
        const std::coroutine_handle<> next = waiting.takeFirst();
        QMetaObject::invokeMethod(
            this, [next] { next.resume(); }, Qt::QueuedConnection);
    }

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
        QCOMPARE(sleep.requested, (QList<std::chrono::milliseconds> { 5s }));
        emit sleep.elapse();
        QTRY_VERIFY(!center.notification());
        QVERIFY(!center.hasPendingDismissal());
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
        center.show(shown);
        sleep.endOldest();
        QTRY_COMPARE(sleep.ended, 1);
        QCOMPARE(center.notification(), shown);
        sleep.endOldest();
        QTRY_VERIFY(!center.notification());
    }

    void aCentreGoneBeforeTheWaitEndsIsLeftAlone()
    {
        test::ManualSleep sleep;
        auto center = std::make_unique<AppNotificationCenter>(5s, sleep.sleep());
        center->show(banner("Gone"));
        center.reset();
        emit sleep.elapse();
        QTRY_COMPARE(sleep.waiting, 0);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AppNotificationCenter)

} // namespace AppNotificationCenterTests

#include "tst_AppNotificationCenter.moc"
