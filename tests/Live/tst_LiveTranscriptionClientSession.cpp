/*
 * Drives the live transcription client over a real WebSocket against a scripted backend, and
 * checks the frames, results and log lines of a session from prepare through start, audio and
 * finalize to an early, late or missing final. The backend plays the server, while the client's
 * timers are replaced by ones that the test fires by hand, so a time-out is reached without
 * waiting for it. The usual path is to script the replies, run the client to the wanted state,
 * wait until a frame has arrived or a timer is armed, and then cause the event under test. That
 * wait matters because the client works on its own queue and the test would otherwise act too
 * early. Each test starts with a new backend and timer set, and must leave no connection open.
 */
#include "Live/LateFinalWatch.h"
#include "Live/LiveTranscriptionClient.h"
#include "LiveFinals.h"

#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QTest>
#include <QWebSocketProtocol>

namespace LiveTranscriptionClientSessionTests {

using namespace quorvik;
using namespace quorvik::test;
using Timer = LiveTranscriptionClient::Timer;

namespace {

// The scripted server answers that let a session move on: this one ends the wait in prepare, and
// the next one ends the wait in startPrepared.
const QString prepared = QStringLiteral(R"({"type":"prepared"})");
const QString ready = QStringLiteral(R"({"type":"ready"})");

// Comparing parsed objects makes key order irrelevant. Text that is not a JSON object gives an
// empty object, so a typing error in an expected frame shows up as a mismatch.
QJsonObject parsed(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// Manual timers, made on the live thread; the test fires them there.
class Timers {
public:
    // The returned function captures this object, so it must outlive each client that can still
    // create a timer.
    LiveTranscriptionClient::TimerFactory factory()
    {
        return [this](Timer kind, QObject* parent) {
            auto* timer = new ManualContinuousTimer;
            // The parent owns the timer, and the table below only borrows it. A stored pointer may
            // therefore be used only while the client that made the timer is alive.
            timer->setParent(parent);
            QMutexLocker lock(&m_mutex);
            // One slot per kind: a second client built from the same factory replaces the first
            // one's entry as soon as it makes a timer of that kind.
            m_timers[int(kind)] = timer;
            return timer;
        };
    }
    // Fires the timer (when armed) on the client's thread; false when it was not armed.
    bool elapse(LiveTranscriptionClient& client, Timer kind)
    {
        bool armed = false;
        // The call blocks until the lambda has run on the client's queue, which is why capturing
        // locals by reference works here and in the two methods below.
        client.queue().sync([&] {
            // The mutex stays locked while the timer fires and is not recursive, so a timer
            // handler must not create another timer through the factory on the same call.
            QMutexLocker lock(&m_mutex);
            if (auto* timer = m_timers[int(kind)]) {
                // Read before firing, because the handler may stop or restart the timer and the
                // caller wants the state from before.
                armed = timer->isActive();
                timer->elapse();
            }
        });
        return armed;
    }
    // Also false when no timer of this kind has been made yet, so a test can poll it from the
    // moment the client starts working.
    bool isArmed(LiveTranscriptionClient& client, Timer kind)
    {
        bool armed = false;
        client.queue().sync([&] {
            QMutexLocker lock(&m_mutex);
            armed = m_timers[int(kind)] && m_timers[int(kind)]->isActive();
        });
        return armed;
    }
    std::chrono::milliseconds interval(LiveTranscriptionClient& client, Timer kind)
    {
        // Stays at -1 ms until a timer of this kind exists. No expected interval is negative, so a
        // polling comparison simply keeps trying until the timer has been made.
        std::chrono::milliseconds value { -1 };
        client.queue().sync([&] {
            QMutexLocker lock(&m_mutex);
            if (auto* timer = m_timers[int(kind)])
                value = timer->interval;
        });
        return value;
    }

private:
    QMutex m_mutex;
    // Indexed by the integer value of the timer kind, which must lie in 0 to 4. An empty slot is
    // null and means that no such timer was made.
    ManualContinuousTimer* m_timers[5] = {};
};

// waitFor runs a nested event loop until the task ends, so events on the test's thread are still
// handled meanwhile. The task is moved in and cannot be awaited a second time.
template <typename T> T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Gives nullopt for success and also for a cancelled call. A comparison with an expected kind
// therefore fails in both cases, and cancellation has to be tested with cancelled() below.
std::optional<LiveTranscriptionError::Kind> errorKind(const tl::expected<void, LiveClientFailure>& result)
{
    if (result)
        return std::nullopt;
    if (const auto* error = std::get_if<LiveTranscriptionError>(&result.error()))
        return error->kind;
    return std::nullopt;
}

bool cancelled(const tl::expected<void, LiveClientFailure>& result)
{
    return !result && std::holds_alternative<LiveCancelled>(result.error());
}

} // namespace

// Qt Test calls init before and cleanup after each test function, and once per row for the
// functions with a _data partner. Clients are locals of the tests, so they are released before
// cleanup counts the connections.
class tst_LiveTranscriptionClientSession : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> backend;
    // Not reset in cleanup but replaced by the next init, so the factory's captured pointer stays
    // valid through the whole test, including the closing of its clients.
    std::unique_ptr<Timers> timers;

