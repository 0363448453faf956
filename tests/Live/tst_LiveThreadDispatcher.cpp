#include "Live/LiveThreadDispatcher.h"
#include "Utilities/SerialQueue.h"

#include "support/TestEntry.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace LiveThreadDispatcherTests {

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

// What the thread recorded, read from the test's thread.
struct Journal {
    std::mutex mutex;
    QStringList entries;
    void add(const QString& entry)
    {
        std::lock_guard lock(mutex);
        entries.append(entry);
    }
    QStringList read()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

} // namespace

// The live thread's own loop, run on a queue as the live client runs it: the work, the
// timers and the sockets of that thread depend on it alone.
class tst_LiveThreadDispatcher : public QObject {
    Q_OBJECT

    std::unique_ptr<SerialQueue> queue;

private slots:
    void init() { queue = std::make_unique<SerialQueue>(QStringLiteral("dispatcher-test"), new LiveThreadDispatcher); }
    void cleanup() { queue.reset(); }

    void theThreadRunsItsOwnLoop()
    {
        bool ours = false;
        queue->sync(
            [&] { ours = qobject_cast<LiveThreadDispatcher*>(QAbstractEventDispatcher::instance()) != nullptr; });
        QVERIFY(ours);
    }

    // Work queued from outside and work a work item queues on its own thread, in order;
    // nothing waits for a later wake-up.
    void queuedWorkRunsInOrderWhereverItWasQueuedFrom()
    {
        Journal journal;
        for (int i = 0; i < 50; ++i) {
            queue->async([&journal, i, q = queue.get()] {
                journal.add(QString::number(i));
                if (i % 10 == 0)
                    q->async([&journal, i] { journal.add(QStringLiteral("then %1").arg(i)); });
            });
        }
        QTRY_COMPARE(journal.read().size(), 55);
        const QStringList entries = journal.read();
        for (int i = 0; i < 50; ++i) {
            QVERIFY(entries.indexOf(QString::number(i)) < entries.indexOf(QString::number(i + 1)) || i == 49);
            if (i % 10 == 0)
                QVERIFY(entries.indexOf(QStringLiteral("then %1").arg(i)) > entries.indexOf(QString::number(i)));
        }
    }

    // Single-shot and repeating timers, never early; one stopped, and another restarted,
    // from inside a timeout; the remaining time; deleteLater of the thread's objects.
    void timersFireOnTimeAndCanBeChangedFromTheirOwnTimeouts()
    {
        Journal journal;
        std::atomic<qint64> singleShotAfter = -1;
        std::atomic<int> repeats = 0;
        std::atomic<int> restarted = 0;
        std::atomic<int> remaining = -2;
        std::atomic<bool> deleted = false;
        queue->sync([&] {
            auto* owner = new QObject;
            connect(owner, &QObject::destroyed, [&] { deleted = true; });
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            // Due after the stopped timer below: had that one still fired, it would have
            // fired first.
            auto* once = new QTimer(owner);
            once->setSingleShot(true);
            once->setTimerType(Qt::PreciseTimer);
            connect(once, &QTimer::timeout, [&, clock, owner] {
                singleShotAfter = clock->elapsed();
                owner->deleteLater();
            });
            once->start(30);

            auto* stopper = new QTimer(owner);
            stopper->setSingleShot(true);
            auto* stopped = new QTimer(owner);
            stopped->setSingleShot(true);
            connect(stopped, &QTimer::timeout, [&] { journal.add(QStringLiteral("stopped timer fired")); });
            connect(stopper, &QTimer::timeout, stopped, &QTimer::stop);
            stopper->start(1);
            stopped->start(2);

            auto* repeating = new QTimer;
            repeating->setInterval(1);
            connect(repeating, &QTimer::timeout, [&, repeating] {
                if (++repeats == 5) {
                    repeating->stop();
                    repeating->deleteLater();
                }
            });
            repeating->start();

            auto* again = new QTimer;
            again->setSingleShot(true);
            connect(again, &QTimer::timeout, [&, again] {
                if (++restarted < 3)
                    again->start(1);
                else
                    again->deleteLater();
            });
            again->start(1);

            auto* far = new QTimer(owner);
            far->start(10000);
            remaining = far->remainingTime();
        });
        QTRY_VERIFY(deleted.load());
        QTRY_COMPARE(restarted.load(), 3);
        QVERIFY(singleShotAfter >= 30);
        QTRY_COMPARE(repeats.load(), 5);
        QVERIFY(remaining > 0 && remaining <= 10000);
        QVERIFY(journal.read().isEmpty());
    }

    // Calls at an instant, on the live loop and on a thread running Qt's own: never early,
    // in the order they are due (asked order among equals), one asked from inside another
    // after it; the live loop's wait ends for them with nothing else to wake it.
    void callsAtAnInstantRunWhenDue_data()
    {
        QTest::addColumn<bool>("liveLoop");
        QTest::newRow("the live loop") << true;
        QTest::newRow("Qt's loop") << false;
    }
    void callsAtAnInstantRunWhenDue()
    {
        QFETCH(bool, liveLoop);
        if (!liveLoop)
            queue = std::make_unique<SerialQueue>(QStringLiteral("dispatcher-test"));
        using Clock = LiveThreadDispatcher::Clock;
        Journal journal;
        std::atomic<bool> early = false;
        queue->sync([&] {
            const auto asked = Clock::now();
            const auto at = [&journal, &early, asked](int ms, const QString& name) {
                const auto due = asked + std::chrono::milliseconds(ms);
                return [&journal, &early, due, name] {
                    if (Clock::now() < due)
                        early = true;
                    journal.add(name);
                };
            };
            LiveThreadDispatcher::callOnThisThreadAt(asked + 30ms, at(30, QStringLiteral("30")));
            LiveThreadDispatcher::callOnThisThreadAt(asked + 5ms, at(5, QStringLiteral("5a")));
            LiveThreadDispatcher::callOnThisThreadAt(asked + 5ms, [at] {
                at(5, QStringLiteral("5b"))();
                LiveThreadDispatcher::callOnThisThreadAt(Clock::now(), at(5, QStringLiteral("from 5b")));
            });
        });
        QTRY_COMPARE(journal.read().size(), 4);
        QCOMPARE(journal.read(), QStringList({ "5a", "5b", "from 5b", "30" }));
        QVERIFY(!early.load());
    }

