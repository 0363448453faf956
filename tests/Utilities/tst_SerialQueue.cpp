/*
 * Tests that work handed to a SerialQueue runs on the queue's thread and in order, and that its
 * result comes back to the coroutine that awaited it. Each test builds a queue and a coroutine
 * that awaits `run`, then drives it with QCoro::waitFor, which spins an event loop until the task
 * ends. The checks read what the work wrote by reference only after that wait.
 */
#include "Utilities/SerialQueue.h"

#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <vector>

namespace SerialQueueTests {

using namespace quorvik;

class tst_SerialQueue : public QObject {
    Q_OBJECT
private slots:
    // The work runs on the queue's thread; the coroutine resumes on the thread it
    // awaited from, with the work's value.
    void runHopsThereAndBack()
    {
        SerialQueue queue(QStringLiteral("com.quorvik.test.queue"));
        QThread* const main = QThread::currentThread();
        QThread* ranOn = nullptr;
        QThread* resumedOn = nullptr;
        auto task = [&]() -> QCoro::Task<int> {
            auto hop = queue.run([&] {
                ranOn = QThread::currentThread();
                return 42;
            });
            const int value = co_await hop;
            resumedOn = QThread::currentThread();
            co_return value;
        };
        QCOMPARE(QCoro::waitFor(task()), 42);
        QCOMPARE(ranOn, queue.thread());
        QCOMPARE(resumedOn, main);
    }

    // Awaited runs and plain queued work keep the order they were queued in.
    void runKeepsQueueOrder()
    {
        SerialQueue queue(QStringLiteral("com.quorvik.test.order"));
        std::vector<int> order;
        queue.async([&] { order.push_back(1); });
        auto task = [&]() -> QCoro::Task<> {
            auto hop = queue.run([&] { order.push_back(2); });
            co_await hop;
            // Runs on the test's thread, while 1 and 2 are pushed on the queue's; the await puts
            // this push after both, so the vector needs no lock.
            order.push_back(3);
        };
        QCoro::waitFor(task());
        QCOMPARE(order, (std::vector<int> { 1, 2, 3 }));
    }

    void runMovesOnlyResults()
    {
        SerialQueue queue(QStringLiteral("com.quorvik.test.move"));
        auto task = [&]() -> QCoro::Task<int> {
            auto hop = queue.run([] { return std::make_unique<int>(7); });
            // A unique_ptr cannot be copied, so this compiles only if the result is moved all the
            // way out of the queue.
            std::unique_ptr<int> p = co_await hop;
            co_return *p;
        };
        QCOMPARE(QCoro::waitFor(task()), 7);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SerialQueue)

} // namespace SerialQueueTests

#include "tst_SerialQueue.moc"