    // Only builds the client. The connection is made by prepare, so replies may still be scripted
    // after this call.
    std::shared_ptr<LiveTranscriptionClient> makeClient(const QStringList& vocabulary = {})
    {
        return LiveTranscriptionClient::create(backend->liveURL(), vocabulary, { {}, timers->factory() });
    }
    // A client that is prepared and, unless told otherwise, started with clean-up.
    std::shared_ptr<LiveTranscriptionClient> streamingClient(bool cleanup = true)
    {
        // Both replies are scripted before the client connects, so neither answer can be missing
        // when its frame arrives.
        backend->replyToLiveType("prepare", { prepared });
        backend->replyToLiveType("start", { ready });
        auto client = makeClient();
        // Failure is reported as a null pointer because QVERIFY returns without a value and cannot
        // be used in a function that returns one. Callers must check the pointer before they use
        // it.
        if (!await(client->prepare("tok", 10000)))
            return nullptr;
        if (!await(client->startPrepared({ .cleanup = cleanup }, {}, 3000)))
            return nullptr;
        return client;
    }

private slots:
    void init()
    {
        backend = std::make_unique<TestBackend>();
        timers = std::make_unique<Timers>();
    }
    void cleanup()
    {
        // Every socket of the test is gone before the next.
        QTRY_COMPARE(backend->openConnections(), 0);
        backend.reset();
    }

