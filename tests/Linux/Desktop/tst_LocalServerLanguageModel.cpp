// The local language-model server against a scripted chat server, with the on-device
// clean-up and the real cloud client on top.
#include "Config/UserDefaults.h"
#include "Linux/Desktop/LocalServerLanguageModel.h"
#include "Transcription/CleanupService.h"
#include "Transcription/LocalCleanupService.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace LocalServerLanguageModelTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString modelsPath = QStringLiteral("/v1/models");
const QString chatPath = QStringLiteral("/v1/chat/completions");
const QString cleanupPath = QStringLiteral("/functions/v1/cleanup");
using Result = tl::expected<CleanupResponse, CleanupError>;

QJsonObject models(QStringList ids)
{
    QJsonArray data;
    for (const QString& id : ids)
        data.append(QJsonObject { { "id", id }, { "object", "model" } });
    return { { "object", "list" }, { "data", data } };
}

QJsonObject completion(const QString& content, const QString& finishReason = QStringLiteral("stop"))
{
    return { { "choices",
        QJsonArray { QJsonObject {
            { "index", 0 },
            { "message", QJsonObject { { "role", "assistant" }, { "content", content } } },
            { "finish_reason", finishReason },
        } } } };
}

QJsonObject cloudAnswer()
{
    return { { "text", "So I went to the store." }, { "raw", "um so I went to the store" }, { "cleaned", true },
        { "ai_succeeded", true }, { "finish_reason", "stop" }, { "truncated", false } };
}

CleanupRequest request()
{
    return CleanupRequest({ .text = QStringLiteral("um so I went to the store"),
        .fillerWordsEnabled = true,
        .fillerWords = { QStringLiteral("um") } });
}

// A chat server, the cloud on a backend of its own, and the services over them.
struct Fixture {
    Fixture()
    {
        cloud.route("POST", cleanupPath, ScriptedReply::json(200, cloudAnswer()));
        cloud.route("OPTIONS", cleanupPath, ScriptedReply::empty(204));
        chat.route("GET", modelsPath, ScriptedReply::json(200, models({ "first-model", "second-model" })));
        // A pre-warm asks for one token; its answer is not used.
        chat.route("POST", chatPath, [this](const RecordedRequest& r) {
            if (r.json().value(u"max_tokens").toInt() == 1)
                return ScriptedReply::json(200, completion(QStringLiteral("So"), QStringLiteral("length")));
            return generation;
        });
        settings->setValue(QStringLiteral("localModel.serverURL"), chat.baseURL().toString());
    }
    Result cleanup() { return QCoro::waitFor(local.cleanup(request())); }
    QList<RecordedRequest> generations() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest& r : chat.requests("POST", chatPath))
            if (r.json().value(u"max_tokens").toInt() != 1)
                out.append(r);
        return out;
    }

    TestBackend chat;
    TestBackend cloud;
    ScriptedReply generation = ScriptedReply::json(200, completion(QStringLiteral("So I went to the store.")));
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeTemporary();
    FakeTokenSource tokens;
    CleanupService cloudClient { cloud.url(cleanupPath), tokens };
    LocalServerLanguageModel model { *settings };
    LocalCleanupService local { cloudClient, model };
};

} // namespace

