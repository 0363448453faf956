// The pending queue on real folders: the sidecar table, every operation, a user switch
// and the adoption of audio whose sidecar was never written.
#include "Stores/PendingTranscriptions.h"
#include "Stores/SidecarMeta.h"
#include "support/LogCapture.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString kID = QStringLiteral("0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6");
const QString kClient = QStringLiteral("11111111-2222-4333-8444-555555555555");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

DictationProcessingPolicy policy()
{
    return { true, true, { QStringLiteral("um") }, { QStringLiteral("Kubernetes") } };
}

} // namespace

class tst_PendingTranscriptions : public QObject {
    Q_OBJECT
private slots:
    void sidecarTable_data()
    {
        QTest::addColumn<QByteArray>("sidecar");
        QTest::addColumn<QStringList>("audioFiles");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("sidecarKept");
        const QByteArray id = kID.toUtf8();
        const QByteArray base = "\"id\":\"" + id + "\",\"createdAt\":1700000000.25,\"attempts\":0";
        const QStringList m4a { kID + ".m4a" };
        QTest::newRow("minimal") << "{" + base + "}" << m4a << true << true;
        QTest::newRow("nulls are absent")
            << "{" + base + ",\"durationMs\":null,\"lastError\":null,\"processingPolicy\":null}" << m4a << true << true;
        QTest::newRow("every key") << "{" + base
                + ",\"audioFormat\":\"m4a\",\"durationMs\":4250,\"appBundleID\":\"org.kde.kate\","
                  "\"processingPolicy\":{\"cleanupRequested\":true,\"fillerWordsEnabled\":false,\"fillerWords\":[],"
                  "\"vocabulary\":[]},\"acceptedText\":\"hi\",\"acceptedAIProcessed\":true,\"lastError\":\"x\","
                  "\"clientRecordingId\":\""
                + kClient.toUtf8() + "\",\"historyTextIsDraft\":true,\"unknown\":[1]}"
                                   << m4a << true << true;
        QTest::newRow("duration as text") << "{" + base + ",\"durationMs\":\"4250\"}" << m4a << false << true;
        QTest::newRow("duration with a fraction") << "{" + base + ",\"durationMs\":4250.5}" << m4a << false << true;
        QTest::newRow("attempts missing") << "{\"id\":\"" + id + "\",\"createdAt\":1}" << m4a << false << true;
        QTest::newRow("attempts with a fraction")
            << "{\"id\":\"" + id + "\",\"createdAt\":1,\"attempts\":1.5}" << m4a << false << true;
        QTest::newRow("unknown format") << "{" + base + ",\"audioFormat\":\"mp3\"}" << m4a << false << true;
        QTest::newRow("policy missing a key")
            << "{" + base + ",\"processingPolicy\":{\"cleanupRequested\":true}}" << m4a << false << true;
        QTest::newRow("id in braces") << "{\"id\":\"{" + id + "}\",\"createdAt\":1,\"attempts\":0}" << m4a << false
                                      << true;
        QTest::newRow("id not a UUID") << QByteArray("{\"id\":\"../../etc/passwd\",\"createdAt\":1,\"attempts\":0}")
                                       << m4a << false << true;
        QTest::newRow("bad client id is dropped")
            << "{" + base + ",\"clientRecordingId\":\"nope\"}" << m4a << true << true;
        QTest::newRow("not JSON") << QByteArray("{oops") << m4a << false << true;
        QTest::newRow("no audio: orphan removed") << "{" + base + "}" << QStringList() << false << false;
    }
    void sidecarTable()
    {
        QFETCH(QByteArray, sidecar);
        QFETCH(QStringList, audioFiles);
        QFETCH(bool, listed);
        QFETCH(bool, sidecarKept);
        QTemporaryDir dir;
        const QString sidecarPath = dir.filePath(kID + ".json");
        writeFile(sidecarPath, sidecar);
        for (const QString& name : audioFiles)
            writeFile(dir.filePath(name), "AUDIO");
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), listed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(sidecarPath), sidecarKept);
        for (const QString& name : audioFiles)
            QVERIFY(QFileInfo::exists(dir.filePath(name))); // audio is never deleted by a rescan
        if (listed) {
            const PendingItem item = queue.items().first();
            QCOMPARE(item.id, QUuid::fromString(kID));
            QCOMPARE(item.audioBytes, 5);
            QCOMPARE(item.createdAt, QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
            if (QByteArray(QTest::currentDataTag()) == "every key") {
                QCOMPARE(item.durationMs, std::optional<std::int64_t>(4250));
                QCOMPARE(item.clientRecordingId, std::optional(QUuid::fromString(kClient)));
                QVERIFY(item.historyTextIsDraft);
                QCOMPARE(item.acceptedAIProcessed, std::optional(true));
            } else {
                QCOMPARE(item.clientRecordingId, std::nullopt);
                QVERIFY(!item.historyTextIsDraft);
            }
        }
    }

    void namesThatAreNoSidecars()
    {
        QTemporaryDir dir;
        const QByteArray sidecar = "{\"id\":\"" + kID.toLower().toUtf8() + "\",\"createdAt\":5,\"attempts\":3}";
        // A lower-case id finds its audio under the lower-case name.
        writeFile(dir.filePath(kID.toLower() + ".json"), sidecar);
        writeFile(dir.filePath(kID.toLower() + ".m4a"), "A");
        // Hidden and upper-case extensions are not sidecars.
        const QString other = QStringLiteral("22222222-2222-4222-8222-222222222222");
        writeFile(
            dir.filePath("." + other + ".json"), "{\"id\":\"" + other.toUtf8() + "\",\"createdAt\":1,\"attempts\":0}");
        writeFile(dir.filePath("notes.JSON"), "{}");
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), 1);
        QCOMPARE(queue.items().first().attempts, 3);
        QCOMPARE(queue.items().first().audioURL, dir.filePath(kID.toLower() + ".m4a"));
        QVERIFY(QFileInfo::exists(dir.filePath("." + other + ".json")));
    }

    // A save cut off between its two writes: the audio is adopted, not ignored for ever.
    void audioWithoutSidecarIsAdopted()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(kID + ".wav"), "RIFFWAVE");
        writeFile(dir.filePath("not-an-id.m4a"), "x");
        // A sidecar without "audioFormat" means m4a: with only the WAV there, it is an
        // orphan, and the WAV is then adopted under a sidecar of its own.
        writeFile(dir.filePath(kID + ".json"), "{\"id\":\"" + kID.toUtf8() + "\",\"createdAt\":1,\"attempts\":2}");
        const LogCapture log(QStringLiteral("pending"));
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), 1);
        const PendingItem item = queue.items().first();
        QCOMPARE(item.audioFormat, TranscriptionAudioFormat::wav);
        QCOMPARE(item.attempts, 0);
        QCOMPARE(item.processingPolicy, std::nullopt);
        QCOMPARE(readJson(dir.filePath(kID + ".json")).value("audioFormat").toString(), QStringLiteral("wav"));
        QCOMPARE(log.matching("Adopted pending audio without a sidecar").size(), 1);
        QVERIFY(QFileInfo::exists(dir.filePath("not-an-id.m4a")));

        // Read back the same on the next rescan.
        PendingTranscriptions again(dir.path());
        again.rescan();
        QCOMPARE(again.items(), queue.items());
    }

    void operations()
    {
        QTemporaryDir dir;
        PendingTranscriptions queue(dir.path(), [] { return QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC); });
        queue.rescan();
        const LogCapture log(QStringLiteral("pending"));

        const auto saved = QCoro::waitFor(queue.save(QByteArray(3'000'000, 'a'), TranscriptionAudioFormat::m4a, 4250,
            QStringLiteral("org.kde.kate"), policy(), QUuid::fromString(kClient)));
        QVERIFY(saved.has_value());
        const PendingItem item = *saved;
        QCOMPARE(queue.items(), QList<PendingItem> { item });
        QCOMPARE(QFileInfo(item.audioURL).size(), 3'000'000);
        QCOMPARE(QFileInfo(item.audioURL).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        const QJsonObject json = readJson(item.sidecarURL);
        QCOMPARE(json.value("attempts").toInteger(), 0);
        QCOMPARE(json.value("audioFormat").toString(), QStringLiteral("m4a"));
        QCOMPARE(json.value("clientRecordingId").toString(), kClient);
        QVERIFY(!json.contains("acceptedText") && !json.contains("acceptedAIProcessed") && !json.contains("lastError"));
        QVERIFY(!json.contains("historyTextIsDraft"));
        QCOMPARE(log.lines().value(0),
            "Pending item saved: " + item.id.toString(QUuid::WithoutBraces).toUpper() + " bytes=3000000");

        QVERIFY(QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Hello 👋🏽"), false)));
        QVERIFY(QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Hello 👋🏽"), false)));
        QVERIFY(!QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Other"), false)));
        QVERIFY(!QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Hello 👋🏽"), true)));
        QVERIFY(!QCoro::waitFor(queue.recordAccepted(QUuid::createUuid(), QStringLiteral("x"), false)));
        QCOMPARE(log.matching("chars=7").size(), 1); // grapheme clusters, the emoji with its skin tone one

        QCoro::waitFor(queue.recordFailure(item.id, QStringLiteral("first")));
        QCoro::waitFor(queue.recordFailure(item.id, QStringLiteral("second")));
        QCoro::waitFor(queue.recordFailure(QUuid::createUuid(), QStringLiteral("nobody")));
        QVERIFY(QCoro::waitFor(queue.markHistoryTextDraft(item.id)));
        const PendingItem updated = queue.items().first();
        QCOMPARE(updated.attempts, 2);
        QCOMPARE(updated.lastError, std::optional<QString>("second"));
        QCOMPARE(updated.acceptedText, std::optional<QString>("Hello 👋🏽"));
        QVERIFY(updated.historyTextIsDraft);

        // The disk says the same as the list.
        PendingTranscriptions reread(dir.path());
        reread.rescan();
        QCOMPARE(reread.items(), queue.items());

        QVERIFY(QCoro::waitFor(queue.remove(item.id)));
        QVERIFY(!QFileInfo::exists(item.audioURL));
        QVERIFY(!QFileInfo::exists(item.sidecarURL));
        QCOMPARE(queue.items().size(), 0);
        QVERIFY(QCoro::waitFor(queue.remove(item.id))); // gone already: true
    }

    void saveFailures()
    {
        PendingTranscriptions detached;
        const auto refused = QCoro::waitFor(
            detached.save("a", TranscriptionAudioFormat::wav, std::nullopt, std::nullopt, policy(), std::nullopt));
        QCOMPARE(refused.error(), PendingError::noActiveUser());
        QCOMPARE(refused.error().description(), QStringLiteral("No signed-in account to store audio for"));

        QTemporaryDir dir;
        const QString folder = dir.filePath("pending");
        PendingTranscriptions queue(folder);
        QVERIFY(QDir(folder).exists());
        QVERIFY(QDir(folder).removeRecursively());
        const auto failed = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::wav, std::nullopt, std::nullopt, policy(), std::nullopt));
        QCOMPARE(failed.error().kind, PendingError::Kind::fileSystem);
        QCOMPARE(queue.items().size(), 0);
        QVERIFY(!QDir(folder).exists() || QDir(folder).isEmpty());
    }

    void removalThatFailsKeepsTheItem()
    {
        if (::geteuid() == 0)
            QSKIP("root may delete from a read-only folder");
        QTemporaryDir dir;
        PendingTranscriptions queue(dir.path());
        const auto saved = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::m4a, std::nullopt, std::nullopt, policy(), std::nullopt));
        QVERIFY(saved.has_value());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!QCoro::waitFor(queue.remove(saved->id)));
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(queue.items().size(), 1);
        QVERIFY(QFileInfo::exists(saved->sidecarURL));
    }

    // Another account's captures are never listed under the new one, not even until the rescan.
    void userSwitch()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        PendingTranscriptions queue;
        queue.switchTo(QStringLiteral("user-a"));
        const QString folderA = *queue.directory();
        QVERIFY(QDir(folderA).exists());
        QCOMPARE(QFileInfo(folderA).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
        const auto saved = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::m4a, std::nullopt, std::nullopt, policy(), std::nullopt));
        QVERIFY(saved.has_value());
        QCOMPARE(queue.items().size(), 1);

        queue.switchTo(QStringLiteral("user-b"));
        QCOMPARE(queue.items().size(), 0);
        QVERIFY(*queue.directory() != folderA);
        QSignalSpy changed(&queue, &PendingTranscriptions::itemsChanged);
        queue.switchTo(QStringLiteral("user-a"));
        QCOMPARE(queue.items().size(), 0);
        QTRY_COMPARE(queue.items().size(), 1);

        const LogCapture log(QStringLiteral("pending"));
        queue.switchTo(std::nullopt);
        QCOMPARE(queue.items().size(), 0);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Pending detached (signed out)") });
        qunsetenv("XDG_DATA_HOME");
    }
};

QTEST_GUILESS_MAIN(tst_PendingTranscriptions)
#include "tst_PendingTranscriptions.moc"