    void prepareOpensTheSocketWithOneHeader()
    {
        backend->replyToLiveType("prepare", { prepared });
        LogCapture log("live-ws");
        // The plus sign and the space are chosen because both need escaping in a query: C++ must
        // become C%2B%2B and the space %20.
        auto client = makeClient({ "C++", "gene therapy" });
        QVERIFY(!await(client->isPreparedForRecording()));
        QVERIFY(await(client->prepare("secret-token", 10000)));
        QVERIFY(await(client->isPreparedForRecording()));

        const RecordedRequest upgrade = backend->liveUpgradeRequest();
        QCOMPARE(upgrade.path, QStringLiteral("/transcribe-stream"));
        QCOMPARE(upgrade.rawQuery, QStringLiteral("long_window=1&vocab=C%2B%2B&vocab=gene%20therapy"));
        QCOMPARE(upgrade.header("Authorization"), QByteArray("Bearer secret-token"));
        // Nothing of ours beside it: only what the WebSocket handshake itself needs.
        const QSet<QByteArray> handshake { "host", "upgrade", "connection", "sec-websocket-key",
            "sec-websocket-version", "authorization" };
        for (const auto& [name, value] : upgrade.headers.fields())
            QVERIFY2(handshake.contains(name.toLower()), name.constData());

        // The vocabulary travels twice, as repeated query items in the upgrade and as an array in
        // the prepare frame. The array holds the plain, unescaped words.
        const auto frames = backend->liveFrames();
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].json(),
            parsed(R"({"type":"prepare","prewarm_provider":true,"encoding":"linear16","sample_rate":16000,)"
                   R"("channels":1,"vocabulary":["C++","gene therapy"]})"));
        // Neither the token nor the URL reaches the log.
        for (const QString& line : log.lines()) {
            QVERIFY(!line.contains("secret-token"));
            QVERIFY(!line.contains("gene"));
        }
        client.reset();
    }

    void keepAliveOnlyWhilePreparedAndIdle()
    {
        backend->replyToLiveType("prepare", { prepared });
        backend->replyToLiveType("start", { ready });
        auto client = makeClient();
        QVERIFY(await(client->prepare("tok", 10000)));
        QCOMPARE(timers->interval(*client, Timer::keepAlive), std::chrono::milliseconds(4000));
        for (int ping = 1; ping <= 2; ++ping) {
            QVERIFY(timers->elapse(*client, Timer::keepAlive));
            // The prepare frame is number 1, so the first ping makes 2 frames and the second makes
            // 3. Waiting for the count ensures that last() is the new ping and not an older frame.
            QVERIFY(backend->waitForLiveFrames(1 + ping));
            QCOMPARE(backend->liveFrames().last().data, QByteArray(R"({"type":"ping"})"));
            QVERIFY(!backend->liveFrames().last().binary);
        }
        QVERIFY(await(client->startPrepared({}, {}, 3000)));
        QVERIFY(!timers->elapse(*client, Timer::keepAlive)); // stopped by the start
        QVERIFY(await(client->send(QByteArray(320, 'a'))));
        // Five frames are prepare, two pings, start and the audio chunk. The 320 bytes are 10 ms
        // of sound at 16000 samples a second with 2 bytes each.
        QVERIFY(backend->waitForLiveFrames(5));
        QCOMPARE(backend->liveFrames().last().binary, true);
        // Skips prepare and the two expected pings, which leaves start and the audio to be
        // checked.
        for (const auto& frame : backend->liveFrames().mid(3))
            QVERIFY(frame.type() != "ping");
    }

    void refusals_data()
    {
        // The text selects the way of refusing: three digits are an HTTP status for the upgrade,
        // four digits a WebSocket close code, and words name the other cases.
        QTest::addColumn<QString>("how");
        QTest::addColumn<LiveTranscriptionError::Kind>("kind");
        using K = LiveTranscriptionError::Kind;
        QTest::newRow("upgrade 402") << "402" << K::usageLimitReached;
        QTest::newRow("upgrade 401") << "401" << K::connectFailed;
        QTest::newRow("upgrade 500") << "500" << K::connectFailed;
        QTest::newRow("usage_limit_reached frame") << "frame" << K::usageLimitReached;
        // The row sends the known code in capitals and expects the general kind, so the code is
        // matched with regard to letter case.
        QTest::newRow("other error frame") << "frame other" << K::connectFailed;
        QTest::newRow("error frame without code") << "frame none" << K::connectFailed;
        QTest::newRow("close 4402") << "4402" << K::usageLimitReached;
        QTest::newRow("close 4401") << "4401" << K::connectFailed;
        QTest::newRow("drop") << "drop" << K::connectFailed;
        QTest::newRow("stalled upgrade") << "stall" << K::connectFailed;
        QTest::newRow("silence") << "silence" << K::connectFailed;
    }
    void refusals()
    {
        QFETCH(QString, how);
        QFETCH(LiveTranscriptionError::Kind, kind);
        // The length test keeps 402 and 4402 apart: the first refuses the upgrade here, before the
        // client connects, and the second closes an open socket further down.
        if (how.size() == 3 && how[0].isDigit())
            backend->refuseLiveUpgrade(how.toInt(), "refused");
        else if (how == "stall")
            backend->route("GET", TestBackend::livePath, ScriptedReply::stall());
        else if (how == "frame")
            backend->replyToLiveType("prepare", { R"({"type":"error","code":"usage_limit_reached"})" });
        else if (how == "frame other")
            backend->replyToLiveType("prepare", { R"({"type":"error","code":"USAGE_LIMIT_REACHED"})" });
        else if (how == "frame none")
            backend->replyToLiveType("prepare", { R"({"type":"error"})" });

        LogCapture log("live-ws");
        auto client = makeClient();
        // The task is kept and not awaited yet, because several rows must act on the connection
        // while prepare is still waiting.
        auto task = client->prepare("tok", 10000);
        if (how == "stall") {
            QVERIFY(backend->waitForRequests(1));
            // The handshake has its own limit of 15000 ms, separate from the 10000 passed to
            // prepare. Polling is needed because the timer is made on the client's queue.
            QTRY_COMPARE(timers->interval(*client, Timer::handshake), std::chrono::milliseconds(15000));
            QVERIFY(timers->elapse(*client, Timer::handshake));
        } else if (how == "4402" || how == "4401") {
            QVERIFY(backend->waitForLiveType("prepare"));
            backend->closeLive(QWebSocketProtocol::CloseCode(how.toInt()));
        } else if (how == "drop") {
            QVERIFY(backend->waitForLiveType("prepare"));
            backend->dropLive();
        } else if (how == "silence") {
            // No reply to prepare is scripted in this row, so the frame arrives and the client
            // waits for an answer until its timer is fired.
            QVERIFY(backend->waitForLiveType("prepare"));
            QTRY_VERIFY(timers->isArmed(*client, Timer::preparedWait));
            QVERIFY(timers->elapse(*client, Timer::preparedWait));
        }
        const auto result = await(std::move(task));
        QCOMPARE(errorKind(result), std::optional(kind));
        QVERIFY(!await(client->isPreparedForRecording()));
        // The client is still held at this point, so the count reaches 0 because the failed
        // prepare gave up its socket, not because the client was destroyed.
        QTRY_COMPARE(backend->openConnections(), 0);
        if (how == "frame none")
            QCOMPARE(log.matching("ws server error: code=none").size(), 1);
        // A refused upgrade is logged as what it is, not as a refused connection.
        if (how.size() == 3 && how[0].isDigit()) {
            QVERIFY2(log.matching("connection refused").isEmpty(), qPrintable(log.joined()));
            QCOMPARE(log.matching("upgrade refused with HTTP " + how).size(), 1);
        }
    }

    void startFrameAndFallback()
    {
        backend->replyToLiveType("prepare", { prepared });
        backend->replyToLiveType("start", { ready });
        auto client = makeClient({ "v" });
        QVERIFY(await(client->prepare("tok", 10000)));
        // The id is written in lower case with braces, and the start frame must carry it in upper
        // case without them.
        const QUuid id("{0f8fad5b-d9cb-469f-a165-70867728950e}");
        QVERIFY(await(client->startPrepared(
            { .cleanup = true, .fillerWords = { "um" }, .appBundleID = "org.kde.kate", .clientRecordingId = id }, {},
            3000)));
        QCOMPARE(backend->liveFrames().last().json(),
            parsed(R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1,"cleanup":true,)"
                   R"("fillerWords":["um"],"vocabulary":["v"],"app_bundle_id":"org.kde.kate",)"
                   R"("clientRecordingId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})"));
        client.reset();

        auto second = makeClient();
        QVERIFY(await(second->prepare("tok", 10000)));
        // A lone low surrogate has no valid UTF-8 form, so this bundle id cannot be put in the
        // frame. The start must still succeed, with the fixed fallback frame sent in place of the
        // built one.
        QVERIFY(await(second->startPrepared({ .appBundleID = QString(QChar(0xDC00)) }, {}, 3000)));
        QCOMPARE(backend->liveFrames().last().data, QByteArray(LiveTranscriptionClient::fallbackStartFrame));
    }

    void errorFrameEndsTheReadyWaitAtOnce()
    {
        backend->replyToLiveType("prepare", { prepared });
        backend->replyToLiveType("start", { R"({"type":"error","code":"provider down"})" });
        LogCapture log("live-ws");
        auto client = makeClient();
        QVERIFY(await(client->prepare("tok", 10000)));
        // Nothing fires the ready timer here, so only the error frame can end this wait. The kind
        // is the same as for a real time-out, and the log lines below tell the two apart.
        const auto result = await(client->startPrepared({}, {}, 3000));
        QCOMPARE(errorKind(result), std::optional(LiveTranscriptionError::Kind::providerHandshakeTimedOut));
        QVERIFY(log.matching("Provider-ready handshake timed out").isEmpty());
        QCOMPARE(log.matching("ws server error: code=other").size(), 1);
        QTRY_COMPARE(backend->openConnections(), 0); // closed on failure
    }

    void readyTimeOut()
    {
        backend->replyToLiveType("prepare", { prepared });
        LogCapture log("live-ws");
        auto client = makeClient();
        QVERIFY(await(client->prepare("tok", 10000)));
        auto task = client->startPrepared({}, {}, 3000);
        QVERIFY(backend->waitForLiveType("start"));
        // The start frame can reach the backend before the client has armed its timer. Firing too
        // early would make elapse return false and fail the test.
        QTRY_VERIFY(timers->isArmed(*client, Timer::readyWait));
        QCOMPARE(timers->interval(*client, Timer::readyWait), std::chrono::milliseconds(3000));
        QVERIFY(timers->elapse(*client, Timer::readyWait));
        QCOMPARE(
            errorKind(await(std::move(task))), std::optional(LiveTranscriptionError::Kind::providerHandshakeTimedOut));
        QCOMPARE(log.matching("Provider-ready handshake timed out").size(), 1);
    }

    void cancellation()
    {
        backend->replyToLiveType("prepare", { prepared });
        auto client = makeClient();
        QVERIFY(await(client->prepare("tok", 10000)));
        LogCapture log("live-ws");
        std::stop_source stop;
        auto task = client->startPrepared({}, {}, 3000, stop.get_token());
        // The stop is requested only after the start frame has gone out, so it interrupts a start
        // in progress and not one that has yet to begin.
        QVERIFY(backend->waitForLiveType("start"));
        stop.request_stop();
        QVERIFY(cancelled(await(std::move(task))));
        QVERIFY(log.matching("Provider-ready handshake timed out").isEmpty());

        // A stopped prepare fails as cancelled once its wait ends.
        auto other = makeClient();
        std::stop_source stopPrepare;
        auto preparing = other->prepare("tok", 10000, stopPrepare.get_token());
        backend->clearRoutes();
        QVERIFY(backend->waitForLiveConnections(2));
        // The stop must come before the close. It is the close that ends the wait, and the result
        // then has to be cancellation and not a failed connection.
        stopPrepare.request_stop();
        other->close();
        QVERIFY(cancelled(await(std::move(preparing))));
    }

    void neverPrepared()
    {
        LogCapture log("live-ws");
        auto client = makeClient();
        QVERIFY(!await(client->isPreparedForRecording()));
        QCOMPARE(errorKind(await(client->startPrepared({}, {}, 3000))),
            std::optional(LiveTranscriptionError::Kind::notReady));
        QCOMPARE(await(client->send("x")).error().kind, LiveTranscriptionError::Kind::notReady);
        // Zero bytes were sent and zero are expected, so the counts agree. The missing result must
        // come from the session not being ready, which the absent mismatch line confirms.
        QCOMPARE(await(client->finalize(0, 1000)), std::nullopt);
        QVERIFY(log.matching("byte mismatch").isEmpty());
    }

    void streamFinalizeAndFinal()
    {
        auto client = streamingClient();
        QVERIFY(client);
        // Three chunks of 3200 bytes make the 9600 that finalize, the final and the backend's own
        // count must all agree on.
        for (int i = 0; i < 3; ++i)
            QVERIFY(await(client->send(QByteArray(3200, char(i)))));
        // Before finalize: no speech to recover, no late final to wait for.
        QCOMPARE(await(client->recoverableSpeech()), std::nullopt);
        QCOMPARE(await(client->awaitLateFinal(9600, 3000)), std::nullopt);
        // Echoes the expected count from the finalize frame into the final, since a final with
        // another count would be rejected. The upload URL has spaces around it to show that they
        // are trimmed.
        backend->setLiveResponder([](const LiveFrame& frame) -> QStringList {
            if (frame.type() == "finalize")
                return { validFinal(frame.json().value("expected_audio_bytes").toInteger(),
                    ",\"retainRecording\":true,\"recordingUploadUrl\":\" https://u/x \"") };
            return {};
        });
        const auto final = await(client->finalize(9600, 5000));
        QVERIFY(final);
        QCOMPARE(final->text, QStringLiteral("Hello there."));
        QVERIFY(final->aiProcessed());
        QCOMPARE(final->audioBytes, 9600);
        // Has a value because finalize was sent before the final came. The test of an early final
        // below expects nullopt here.
        QVERIFY(final->finalAfterFinalizeMs);
        const auto frames = backend->liveFrames();
        qint64 binary = 0;
        for (const auto& frame : frames)
            if (frame.binary)
                binary += frame.data.size();
        QCOMPARE(binary, 9600);
        // Compared byte for byte, so the order of the keys counts too, unlike in the comparisons
        // of parsed objects.
        QCOMPARE(frames.last().data, QByteArray(R"({"expected_audio_bytes":9600,"type":"finalize"})"));
        const auto retention = await(client->retention());
        QVERIFY(retention.retainRecording);
        QCOMPARE(retention.recordingUploadUrl, QStringLiteral("https://u/x"));
        // Refused after the final; a later frame changes nothing.
        QCOMPARE(await(client->send("x")).error().kind, LiveTranscriptionError::Kind::notReady);
        QCOMPARE(await(client->recoverableSpeech()), std::nullopt);
        QCOMPARE(await(client->awaitLateFinal(9600, 3000)), std::nullopt); // the final already came
    }

    // Chunks larger than the socket takes at once: each send ends once its chunk has been
    // written out, and only then.
    void aSendTheSocketCannotTakeAtOnceEndsOnceWrittenOut()
    {
        auto client = streamingClient();
        QVERIFY(client);
        const QByteArray big(16 * 1024 * 1024, 'a');
        for (int i = 0; i < 2; ++i) {
            // Empty while the send is pending, then true or false. It is declared before the
            // continuation that writes to it by reference, so it is destroyed after it.
            std::optional<bool> sent;
            auto sending = client->send(big);
            auto noted = sending.then([&sent](const tl::expected<void, LiveTranscriptionError>& r) { sent = bool(r); });
            // Polling keeps the event loop running, which the continuation may need. The long
            // limit leaves room for 16 MiB to pass through the socket.
            QTRY_VERIFY_WITH_TIMEOUT(sent.has_value(), 60000);
            QVERIFY(*sent);
        }
        // The prepare and start frames, then both chunks whole.
        QVERIFY(backend->waitForLiveFrames(4, -1, 60000));
        qint64 binary = 0;
        for (const auto& frame : backend->liveFrames())
            binary += frame.binary ? frame.data.size() : 0;
        QCOMPARE(binary, 2 * big.size());
    }

    void byteMismatchSendsNothing()
    {
        auto client = streamingClient();
        QVERIFY(client);
        QVERIFY(await(client->send(QByteArray(32000, 'a'))));
        LogCapture log("live-ws");
        // 640 bytes are missing, so finalize must return without a result and without a frame. The
        // session stays open, and the chunk sent next brings the total to the expected 32640.
        QCOMPARE(await(client->finalize(32640, 1000)), std::nullopt);
        QCOMPARE(log.matching("Live byte mismatch before finalize: sent=32000 expected=32640").size(), 1);
        QVERIFY(await(client->send(QByteArray(640, 'b')))); // audio can still go
        // Frames arrive in the order they were sent: prepare, start and two chunks make 4. A
        // finalize frame would have come before the second chunk and so be among those checked.
        QVERIFY(backend->waitForLiveFrames(4));
        for (const auto& frame : backend->liveFrames())
            QVERIFY(frame.type() != "finalize");
    }

    void finalBeforeFinalize()
    {
        auto client = streamingClient();
        QVERIFY(client);
        QVERIFY(await(client->send(QByteArray(640, 'a'))));
        LogCapture log("live-ws");
        backend->sendLiveText(validFinal(640));
        // The log line shows that the client has taken in the final. Without this wait, finalize
        // could run first and send its frame.
        QTRY_COMPARE(log.matching("final_received").size(), 1);
        QCOMPARE(await(client->send("x")).error().kind, LiveTranscriptionError::Kind::notReady);
        const auto final = await(client->finalize(640, 1000));
        QVERIFY(final);
        // The stored final is returned without a finalize frame, so there is no moment to measure
        // the delay from.
        QCOMPARE(final->finalAfterFinalizeMs, std::nullopt);
        for (const auto& frame : backend->liveFrames())
            QVERIFY(frame.type() != "finalize");
    }

    void rejectedEarlyFinalStillFinalizes()
    {
        auto client = streamingClient();
        QVERIFY(client);
        QVERIFY(await(client->send(QByteArray(640, 'a'))));
        LogCapture log("live-ws");
        backend->sendLiveText(validFinal(320)); // the wrong count
        QTRY_COMPARE(log.matching("final_received").size(), 1);
        // The early final counts 320 bytes where 640 are expected, so it is not accepted and the
        // finalize frame goes out all the same. The call ends empty without the test firing a
        // timer.
        QCOMPARE(await(client->finalize(640, 1000)), std::nullopt);
        QVERIFY(backend->waitForLiveType("finalize"));
    }

    void missedFinalThenLateFinal()
    {
        auto client = streamingClient();
        QVERIFY(client);
        QVERIFY(await(client->send(QByteArray(640, 'a'))));
        backend->sendLiveText(R"({"type":"partial","text":"hello "})");
        backend->sendLiveBinary("\xff\xfe"); // not UTF-8: skipped, the next frame still read
        backend->sendLiveBinary(R"({"type":"raw","raw":"  "})");
        LogCapture log("live-ws");
        auto finalizing = client->finalize(640, 1900);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        QCOMPARE(timers->interval(*client, Timer::finalWait), std::chrono::milliseconds(1900));
        QVERIFY(timers->elapse(*client, Timer::finalWait));
        QCOMPARE(await(std::move(finalizing)), std::nullopt);
        QCOMPARE(log.matching("Live final wait expired").size(), 1);
        // The blank raw text does not displace the partial, and the space after the partial's word
        // is trimmed.
        QCOMPARE(await(client->recoverableSpeech()), std::optional<QString>("hello"));
        QCOMPARE(await(client->send("x")).error().kind, LiveTranscriptionError::Kind::notReady);

        // Not for a count that differs, nor with no time.
        QCOMPARE(await(client->awaitLateFinal(641, 3000)), std::nullopt);
        QCOMPARE(await(client->awaitLateFinal(640, 0)), std::nullopt);
        // The watch is started first and the final is sent while it waits. The test above this
        // one's counterpart, where the final is already there, follows below.
        auto late = client->awaitLateFinal(640, 3000);
        backend->sendLiveText(validFinal(640, ",\"recordingObjectKey\":\"k\""));
        const auto lateFinal = await(std::move(late));
        QVERIFY(lateFinal);
        QCOMPARE(lateFinal->final.text, QStringLiteral("Hello there."));
        QCOMPARE(lateFinal->recordingObjectKey, QStringLiteral("k"));
        QCOMPARE(LiveLateFinalPolicy::recovery(lateFinal), LiveLateFinalPolicy::Recovery::verifiedText);
        QCOMPARE(log.matching("late_final_accepted").size(), 1);
    }

    // A final that arrives after the final wait gave up, before the late-final watch
    // asks: it was received, and the watch hands it over.
    void finalBetweenTheWaitAndTheWatch()
    {
        auto client = streamingClient();
        QVERIFY(client);
        QVERIFY(await(client->send(QByteArray(640, 'a'))));
        LogCapture log("live-ws");
        auto finalizing = client->finalize(640, 1900);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        QVERIFY(timers->elapse(*client, Timer::finalWait));
        QCOMPARE(await(std::move(finalizing)), std::nullopt);
        backend->sendLiveText(validFinal(640));
        // Makes sure that the final has been received before the watch asks, so the result comes
        // from what the client kept and not from a new frame.
        QTRY_COMPARE(log.matching("final_received").size(), 1);
        const auto lateFinal = await(client->awaitLateFinal(640, 3000));
        QVERIFY(lateFinal);
        QCOMPARE(lateFinal->final.text, QStringLiteral("Hello there."));
        // Not for another count.
        QCOMPARE(await(client->awaitLateFinal(641, 3000)), std::nullopt);
    }

    // What the frames before a missed final leave to recover.
    void framesBeforeAMissedFinal_data()
    {
        // The rows share one rule: the latest raw text wins over a partial whatever their order, a
        // partial serves when there is no raw text, and the result is trimmed, so " the raw "
        // gives "the raw".
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<std::optional<QString>>("speech");
        QTest::addColumn<int>("ignored"); // "ws ignored frame type" lines, the marker's included
        QTest::addColumn<int>("undecodable");
        using S = std::optional<QString>;
        QTest::newRow("raw before the partial")
            << QStringList { R"({"type":"partial","text":"the partial "})", R"({"type":"raw","raw":" the raw "})" }
            << S("the raw") << 1 << 0;
        QTest::newRow("a raw frame without raw gives its text")
            << QStringList { R"({"type":"raw","text":"raw by text"})", R"({"type":"partial","text":"p"})" }
            << S("raw by text") << 1 << 0;
        QTest::newRow("a raw frame with neither clears the earlier raw") << QStringList {
            R"({"type":"raw","raw":"earlier"})", R"({"type":"raw"})", R"({"type":"partial","text":"the partial"})"
        } << S("the partial") << 1 << 0;
        QTest::newRow("a partial without text keeps the last one")
            << QStringList { R"({"type":"partial","text":"kept"})", R"({"type":"partial"})" } << S("kept") << 1 << 0;
        // An empty text counts as a value and replaces the earlier one, whereas a missing text
        // leaves it. What is then left is nullopt and not an empty string.
        QTest::newRow("an empty partial text empties it")
            << QStringList { R"({"type":"partial","text":"gone"})", R"({"type":"partial","text":""})" } << S() << 1
            << 0;
        // The three ignored lines are Final, Partial and the marker. The pong adds none.
        QTest::newRow("other kinds and letter case are ignored, pong silently")
            << QStringList { R"({"type":"partial","text":"p"})", R"({"type":"pong"})",
                   R"({"type":"Final","text":"x","raw":"x","complete":true})", R"({"type":"Partial","text":"x"})" }
            << S("p") << 3 << 0;
        // The three dropped frames are a number as text, a line that is not JSON, and a string
        // where the debug count belongs. The last one loses its raw text too, so the partial
        // remains.
        QTest::newRow("undecodable frames are dropped") << QStringList { R"({"type":"partial","text":"p"})",
            R"({"type":"partial","text":5})", "not JSON", R"({"type":"raw","raw":"r","debug":{"finals":"2"}})" }
                                                        << S("p") << 1 << 3;
        QTest::newRow("nothing heard") << QStringList {} << S() << 1 << 0;
    }
    void framesBeforeAMissedFinal()
    {
        QFETCH(QStringList, frames);
        QFETCH(std::optional<QString>, speech);
        QFETCH(int, ignored);
        QFETCH(int, undecodable);
        auto client = streamingClient();
        QVERIFY(client);
        LogCapture log("live-ws");
        for (const QString& frame : frames)
            backend->sendLiveText(frame);
        // Frames are handled in order: once the marker is, every frame before it is.
        backend->sendLiveText(R"({"type":"marker"})");
        QTRY_COMPARE(log.matching("ws ignored frame type: marker").size(), 1);
        QCOMPARE(log.matching("ws ignored frame type").size(), ignored);
        QCOMPARE(log.matching("ws undecodable frame").size(), undecodable);

        // No audio was sent, so an expected count of 0 matches and the finalize frame goes out.
        // The wait is then made to expire, since speech is recovered after a missed final.
        auto finalizing = client->finalize(0, 1900);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        QVERIFY(timers->elapse(*client, Timer::finalWait));
        QCOMPARE(await(std::move(finalizing)), std::nullopt);
        QCOMPARE(await(client->recoverableSpeech()), speech);
    }

    void lateFinalNeedsCleanup()
    {
        auto client = streamingClient(false);
        QVERIFY(client);
        auto finalizing = client->finalize(0, 1900);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        QVERIFY(timers->elapse(*client, Timer::finalWait));
        QCOMPARE(await(std::move(finalizing)), std::nullopt);
        // The count matches and there is time left, so the start without clean-up is what makes
        // this return empty. No timer has to be fired for it.
        QCOMPARE(await(client->awaitLateFinal(0, 3000)), std::nullopt);
    }

    void speechAnnouncedOnce()
    {
        backend->replyToLiveType("prepare", { prepared });
        backend->replyToLiveType("start", { ready });
        auto client = makeClient();
        QVERIFY(await(client->prepare("tok", 10000)));
        // Atomic because the callback may run on the client's thread while the test reads the
        // count.
        std::atomic<int> heard { 0 };
        QVERIFY(await(client->startPrepared(
            {}, [&] { ++heard; }, 3000)));
        // Neither blank text nor a missing text may announce speech. The first real words do, and
        // the raw frame after them must not do so again.
        backend->sendLiveText(R"({"type":"partial","text":"   "})");
        backend->sendLiveText(R"({"type":"partial"})");
        backend->sendLiveText(R"({"type":"partial","text":"hi"})");
        backend->sendLiveText(R"({"type":"raw","text":"hi there"})");
        QTRY_COMPARE(heard.load(), 1);
        QTest::qWait(0);
        QCOMPARE(heard.load(), 1);
    }

    void closeReleasesWaitsAndIsIdempotent()
    {
        auto client = streamingClient();
        QVERIFY(client);
        auto finalizing = client->finalize(0, 5000);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        // The timer is armed and never fired, so only the close can end the pending finalize. The
        // second close below must change nothing.
        client->close();
        QCOMPARE(await(std::move(finalizing)), std::nullopt);
        client->close();
        QTRY_COMPARE(backend->openConnections(), 0);
        QVERIFY(!await(client->isPreparedForRecording()));
        QCOMPARE(await(client->send("x")).error().kind, LiveTranscriptionError::Kind::notReady);
    }

    void serverCloseIsAReceiveFailure()
    {
        auto client = streamingClient();
        QVERIFY(client);
        LogCapture log("live-ws");
        auto finalizing = client->finalize(0, 5000);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        // Unlike a close by the client, this one is logged as a receive error. The pending
        // finalize still ends empty, without its timer being fired.
        backend->closeLive();
        QCOMPARE(await(std::move(finalizing)), std::nullopt);
        QCOMPARE(log.matching("ws recv error: connection closed").size(), 1);
    }

    void releaseClosesTheSocket()
    {
        auto client = streamingClient();
        QVERIFY(client);
        // Shows that the socket was open before the release, so the 0 below is a real change.
        QCOMPARE(backend->openConnections(), 1);
        client.reset();
        QTRY_COMPARE(backend->openConnections(), 0);
    }

    // The watch owns the client after a missed final and always closes it.
    void lateFinalWatch_data()
    {
        QTest::addColumn<bool>("finalComes");
        QTest::addColumn<bool>("awaited");
        QTest::newRow("final comes") << true << true;
        QTest::newRow("nothing comes") << false << true;
        QTest::newRow("handle dropped unawaited") << true << false;
    }
    void lateFinalWatch()
    {
        QFETCH(bool, finalComes);
        QFETCH(bool, awaited);
        auto client = streamingClient();
        QVERIFY(client);
        QVERIFY(await(client->send(QByteArray(640, 'a'))));
        auto finalizing = client->finalize(640, 1900);
        QVERIFY(backend->waitForLiveType("finalize"));
        QTRY_VERIFY(timers->isArmed(*client, Timer::finalWait));
        QVERIFY(timers->elapse(*client, Timer::finalWait));
        QCOMPARE(await(std::move(finalizing)), std::nullopt);

        // Taken before the move, which leaves the shared pointer null. It stays usable while the
        // watch holds the client, and must not be used once the final has come or the timer has
        // been fired.
        auto* rawClient = client.get();
        auto watch = LateFinalWatch::start(std::move(client), 640);
        // The same timer kind was fired for the missed final above, so being armed again shows
        // that the watch has begun its own wait, now of 3000 ms.
        QTRY_VERIFY(timers->isArmed(*rawClient, Timer::finalWait));
        QCOMPARE(timers->interval(*rawClient, Timer::finalWait), std::chrono::milliseconds(3000));
        if (finalComes)
            backend->sendLiveText(validFinal(640));
        else
            QVERIFY(timers->elapse(*rawClient, Timer::finalWait));
        if (awaited) {
            const auto late = await(watch->wait());
            QCOMPARE(late.has_value(), finalComes);
            // The outcome is kept, so a second wait gives the same answer as the first.
            QCOMPARE(await(watch->wait()).has_value(), finalComes); // again
        } else {
            // Dropping the handle must not leave the client open: the connection count below has
            // to reach 0 in this row as well.
            watch.reset();
        }
        QTRY_COMPARE(backend->openConnections(), 0);
    }

    void plainWebSocketOnlyToLoopback()
    {
        // Bypasses makeClient to give a plain ws address whose host is not loopback. Prepare must
        // refuse it with the same kind as a failed connection.
        auto client = LiveTranscriptionClient::create(
            QUrl("ws://example.test/transcribe-stream"), {}, { {}, timers->factory() });
        QCOMPARE(errorKind(await(client->prepare("tok", 10000))),
            std::optional(LiveTranscriptionError::Kind::connectFailed));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveTranscriptionClientSession)

} // namespace LiveTranscriptionClientSessionTests

#include "tst_LiveTranscriptionClientSession.moc"
