/*
 * Races a LiveTaskHandle against a sleep through LiveTaskDeadline::wait. The wait gives the
 * operation's value if that comes first; otherwise it gives nullopt and asks the operation to
 * stop. ManualSleep takes the place of the real timer, so a test picks the order of the two by
 * emitting elapse or calling finish from a zero timer, which fires once run is turning the event
 * loop. Only the last test uses the built-in sleep.
 */
#include "Live/LiveTaskDeadline.h"

#include "support/TestEntry.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace LiveTaskDeadlineTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

// A sleep that ends when the test says so, or at once when told to fail.
class ManualSleep : public QObject {
    Q_OBJECT
public:
    int started = 0;
    // Stays -1 until a sleep is asked for, a value no test passes on as a duration.
    std::chrono::milliseconds last { -1 };
    bool failAtOnce = false;
    bool throwAtOnce = false;

    // The coroutine reads its captured this only before it suspends. Captures live in the lambda
    // object and not in the coroutine's frame, so a use after co_await would need that object to
    // be still alive.
    LiveTaskDeadline::Sleep sleep()
    {
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<> {
            ++started;
            last = duration;
            // Ends without suspending, as if the time had passed the moment it was asked for.
            if (failAtOnce)
                co_return;
            // Thrown inside the coroutine, so the exception is kept in the task and comes out
            // where the task is awaited, not at the call.
            if (throwAtOnce)
                throw std::runtime_error("sleep failed");
            Elapsed elapsed { this };
            co_await elapsed;
        };
    }

    // Resumes in a later turn, as a real timer's sleep does.
    struct Elapsed {
        ManualSleep* sleep;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> awaiting)
        {
            // The queued connection resumes from the event loop and not from inside emit.
            // Single-shot drops the connection after the first elapse, since resuming the same
            // handle twice is undefined.
            QObject::connect(
                sleep, &ManualSleep::elapse, sleep, [awaiting] { awaiting.resume(); },
                Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        }
        void await_resume() const noexcept { }
    };

signals:
    void elapse();
};

