#include "Live/LiveFramePump.h"
#include "Live/LiveTranscriptionClient.h"
#include "LiveFinals.h"

#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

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

// A TCP relay between the client and the test backend that can stop reading what the
// client sends, as a stalled network or a busy server does: the client's writes then back
// up in its own socket. What the backend sends back always passes.
class StallingRelay : public QObject {
public:
    explicit StallingRelay(quint16 backendPort)
        : m_backendPort(backendPort)
    {
        // The receive buffer is set before listening, so each accepted connection has it
        // and keeps a small window: a stalled read holds the client back after tens of
        // kilobytes rather than the megabytes loopback's tuning would take.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int size = 16 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0
            || !m_server.setSocketDescriptor(fd))
            qFatal("StallingRelay: cannot listen (errno %d)", errno);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    // The backend's URL, through the relay.
    QUrl url(QUrl backendURL) const
    {
        backendURL.setPort(m_server.serverPort());
        return backendURL;
    }
    // Stops reading from the client: at most a byte more is taken from its connection.
    void stall()
    {
        m_stalled = true;
        if (m_client)
            m_client->setReadBufferSize(1);
    }
    void resume()
    {
        m_stalled = false;
        if (m_client) {
            m_client->setReadBufferSize(0);
            forward();
        }
    }
    // What the client sent that waits, unread, in the relay's end of the connection.
    int heldByTheKernel() const
    {
        int held = 0;
        if (!m_client || ::ioctl(int(m_client->socketDescriptor()), FIONREAD, &held) != 0)
            return 0;
        return held;
    }

private:
    void accept()
    {
        m_client.reset(m_server.nextPendingConnection());
        m_upstream = std::make_unique<QTcpSocket>();
        if (m_stalled)
            m_client->setReadBufferSize(1);
        connect(m_client.get(), &QTcpSocket::readyRead, this, [this] { forward(); });
        connect(m_upstream.get(), &QTcpSocket::readyRead, this, [this] { m_client->write(m_upstream->readAll()); });
        connect(m_client.get(), &QTcpSocket::disconnected, this, [this] { m_upstream->disconnectFromHost(); });
        connect(m_upstream.get(), &QTcpSocket::disconnected, this, [this] { m_client->disconnectFromHost(); });
        // Written before the backend answers the connect: the socket holds it until then.
        m_upstream->connectToHost(QHostAddress::LocalHost, m_backendPort);
    }
    void forward()
    {
        if (!m_stalled)
            m_upstream->write(m_client->readAll());
    }

    const quint16 m_backendPort;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_client;
    std::unique_ptr<QTcpSocket> m_upstream;
    bool m_stalled = false;
};

} // namespace

class tst_LiveFramePump : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;

    std::shared_ptr<LiveTranscriptionClient> streamingClient(const StallingRelay* relay = nullptr)
    {
        backend->replyToLiveType("prepare", { R"({"type":"prepared"})" });
        backend->replyToLiveType("start", { R"({"type":"ready"})" });
        auto client = LiveTranscriptionClient::create(relay ? relay->url(backend->liveURL()) : backend->liveURL(), {});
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

    // A peer that stops reading leaves the pump's write with the socket, taken in part:
    // the pump counts it, and sends what follows, only once the rest has gone. When the
    // peer reads again every frame arrives whole and in order, and the finalize frame
    // reports every byte.
    void aPeerThatStopsReadingGetsEveryFrameOnceItReadsAgain()
    {
        StallingRelay relay(backend->port());
        auto client = streamingClient(&relay);
        QVERIFY(client);
        relay.stall();
        auto queue = std::make_shared<LiveFrameQueue>();
        QByteArray spoken;
        const auto speak = [&](int frames, int from) {
            for (int i = from; i < from + frames; ++i) {
                const QByteArray frame(8000, char(i % 251));
                spoken += frame;
                queue->enqueue(frame);
            }
        };
        // 16 MB, every batch due (the pump is an hour behind): one write, far more than
        // the client's socket and the stalled peer's window hold.
        speak(2000, 0);
        auto pump = LiveFramePump::launch(queue, client, Clock::now() - std::chrono::hours(1));
        QTRY_VERIFY(relay.heldByTheKernel() > 0);
        speak(20, 2000); // queued while the write is held
        queue->finish();
        // Two round trips to the live thread: the second runs after the pump's wake for
        // the frames above, so a pump that went on without the rest of its write would
        // have sent them and ended by then.
        for (int i = 0; i < 2; ++i)
            QCoro::waitFor(client->isPreparedForRecording());
        QVERIFY(!pump.isFinished());
        relay.resume();
        const qint64 sent = QCoro::waitFor(pump.finished());
        QCOMPARE(sent, qint64(spoken.size()));
        QVERIFY(backend->waitForLiveFrames(1 + 1 + 2020, -1, 60000)); // prepare, start, a frame a batch
        QByteArray received;
        QList<qint64> sizes;
        QCOMPARE(binaryBytes(backend->liveFrames(), &sizes), sent);
        QCOMPARE(sizes, QList<qint64>(2020, 8000));
        for (const auto& frame : backend->liveFrames()) {
            if (frame.binary)
                received += frame.data;
        }
        QVERIFY(received == spoken);

        backend->setLiveResponder([](const LiveFrame& frame) -> QStringList {
            if (frame.type() == "finalize")
                return { validFinal(frame.json().value("expected_audio_bytes").toInteger()) };
            return {};
        });
        const auto final = QCoro::waitFor(client->finalize(sent, 10000));
        QVERIFY(final);
        QCOMPARE(final->audioBytes, sent);
        QCOMPARE(backend->liveFrames().last().json().value("expected_audio_bytes").toInteger(), sent);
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