class tst_LocalServerLanguageModel : public QObject {
    Q_OBJECT
private slots:
    void acceptedServerURL_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("http loopback") << "http://127.0.0.1:8080" << true;
        QTest::newRow("https loopback with path") << "https://127.0.0.1:8443/llm/" << true;
        QTest::newRow("any of 127/8") << "http://127.9.8.7:1234" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080" << true;
        QTest::newRow("a name, even localhost") << "http://localhost:8080" << false;
        QTest::newRow("private network") << "http://192.168.1.20:8080" << false;
        QTest::newRow("public address") << "https://203.0.113.9" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
        QTest::newRow("credentials") << "http://user:secret@127.0.0.1:8080" << false;
        QTest::newRow("empty") << "" << false;
    }
    void acceptedServerURL()
    {
        QFETCH(QString, setting);
        QFETCH(bool, accepted);
        QCOMPARE(LocalServerLanguageModel::acceptedServerURL(setting).has_value(), accepted);
    }

    // The probe, the pre-warm and the generation request, byte for byte where it counts.
    void deviceCleanupOverTheServer()
    {
        Fixture f;
        QVERIFY(f.model.isConfigured());
        QVERIFY(!f.model.availability().available); // before the first answer
        QSignalSpy probed(&f.model, &LocalServerLanguageModel::probed);
        QVERIFY(probed.wait());
        QVERIFY(f.model.availability().available);
        QCOMPARE(f.chat.requests("GET", modelsPath).size(), 1);

        f.local.warmUp();
        QTRY_COMPARE(f.chat.requests("POST", chatPath).size(), 1);
        const QJsonObject prewarm = f.chat.requests("POST", chatPath).first().json();
        QCOMPARE(prewarm.value(u"max_tokens").toInt(), 1);
        QCOMPARE(prewarm.value(u"messages").toArray().at(1).toObject().value(u"content").toString(),
            LocalCleanupService::promptPrefix());
        QTRY_COMPARE(f.local.sessionCache(), LocalCleanupService::SessionCache::prepared);

        const Result result = f.cleanup();
        QVERIFY(result.has_value());
        QCOMPARE(result->text, QStringLiteral("So I went to the store."));
        QVERIFY(result->hasVerifiedAICompletion());
        QCOMPARE(f.cloud.requests("POST", cleanupPath).size(), 0);

        const QList<RecordedRequest> sent = f.generations();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        const QJsonObject expected {
            { "model", "first-model" },
            { "messages",
                QJsonArray {
                    QJsonObject { { "role", "system" }, { "content", LocalCleanupService::instructions() } },
                    QJsonObject { { "role", "user" }, { "content", LocalCleanupService::prompt(request()) } },
                } },
            { "max_tokens", 128 },
            { "temperature", 0 },
            { "stream", false },
        };
        QCOMPARE(sent.first().json(), expected);
    }

    void namedModelMustBeListed()
    {
        Fixture f;
        f.settings->setValue(QStringLiteral("localModel.model"), QStringLiteral("second-model"));
        QCoro::waitFor(f.model.probe());
        QVERIFY(f.model.availability().available);
        QCOMPARE(f.cleanup()->text, QStringLiteral("So I went to the store."));
        QCOMPARE(f.generations().first().json().value(u"model").toString(), QStringLiteral("second-model"));

        f.settings->setValue(QStringLiteral("localModel.model"), QStringLiteral("missing-model"));
        QCoro::waitFor(f.model.probe());
        const LanguageModelAvailability availability = f.model.availability();
        QVERIFY(!availability.available);
        QCOMPARE(availability.unavailableReason, QStringLiteral("the local model server does not list the model"));
    }

    // A generation cut short by its token cap is no clean-up: the cloud does it.
    void cutShortGoesToTheCloud()
    {
        Fixture f;
        f.generation = ScriptedReply::json(200, completion(QStringLiteral("So I went"), QStringLiteral("length")));
        QCoro::waitFor(f.model.probe());
        const LogCapture log(QString::fromLatin1(LogCategory::localCleanup));
        const Result result = f.cleanup();
        QVERIFY(result.has_value());
        QCOMPARE(f.cloud.requests("POST", cleanupPath).size(), 1);
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "On-device cleanup failed, falling back to cloud: The on-device model failed: the "
                          "generation did not finish" });
    }

    // A server that does not answer in 650 ms: the cloud answers, and the request to
    // the server is given up (its connection closed).
    void stallGoesToTheCloudAndIsAbandoned()
    {
        Fixture f;
        f.generation = ScriptedReply::stall();
        QCoro::waitFor(f.model.probe());
        f.local.warmUp();
        QTRY_COMPARE(f.local.sessionCache(), LocalCleanupService::SessionCache::prepared);

        std::optional<Result> result;
        fireAndForget([](Fixture& fixture, std::optional<Result>& out) -> QCoro::Task<> {
            auto cleaning = fixture.local.cleanup(request());
            out = co_await cleaning;
        }(f, result));
        QTRY_COMPARE(f.generations().size(), 1);
        const int open = f.chat.openConnections();
        QVERIFY(open >= 1);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QVERIFY(result->has_value());
        QCOMPARE(f.cloud.requests("POST", cleanupPath).size(), 1);
        QTRY_VERIFY(f.chat.openConnections() < open);
    }

    void closedPortIsUnavailable()
    {
        Fixture f;
        quint16 closedPort = 0;
        {
            TestBackend gone;
            closedPort = gone.port();
        }
        f.settings->setValue(
            QStringLiteral("localModel.serverURL"), QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        QCoro::waitFor(f.model.probe());
        const LogCapture log(QString::fromLatin1(LogCategory::localCleanup));
        QVERIFY(f.cleanup().has_value());
        QCOMPARE(log.lines(LogSeverity::info),
            QStringList { "On-device model unavailable (the local model server did not answer), using cloud cleanup" });
        QCOMPARE(f.cloud.requests("POST", cleanupPath).size(), 1);
    }

    // An address off this computer is never talked to: no probe, no request.
    void remoteSettingSendsNothing()
    {
        Fixture f;
        f.settings->setValue(
            QStringLiteral("localModel.serverURL"), QStringLiteral("http://192.0.2.10:%1").arg(f.chat.port()));
        const LanguageModelAvailability availability = f.model.availability();
        QVERIFY(!availability.available);
        QCOMPARE(
            availability.unavailableReason, QStringLiteral("the local model server must be on a loopback address"));
        QVERIFY(!f.model.isProbing());
        QCoro::waitFor(f.model.probe());
        QVERIFY(f.cleanup().has_value());
        QCOMPARE(f.cloud.requests("POST", cleanupPath).size(), 1);
        QVERIFY(f.chat.requests().isEmpty());
    }

    // Without a server set up: a warm-up of the cloud client, one clean-up request to
    // the cloud, and not a word from the on-device path.
    void noSettingIsTheCloudOnly()
    {
        Fixture f;
        f.settings->remove(QStringLiteral("localModel.serverURL"));
        const LogCapture log(QString::fromLatin1(LogCategory::localCleanup));
        f.local.warmUp();
        QTRY_COMPARE(f.cloud.requests("OPTIONS", cleanupPath).size(), 1);
        QVERIFY(f.cleanup().has_value());
        QCOMPARE(f.cloud.requests("POST", cleanupPath).size(), 1);
        QVERIFY(f.chat.requests().isEmpty());
        QCOMPARE(log.lines(), QStringList());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LocalServerLanguageModel)

} // namespace LocalServerLanguageModelTests

#include "tst_LocalServerLanguageModel.moc"