// Turns the event loop until the task is done, which is what lets the zero timers of the tests
// fire.
template <typename T> std::optional<T> run(QCoro::Task<std::optional<T>> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

class tst_LiveTaskDeadline : public QObject {
    Q_OBJECT
private slots:
    void notPositiveBudgetCancelsAtOnce_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("0") << qint64(0);
        QTest::newRow("-1") << qint64(-1);
        // The extreme value would overflow if it were negated or scaled to a finer unit before the
        // check.
        QTest::newRow("INT64_MIN") << std::numeric_limits<qint64>::min();
    }
    void notPositiveBudgetCancelsAtOnce()
    {
        QFETCH(qint64, budget);
        ManualSleep sleep;
        LiveTaskHandle<int> operation;
        auto task = LiveTaskDeadline::wait(operation, budget, sleep.sleep());
        // Decided before the first suspension: no event loop needed.
        QVERIFY(task.isReady());
        QCOMPARE(run(std::move(task)), std::nullopt);
        QVERIFY(operation.stopRequested());
        // The budget is checked before the sleep is asked for, so none is started.
        QCOMPARE(sleep.started, 0);
    }

    void alreadyFinished()
    {
        ManualSleep sleep;
        LiveTaskHandle<int> operation;
        operation.finish(7);
        QCOMPARE(run(LiveTaskDeadline::wait(operation, 5000, sleep.sleep())), std::optional(7));
        QVERIFY(!operation.stopRequested());
        // The sleep is started even though the value is already there, with the budget passed on
        // unchanged as milliseconds; the value still wins.
        QCOMPARE(sleep.started, 1);
        QCOMPARE(sleep.last, 5000ms);
        emit sleep.elapse(); // the loser runs out unobserved
        QVERIFY(!operation.stopRequested());
    }

    void finishesDuringTheWait()
    {
        ManualSleep sleep;
        LiveTaskHandle<QString> operation;
        // The lambda holds a copy of the handle; finishing the copy finishes the operation being
        // waited for, as copies share one state.
        QTimer::singleShot(0, this, [operation] { operation.finish("done"); });
        QCOMPARE(run(LiveTaskDeadline::wait(operation, 100, sleep.sleep())), std::optional<QString>("done"));
        QVERIFY(!operation.stopRequested());
    }

    void outlasted()
    {
        ManualSleep sleep;
        LiveTaskHandle<int> operation;
        QTimer::singleShot(0, &sleep, &ManualSleep::elapse);
        QCOMPARE(run(LiveTaskDeadline::wait(operation, 100, sleep.sleep())), std::nullopt);
        QVERIFY(operation.stopRequested());
        // A value produced later is dropped, and resumes nobody.
        operation.finish(3);
        QCoreApplication::processEvents();
        // The waiter has already been told nullopt, but the handle still keeps the late value.
        QCOMPARE(operation.result(), std::optional(3));
    }

    void tieResumesOnce()
    {
        ManualSleep sleep;
        LiveTaskHandle<int> operation;
        // Both sides end within one turn of the loop, before either waiter has had a chance to run
        // from a queued event.
        QTimer::singleShot(0, this, [&] {
            operation.finish(1);
            emit sleep.elapse();
        });
        const auto outcome = run(LiveTaskDeadline::wait(operation, 100, sleep.sleep()));
        // One of the two, consistently: a time-out has asked the operation to stop.
        QCOMPARE(operation.stopRequested(), !outcome.has_value());
        // A second resume would have crashed the finished coroutine; let any stray run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void finishedEmptyIsNotTimedOut()
    {
        ManualSleep sleep;
        // The value is itself optional, so the result has two levels: an empty outer one means
        // time ran out, an empty inner one that the operation finished with nothing.
        LiveTaskHandle<std::optional<int>> operation;
        QTimer::singleShot(0, this, [operation] { operation.finish(std::nullopt); });
        const std::optional<std::optional<int>> outcome = run(LiveTaskDeadline::wait(operation, 100, sleep.sleep()));
        QVERIFY(outcome.has_value());
        QVERIFY(!outcome->has_value());

        // Nobody finishes this one, so the outer optional must be the empty one.
        LiveTaskHandle<std::optional<int>> slow;
        QTimer::singleShot(0, &sleep, &ManualSleep::elapse);
        QVERIFY(!run(LiveTaskDeadline::wait(slow, 100, sleep.sleep())).has_value());
    }

    void failingSleepIsATimeOut_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("ends at once") << false;
        QTest::newRow("throws") << true;
    }
    void failingSleepIsATimeOut()
    {
        QFETCH(bool, throws);
        ManualSleep sleep;
        // Exactly one of the two flags is set in each row.
        sleep.failAtOnce = !throws;
        sleep.throwAtOnce = throws;
        LiveTaskHandle<int> running;
        // The operation never finishes, so the outcome can come from the sleep alone. In the
        // throwing row the exception must be turned into a time-out; if it passed through wait,
        // run would rethrow it.
        QCOMPARE(run(LiveTaskDeadline::wait(running, 100, sleep.sleep())), std::nullopt);
        QVERIFY(running.stopRequested());
    }

    void handleServesSeveralWaitersOnTheirThread()
    {
        // The coroutine gives 5, or -1 had a stop been requested, so the value also shows that
        // waiting alone asks for no stop.
        auto operation = LiveTaskHandle<int>::launch([](std::stop_token stop) -> QCoro::Task<int> {
            QTimer timer;
            timer.start(1ms);
            co_await timer;
            co_return stop.stop_requested() ? -1 : 5;
        });
        int calls = 0;
        operation.onFinished([&](int v) {
            QCOMPARE(v, 5);
            ++calls;
        });
        QCOMPARE(QCoro::waitFor(operation.finished()), 5);
        // The callback and the waiting coroutine need not be served in the same turn, so the count
        // is given time to reach 1.
        QTRY_COMPARE(calls, 1);
        QCOMPARE(QCoro::waitFor(operation.finished()), 5); // again, after the fact
    }

    void realSleep()
    {
        LiveTaskHandle<int> operation;
        // With no sleep passed, the default one is used; nothing finishes the operation, so 1 ms
        // has to run out.
        QCOMPARE(run(LiveTaskDeadline::wait(operation, 1)), std::nullopt);
        QVERIFY(operation.stopRequested());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveTaskDeadline)

} // namespace LiveTaskDeadlineTests

#include "tst_LiveTaskDeadline.moc"
