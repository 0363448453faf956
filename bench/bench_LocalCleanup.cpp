// The on-device clean-up's own cost: from cleanup() to its response, against a local
// chat server on loopback that answers at once (so what is measured is the prompt, the
// deadline race, the request and the integrity check, not a model).
#include "Config/UserDefaults.h"
#include "Linux/Desktop/LocalServerLanguageModel.h"
#include "Transcription/CleanupService.h"
#include "Transcription/LocalCleanupService.h"
#include "support/FakeTokenSource.h"
#include "support/TestBackend.h"

#include <QJsonArray>
#include <QTest>

using namespace quorvik;
using namespace quorvik::test;

// Plays both ends of the clean-up in one process: a scripted chat server gives a fixed answer, and
// a second server stands in for the cloud and must stay unused. Each data row sets the length of
// the text, and the whole set-up is built anew for it before timing starts.
class bench_LocalCleanup : public QObject {
    Q_OBJECT
private slots:
    void cleanupToResponse_data()
    {
        QTest::addColumn<int>("words");
        QTest::newRow("12 words") << 12;
        QTest::newRow("120 words") << 120;
    }
    void cleanupToResponse()
    {
        QFETCH(int, words);
        QStringList said;
        // The words repeat after word16, so the 12-word row has no duplicates while the 120-word
        // row does.
        for (int i = 0; i < words; ++i)
            said << QStringLiteral("word%1").arg(i % 17);
        const QString raw = said.join(u' ');
        // Only the first capital and the full stop differ from the raw text, enough to tell the
        // server's answer from the input handed back.
        const QString cleaned = raw.left(1).toUpper() + raw.mid(1) + u'.';

        TestBackend chat;
        chat.route("GET", "/v1/models",
            ScriptedReply::json(200, QJsonObject { { "data", QJsonArray { QJsonObject { { "id", "m" } } } } }));
        chat.route("POST", "/v1/chat/completions",
            ScriptedReply::json(200,
                QJsonObject { { "choices",
                    QJsonArray { QJsonObject {
                        { "message", QJsonObject { { "content", cleaned } } }, { "finish_reason", "stop" } } } } }));
        TestBackend cloud;
        std::unique_ptr<UserDefaults> settings = UserDefaults::makeTemporary();
        settings->setValue(QStringLiteral("localModel.serverURL"), chat.baseURL().toString());
        FakeTokenSource tokens;
        CleanupService cloudClient(cloud.url(QStringLiteral("/functions/v1/cleanup")), tokens);
        LocalServerLanguageModel model(*settings);
        // Waited for outside the measured block, so its cost stays out of the figure; the routes
        // have to be set by then.
        QCoro::waitFor(model.probe());
        LocalCleanupService local(cloudClient, model);
        const CleanupRequest request(raw);

        QBENCHMARK
        {
            const auto result = QCoro::waitFor(local.cleanup(request));
            if (!result || result->text != cleaned)
                QFAIL("the device path did not answer");
        }
        // Shows that no iteration reached the cloud client, which would have made the timing that
        // of another path.
        QVERIFY(cloud.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(bench_LocalCleanup)
#include "bench_LocalCleanup.moc"