    // Calls posted from another thread: one wakes the sleeping loop by itself; a run of
    // them, posted while the thread is busy between Qt events posted to it, runs in its own
    // order and each after every Qt event posted before it, also when all arrive in one pass.
    void postedCallsRunInOrderAfterTheEventsPostedBeforeThem()
    {
        LiveThreadDispatcher* loop = nullptr;
        queue->sync([&] { loop = qobject_cast<LiveThreadDispatcher*>(QAbstractEventDispatcher::instance()); });
        QVERIFY(loop);
        Journal journal;
        loop->post([&journal] { journal.add(QStringLiteral("alone")); });
        QTRY_COMPARE(journal.read(), QStringList { QStringLiteral("alone") });

        std::atomic<bool> release = false;
        queue->async([&release] {
            while (!release.load())
                std::this_thread::yield();
        });
        for (int i = 0; i < 20; ++i) {
            if (i % 3 == 0)
                loop->post([&journal, i] { journal.add(QStringLiteral("call %1").arg(i)); });
            else
                queue->async([&journal, i] { journal.add(QStringLiteral("event %1").arg(i)); });
        }
        release = true;
        QTRY_COMPARE(journal.read().size(), 21);
        const QStringList order = journal.read().mid(1);
        int lastCall = -1;
        for (const QString& entry : order) {
            const int i = entry.section(u' ', 1).toInt();
            if (!entry.startsWith(QStringLiteral("call")))
                continue;
            QVERIFY2(i > lastCall, qPrintable(order.join(u',')));
            lastCall = i;
            for (int before = 0; before < i; ++before) {
                if (before % 3 != 0)
                    QVERIFY2(order.indexOf(QStringLiteral("event %1").arg(before)) < order.indexOf(entry),
                        qPrintable(order.join(u',')));
            }
        }
    }

    // A descriptor's read and write notifiers, each activated only while enabled.
    void socketNotifiersFollowTheirDescriptor()
    {
        int pair[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        std::atomic<int> reads = 0;
        std::atomic<int> writes = 0;
        QSocketNotifier* reader = nullptr;
        queue->sync([&] {
            reader = new QSocketNotifier(pair[0], QSocketNotifier::Read);
            connect(reader, &QSocketNotifier::activated, [&] {
                char byte = 0;
                if (::read(pair[0], &byte, 1) == 1)
                    ++reads;
            });
            auto* writer = new QSocketNotifier(pair[0], QSocketNotifier::Write, reader);
            connect(writer, &QSocketNotifier::activated, [&, writer] {
                ++writes;
                writer->setEnabled(false);
            });
        });
        QTRY_COMPARE(writes.load(), 1);
        QCOMPARE(::write(pair[1], "a", 1), 1);
        QTRY_COMPARE(reads.load(), 1);
        queue->sync([&] { reader->setEnabled(false); });
        QCOMPARE(::write(pair[1], "b", 1), 1);
        int afterDisabled = -1;
        queue->sync([&] { afterDisabled = reads; }); // a pass of the loop went by
        QCOMPARE(afterDisabled, 1);
        queue->sync([&] { reader->setEnabled(true); });
        QTRY_COMPARE(reads.load(), 2);
        queue->sync([&] { delete reader; });
        QCOMPARE(writes.load(), 1);
        ::close(pair[0]);
        ::close(pair[1]);
    }

    // A TCP socket on the thread against a server on this one: connect, write, read, close.
    void aTcpSocketTalksOverIt()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket* client = nullptr;
        std::atomic<bool> connected = false;
        std::atomic<bool> disconnected = false;
        Journal heard;
        queue->sync([&] {
            client = new QTcpSocket;
            connect(client, &QTcpSocket::connected, [&] {
                connected = true;
                client->write("hello");
            });
            connect(client, &QTcpSocket::readyRead, [&] { heard.add(QString::fromLatin1(client->readAll())); });
            connect(client, &QTcpSocket::disconnected, [&] { disconnected = true; });
            client->connectToHost(QHostAddress::LocalHost, server.serverPort());
        });
        QVERIFY(server.waitForNewConnection(10000));
        QTcpSocket* accepted = server.nextPendingConnection();
        QTRY_VERIFY(connected.load());
        QTRY_COMPARE(accepted->bytesAvailable(), qint64(5));
        QCOMPARE(accepted->readAll(), QByteArray("hello"));
        accepted->write(QByteArray(200000, 'x'));
        QTRY_COMPARE(heard.read().join(QString()).size(), 200000);
        accepted->disconnectFromHost();
        QTRY_VERIFY(disconnected.load());
        queue->sync([&] { delete client; });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveThreadDispatcher)

} // namespace LiveThreadDispatcherTests

#include "tst_LiveThreadDispatcher.moc"
