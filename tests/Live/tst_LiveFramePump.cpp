#include "Live/LiveFramePump.h"
#include "Live/LiveTranscriptionClient.h"

#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QTest>

namespace LiveFramePumpTests {

using namespace quorvik;
using namespace quorvik::test;
using Clock = std::chrono::steady_clock;

namespace {
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
qint64 binaryBytes(const QList<LiveFrame>& frames, QList<qint64>* sizes = nullptr)
{
    qint64 total = 0;
    for (const auto& frame : frames) {
        if (!frame.binary)
            continue;
        total += frame.data.size();
        if (sizes)
            sizes->append(frame.data.size());
    }
    return total;
}
} // namespace

class tst_LiveFramePump : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;

    std::shared_ptr<LiveTranscriptionClient> streamingClient()
    {
        backend->replyToLiveType("prepare", { R"({"type":"prepared"})" });
        backend->replyToLiveType("start", { R"({"type":"ready"})" });
        auto client = LiveTranscriptionClient::create(backend->liveURL(), {});
        if (!await(client->prepare("tok", 10000)) || !await(client->startPrepared({ .cleanup = true }, {}, 3000)))
            return nullptr;
        return client;
    }

private slots:
    void init() { backend = std::make_unique<TestBackend>(); }
    void cleanup()
    {
        QTRY_COMPARE(backend->openConnections(), 0);
        backend.reset();
    }

    void endsBeforeAnyFrame()
    {
        auto client = streamingClient();
        QVERIFY(client);
        auto queue = std::make_shared<LiveFrameQueue>();
        auto pump = LiveFramePump::launch(queue, client, Clock::now());
        queue->finish();
        QCOMPARE(QCoro::waitFor(pump.finished()), 0);
    }

    // A backlog of 5 s goes in batches of at least 3200 bytes (bar the last), never faster
    // than 38400 bytes per second since the start, and every byte arrives.
    void backlogIsPacedAndComplete()
    {
        auto client = streamingClient();
        QVERIFY(client);
        auto queue = std::make_shared<LiveFrameQueue>();
        for (int i = 0; i < 500; ++i)
            queue->enqueue(QByteArray(320, char(i))); // 10 ms frames
        queue->enqueue(QByteArray()); // skipped
        queue->enqueue(QByteArray(100, 'r'));
        queue->finish();
        const auto started = Clock::now();
        auto pump = LiveFramePump::launch(queue, client, started);
        const qint64 sent = QCoro::waitFor(pump.finished());
        const auto took = Clock::now() - started;
        QCOMPARE(sent, 160100);
        QVERIFY(backend->waitForLiveFrames(1 + 1 + 51)); // prepare, start, 50 batches and the rest
        QList<qint64> sizes;
        QCOMPARE(binaryBytes(backend->liveFrames(), &sizes), 160100);
        for (int i = 0; i + 1 < sizes.size(); ++i)
            QVERIFY(sizes[i] >= 3200);
        QCOMPARE(sizes.last(), 100);
        // The last batch left no earlier than (sent before it) / 38400 s after the start.
        QVERIFY(took >= std::chrono::nanoseconds(PCMStreamPacing::minimumElapsedNanoseconds(160000)));
    }

    // A pump far behind its budget (started a minute ago) finds every batch due at
    // once, so they go to the socket together; the server still gets each batch as a
    // binary frame of its own, as the batcher cut them, the same bytes in order.
    void batchesDueTogetherKeepTheirFrames()
    {
        auto client = streamingClient();
        QVERIFY(client);
        auto queue = std::make_shared<LiveFrameQueue>();
        QByteArray spoken;
        for (int i = 0; i < 100; ++i) {
            const QByteArray frame(1000, char(i));
            spoken += frame;
            queue->enqueue(frame);
        }
        queue->finish();
        auto pump = LiveFramePump::launch(queue, client, Clock::now() - std::chrono::minutes(1));
        QCOMPARE(QCoro::waitFor(pump.finished()), 100000);
        QVERIFY(backend->waitForLiveFrames(1 + 1 + 25)); // prepare, start, 25 batches
        QList<qint64> sizes;
        QCOMPARE(binaryBytes(backend->liveFrames(), &sizes), 100000);
        QCOMPARE(sizes, QList<qint64>(25, 4000));
        QByteArray received;
        for (const auto& frame : backend->liveFrames()) {
            if (frame.binary)
                received += frame.data;
        }
        QCOMPARE(received, spoken);
        client->close();
    }

    void stopEndsThePump()
    {
        auto client = streamingClient();
        QVERIFY(client);
        auto queue = std::make_shared<LiveFrameQueue>();
        for (int i = 0; i < 2000; ++i) // 20 s of backlog: minutes of pacing
            queue->enqueue(QByteArray(320, 'a'));
        auto pump = LiveFramePump::launch(queue, client, Clock::now());
        QVERIFY(backend->waitForLiveFrames(4)); // a couple of batches went
        pump.requestStop();
        const qint64 sent = QCoro::waitFor(pump.finished());
        QVERIFY(sent >= 3200 * 2);
        QVERIFY(sent < 640000);
        QVERIFY(queue->isFinished());
        QTRY_COMPARE(binaryBytes(backend->liveFrames()), sent);
        client->close();
    }

    void failedSendEndsThePump()
    {
        auto client = streamingClient();
        QVERIFY(client);
        client->close(); // the next send is refused
        auto queue = std::make_shared<LiveFrameQueue>();
        queue->enqueue(QByteArray(3200, 'a'));
        queue->enqueue(QByteArray(3200, 'b'));
        auto pump = LiveFramePump::launch(queue, client, Clock::now());
        QCOMPARE(QCoro::waitFor(pump.finished()), 0);
        QCOMPARE(queue->bufferedCount(), 1u); // nothing more taken
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveFramePump)

} // namespace LiveFramePumpTests

#include "tst_LiveFramePump.moc"
