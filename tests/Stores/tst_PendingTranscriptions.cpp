// The pending queue on real folders: the sidecar table, every operation, a user switch
// and the adoption of audio whose sidecar was never written.
#include "Stores/PendingTranscriptions.h"
#include "Stores/SidecarMeta.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace PendingTranscriptionsTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Upper case without braces, the form in which the queue's log lines and the child's reports also
// spell an id. File names in the tests are built from it, so the case matters wherever names are
// compared.
const QString kID = QStringLiteral("0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6");
const QString kClient = QStringLiteral("11111111-2222-4333-8444-555555555555");

// What a rescan may do with one sidecar. listed: the sidecar is used as it is. adopted: the audio
// is listed under a fresh sidecar and the old one is set aside. orphanRemoved: a readable sidecar
// without audio is deleted. keptUnlisted: an unreadable sidecar without audio stays and nothing is
// listed.
enum class Outcome { listed, adopted, orphanRemoved, keptUnlisted };

// QVERIFY returns from this helper only, so a failed open marks the test as failed while the
// calling test function carries on. The file is closed as the helper ends, so a queue made
// afterwards sees all the bytes.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file, broken JSON or a top-level array all give an empty object, so a later value()
// comparison fails in the test instead of crashing it.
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

QByteArray sha(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// A file that can't be opened gives an empty array. That never equals a 40-digit hex digest, so
// comparing with sha() also proves that the file exists.
QByteArray fileSha(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? sha(file.readAll()) : QByteArray();
}

// Child mode: moves captures of a few megabytes through the queue, one step after the
// other, and prints each step once it has returned, until it is killed.
//   saved <id> <sha1 of the audio>, accepted <id>, failed <id> <attempts>, removed <id>
int runSaver(const QString& folder)
{
    PendingTranscriptions queue(folder);
    // Each line is flushed by itself because stdout is buffered when it goes to a pipe: without
    // the flush, lines of finished steps would die with the process and the parent would expect
    // too old a state.
    const auto report = [](const QByteArray& line) {
        std::fputs(line.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    // The loop has no end of its own. The function returns only when a step is refused, with 1 for
    // a save, 2 for an acceptance and 3 for a removal; the parent tells that apart from its kill
    // by the exit status.
    for (int i = 0;; ++i) {
        // Between 2,000,000 and 3,999,999 bytes, large enough for a kill to land in the middle of
        // a write. Random content gives each capture its own digest, so audio that is cut short or
        // belongs to another item can't pass for the right one.
        QByteArray audio(2'000'000 + QRandomGenerator::global()->bounded(2'000'000), Qt::Uninitialized);
        // Filled in whole 32-bit words, so up to three bytes at the end may be left unfilled. The
        // digest is taken from the same buffer that is saved, so it matches whatever they hold.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(audio.data()), audio.size() / 4);
        const auto format = i % 2 ? TranscriptionAudioFormat::wav : TranscriptionAudioFormat::m4a;
        const auto saved
            = QCoro::waitFor(queue.save(audio, format, 1000 + i, std::nullopt, policy(), QUuid::createUuid()));
        if (!saved)
            return 1;
        const QByteArray id = saved->id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
        // Reported only after save() has returned. The parent relies on this: a printed line means
        // that the step must be found on the disk.
        report("saved " + id + " " + sha(audio));
        if (!QCoro::waitFor(queue.recordAccepted(saved->id, QStringLiteral("text %1").arg(i), i % 3 == 0)))
            return 2;
        report("accepted " + id);
        // Two failures for each capture, printed as attempts 1 and 2; the parent turns them into
        // states 2 and 3.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QCoro::waitFor(queue.recordFailure(saved->id, QStringLiteral("reason %1").arg(attempt)));
            report("failed " + id + " " + QByteArray::number(attempt));
        }
        // The third capture of every three is removed again (i = 2, 5, 8), the others stay, so a
        // folder can hold finished items beside the one being worked on when the kill comes.
        if (i % 3 == 2) {
            if (!QCoro::waitFor(queue.remove(saved->id)))
                return 3;
            report("removed " + id);
        }
    }
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The tests make their own temporary folders and queues, so none depends on
// what an earlier one left on the disk.
class tst_PendingTranscriptions : public QObject {
    Q_OBJECT
private slots:
    // A sidecar that can't be used (garbage, cut short, another format, absurd values,
    // another item's id) never hides its audio: the audio is adopted as if it had no
    // sidecar, and the sidecar is moved aside, not deleted.
    void sidecarTable_data()
    {
        // Each row must stream its values in the order and with the exact types of these columns.
        // A bare string literal would be stored as a QString, which is why rows made of one
        // literal wrap it in QByteArray.
        QTest::addColumn<QByteArray>("sidecar");
        QTest::addColumn<QStringList>("audioFiles");
        QTest::addColumn<Outcome>("outcome");
        const QByteArray id = kID.toUtf8();
        // The three keys that a usable sidecar needs here, without the braces, so that a row can
        // append keys before closing the object. The quarter second is exact in binary and comes
        // back as 250 ms in the createdAt check.
        const QByteArray base = "\"id\":\"" + id + "\",\"createdAt\":1700000000.25,\"attempts\":0";
        const QStringList m4a { kID + ".m4a" };
        QTest::newRow("minimal") << "{" + base + "}" << m4a << Outcome::listed;
        // An optional key set to null counts as missing and does not spoil the sidecar, unlike a
        // value of the wrong type in the rows further down.
        QTest::newRow("nulls are absent")
            << "{" + base + ",\"durationMs\":null,\"lastError\":null,\"processingPolicy\":null}" << m4a
            << Outcome::listed;
        // Also holds a key the queue doesn't know, with an array as its value: unknown keys are no
        // reason to turn a sidecar down.
        QTest::newRow("every key") << "{" + base
                + ",\"audioFormat\":\"m4a\",\"durationMs\":4250,\"appBundleID\":\"org.kde.kate\","
                  "\"processingPolicy\":{\"cleanupRequested\":true,\"fillerWordsEnabled\":false,\"fillerWords\":[],"
                  "\"vocabulary\":[]},\"acceptedText\":\"hi\",\"acceptedAIProcessed\":true,\"lastError\":\"x\","
                  "\"clientRecordingId\":\""
                + kClient.toUtf8() + "\",\"historyTextIsDraft\":true,\"unknown\":[1]}"
                                   << m4a << Outcome::listed;
        // Numbers are not converted from text, and the next row shows that they are not rounded
        // either: 4250.5 is refused, not read as 4250.
        QTest::newRow("duration as text") << "{" + base + ",\"durationMs\":\"4250\"}" << m4a << Outcome::adopted;
        QTest::newRow("duration with a fraction") << "{" + base + ",\"durationMs\":4250.5}" << m4a << Outcome::adopted;
        QTest::newRow("attempts missing") << "{\"id\":\"" + id + "\",\"createdAt\":1}" << m4a << Outcome::adopted;
        QTest::newRow("attempts with a fraction")
            << "{\"id\":\"" + id + "\",\"createdAt\":1,\"attempts\":1.5}" << m4a << Outcome::adopted;
        // 1e40 is a whole number but far beyond 64 bits, so a check for a fraction alone would let
        // it through to an overflowing conversion.
        QTest::newRow("attempts absurd") << "{\"id\":\"" + id + "\",\"createdAt\":1,\"attempts\":1e40}" << m4a
                                         << Outcome::adopted;
        // 1e300 seconds is a finite JSON number that no date in 64-bit milliseconds can hold.
        QTest::newRow("createdAt absurd")
            << "{\"id\":\"" + id + "\",\"createdAt\":1e300,\"attempts\":0}" << m4a << Outcome::adopted;
        QTest::newRow("unknown format") << "{" + base + ",\"audioFormat\":\"mp3\"}" << m4a << Outcome::adopted;
        // The policy may be null or absent, but once it is there as an object it must be complete;
        // a partial one makes the whole sidecar unusable.
        QTest::newRow("policy missing a key")
            << "{" + base + ",\"processingPolicy\":{\"cleanupRequested\":true}}" << m4a << Outcome::adopted;
        // QUuid::fromString accepts braces, so this form has to be refused by a stricter check
        // than that parser.
        QTest::newRow("id in braces") << "{\"id\":\"{" + id + "}\",\"createdAt\":1,\"attempts\":0}" << m4a
                                      << Outcome::adopted;
        // An id that is no UUID makes the sidecar unusable, here one that would read as a path if
        // it were joined to the folder's name.
        QTest::newRow("id not a UUID") << QByteArray("{\"id\":\"../../etc/passwd\",\"createdAt\":1,\"attempts\":0}")
                                       << m4a << Outcome::adopted;
        // The sidecar is well formed, but the id inside differs from the id in its file name. The
        // audio beside it goes by the file name, so it is adopted as kID and never listed under
        // the foreign id.
        QTest::newRow("another item's id")
            << QByteArray("{\"id\":\"22222222-2222-4222-8222-222222222222\",\"createdAt\":1,\"attempts\":0}") << m4a
            << Outcome::adopted;
        // The one malformed value in this table that costs only itself: the item stays listed from
        // its sidecar, with no client id.
        QTest::newRow("bad client id is dropped")
            << "{" + base + ",\"clientRecordingId\":\"nope\"}" << m4a << Outcome::listed;
        QTest::newRow("not JSON") << QByteArray("{oops") << m4a << Outcome::adopted;
        // Dropping five characters leaves the text ending inside the key \"attempts\", with
        // neither its closing quote nor the closing brace, as a write that stopped half-way would.
        QTest::newRow("cut short") << "{" + base.left(base.size() - 5) << m4a << Outcome::adopted;
        // The next two rows differ only in whether the sidecar can be read. A readable one is
        // known to describe audio that is gone and is deleted; one that can't be read proves
        // nothing and is kept.
        QTest::newRow("no audio: orphan removed") << "{" + base + "}" << QStringList() << Outcome::orphanRemoved;
        QTest::newRow("no audio: unreadable kept") << QByteArray("{oops") << QStringList() << Outcome::keptUnlisted;
    }
    void sidecarTable()
    {
        QFETCH(QByteArray, sidecar);
        QFETCH(QStringList, audioFiles);
        QFETCH(Outcome, outcome);
        QTemporaryDir dir;
        const QString sidecarPath = dir.filePath(kID + ".json");
        writeFile(sidecarPath, sidecar);
        for (const QString& name : audioFiles)
            writeFile(dir.filePath(name), "AUDIO");
        // Made before the queue, so that the messages of the rescan are caught.
        const LogCapture log(QStringLiteral("pending"));
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        const bool listed = outcome == Outcome::listed || outcome == Outcome::adopted;
        QCOMPARE(queue.items().size(), listed ? 1 : 0);
        // For an adopted item this finds the new sidecar: the old one has been moved aside and its
        // name is taken again. The orphan is the only case in which the name ends up free.
        QCOMPARE(QFileInfo::exists(sidecarPath), outcome != Outcome::orphanRemoved);
        for (const QString& name : audioFiles)
            QVERIFY(QFileInfo::exists(dir.filePath(name))); // audio is never deleted by a rescan
        // The suffix follows the whole old name, so the file no longer ends in .json and a later
        // rescan does not take it for a sidecar.
        const QString asideName = kID + ".json.unreadable";
        if (outcome == Outcome::adopted) {
            // The sidecar that could not be used is kept as it was, under another name.
            QCOMPARE(fileSha(dir.filePath(asideName)), sha(sidecar));
            QCOMPARE(log.matching("Unreadable pending sidecar " + kID + ".json moved aside").size(), 1);
            const PendingItem item = queue.items().first();
            // With the old sidecar unusable, the id can only come from the file name, and the
            // attempts start again at 0. The size is that of the five letters in AUDIO.
            QCOMPARE(item.id, QUuid::fromString(kID));
            QCOMPARE(item.attempts, 0);
            QCOMPARE(item.audioBytes, 5);
            // Listed the same by the next rescan, from its new sidecar.
            PendingTranscriptions again(dir.path());
            again.rescan();
            QCOMPARE(again.items(), queue.items());
            return;
        }
        // Nothing is set aside in the other three outcomes, not even for the unreadable sidecar
        // without audio, which keeps its own name and its bytes.
        QVERIFY(!QFileInfo::exists(dir.filePath(asideName)));
        if (outcome == Outcome::keptUnlisted)
            QCOMPARE(fileSha(sidecarPath), sha(sidecar));
        if (listed) {
            const PendingItem item = queue.items().first();
            QCOMPARE(item.id, QUuid::fromString(kID));
            QCOMPARE(item.audioBytes, 5);
            // 1700000000.25 seconds are 1700000000250 ms: the fraction of the stored number must
            // survive the reading.
            QCOMPARE(item.createdAt, QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC));
            // Only this row carries a valid client id and the draft mark. The other listed rows
            // have no client id or a bad one, so both fields must show their defaults.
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

    // A sidecar that names another item is not that item a second time.
    void aSidecarNamingAnotherItemIsNotListedTwice()
    {
        QTemporaryDir dir;
        const QString other = QStringLiteral("22222222-2222-4222-8222-222222222222");
        const QByteArray meta = "{\"id\":\"" + kID.toUtf8() + "\",\"createdAt\":1,\"attempts\":1}";
        writeFile(dir.filePath(kID + ".json"), meta);
        writeFile(dir.filePath(kID + ".m4a"), "AUDIO");
        // The same bytes a second time: this sidecar parses, and the audio of the id it names does
        // exist, so going by content alone would list kID twice. The one whose file name agrees
        // with the id wins, as the sidecarURL check shows.
        writeFile(dir.filePath(other + ".json"), meta);
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), 1);
        QCOMPARE(queue.items().first().id, QUuid::fromString(kID));
        QCOMPARE(queue.items().first().sidecarURL, dir.filePath(kID + ".json"));
        QCOMPARE(fileSha(dir.filePath(other + ".json")), sha(meta)); // left as it is
    }

    // Only plain files are captures: a FIFO would block the reader for ever, and a folder
    // or a link under a capture's name is none. Whatever stands there is left alone.
    void audioThatIsNoPlainFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withSidecar");
        // Two passes over three kinds give six rows. With a sidecar the listing path meets the odd
        // entry, without one the adoption path does.
        for (const bool sidecar : { true, false }) {
            const char* suffix = sidecar ? ", with sidecar" : ", alone";
            for (const char* kind : { "fifo", "folder", "link" })
                QTest::addRow("%s%s", kind, suffix) << QString::fromLatin1(kind) << sidecar;
        }
    }
    void audioThatIsNoPlainFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withSidecar);
        QTemporaryDir dir;
        const QString audio = dir.filePath(kID + ".m4a");
        const QString sidecar = dir.filePath(kID + ".json");
        if (kind == "fifo") {
            // Nobody ever opens this FIFO for writing, so an ordinary open for reading would wait
            // without end. The test hangs if the queue tries to read before it looks at the type.
            QCOMPARE(::mkfifo(QFile::encodeName(audio).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(audio));
        } else {
            // The target is a plain, readable file of five bytes, so a check that followed the
            // link would find nothing wrong. Only looking at the link itself can turn it down.
            writeFile(dir.filePath("elsewhere"), "AUDIO");
            QVERIFY(QFile::link(dir.filePath("elsewhere"), audio));
        }
        const QByteArray meta = "{\"id\":\"" + kID.toUtf8() + "\",\"createdAt\":1,\"attempts\":0}";
        if (withSidecar)
            writeFile(sidecar, meta);
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), 0);
        // exists() follows a link to its target, isSymLink() looks at the link itself; together
        // they cover all three kinds.
        QVERIFY(QFileInfo(audio).exists() || QFileInfo(audio).isSymLink());
        // The sidecar must not be treated as an orphan either: something stands under the audio's
        // name, so it stays, byte for byte. Without a sidecar none may be written, as that would
        // be an adoption.
        if (withSidecar)
            QCOMPARE(fileSha(sidecar), sha(meta));
        else
            QVERIFY(!QFileInfo::exists(sidecar));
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
        // No audio belongs to this id, so if the hidden file were read as a sidecar it would be
        // deleted as an orphan. That it still exists after the rescan shows it was passed over.
        writeFile(
            dir.filePath("." + other + ".json"), "{\"id\":\"" + other.toUtf8() + "\",\"createdAt\":1,\"attempts\":0}");
        writeFile(dir.filePath("notes.JSON"), "{}");
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), 1);
        QCOMPARE(queue.items().first().attempts, 3);
        QCOMPARE(queue.items().first().audioURL, dir.filePath(kID.toLower() + ".m4a"));
        QVERIFY(QFileInfo::exists(dir.filePath("." + other + ".json")));

        // A sidecar under a name that is no id keeps its id through a rewrite.
        QDir().mkpath(dir.filePath("other"));
        // Here the name is no id at all, so nothing contradicts the id inside and the sidecar is
        // used. That differs from a name that is the id of another item.
        writeFile(dir.filePath("other/capture.json"), sidecar);
        writeFile(dir.filePath("other/" + kID.toLower() + ".m4a"), "A");
        PendingTranscriptions renamed(dir.filePath("other"));
        renamed.rescan();
        QCOMPARE(renamed.items().size(), 1);
        // The rewrite has to go back to capture.json and keep the id in lower case, because the
        // audio is looked up under that spelling. The count goes from 3 to 4, and the rescan below
        // reads the 4 from the disk.
        QCoro::waitFor(renamed.recordFailure(renamed.items().first().id, QStringLiteral("again")));
        QCOMPARE(readJson(dir.filePath("other/capture.json")).value("id").toString(), kID.toLower());
        renamed.rescan();
        QCOMPARE(renamed.items().size(), 1);
        QCOMPARE(renamed.items().first().attempts, 4);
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
        // The orphan above says attempts 2 while the adopted item must say 0, so the two can be
        // told apart: nothing of the orphan's state is carried over to the WAV.
        const LogCapture log(QStringLiteral("pending"));
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        QCOMPARE(queue.items().size(), 1);
        const PendingItem item = queue.items().first();
        QCOMPARE(item.audioFormat, TranscriptionAudioFormat::wav);
        QCOMPARE(item.attempts, 0);
        // Bare audio says nothing about how it was to be processed, so the policy stays unset
        // instead of being filled with defaults.
        QCOMPARE(item.processingPolicy, std::nullopt);
        // The new sidecar takes the orphan's name and has to state the format. Without the key it
        // would be read as m4a, and the next rescan would find an orphan again.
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
        // A fixed clock with a millisecond part that a binary fraction can't hold exactly. The
        // comparison with the reread list further down would show a time that lost a millisecond
        // on its way through the sidecar.
        PendingTranscriptions queue(dir.path(), [] { return QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC); });
        queue.rescan();
        const LogCapture log(QStringLiteral("pending"));

        const auto saved = QCoro::waitFor(queue.save(QByteArray(3'000'000, 'a'), TranscriptionAudioFormat::m4a, 4250,
            QStringLiteral("org.kde.kate"), policy(), QUuid::fromString(kClient)));
        QVERIFY(saved.has_value());
        const PendingItem item = *saved;
        // save() has published the item by the time it returns; no rescan is needed in between.
        QCOMPARE(queue.items(), QList<PendingItem> { item });
        QCOMPARE(QFileInfo(item.audioURL).size(), 3'000'000);
        // Masked down to the read bits of group and others, and both must be clear: a recording
        // may be read by its owner only.
        QCOMPARE(QFileInfo(item.audioURL).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        const QJsonObject json = readJson(item.sidecarURL);
        QCOMPARE(json.value("attempts").toInteger(), 0);
        QCOMPARE(json.value("audioFormat").toString(), QStringLiteral("m4a"));
        QCOMPARE(json.value("clientRecordingId").toString(), kClient);
        // Values that are not set are left out of the file, not written as null, and so is a draft
        // mark that is false.
        QVERIFY(!json.contains("acceptedText") && !json.contains("acceptedAIProcessed") && !json.contains("lastError"));
        QVERIFY(!json.contains("historyTextIsDraft"));
        // The capture began after the rescan, so the save's message is its first line. value(0)
        // gives an empty string when nothing was logged, and the comparison then fails without a
        // crash.
        QCOMPARE(log.lines().value(0),
            "Pending item saved: " + item.id.toString(QUuid::WithoutBraces).toUpper() + " bytes=3000000");

        // The first acceptance fixes both the text and the AI flag. Repeating the same pair
        // succeeds without a change, while another text, another flag or an unknown id is refused,
        // so a caller may safely repeat a call but never replace a result.
        QVERIFY(QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Hello 👋🏽"), false)));
        QVERIFY(QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Hello 👋🏽"), false)));
        QVERIFY(!QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Other"), false)));
        QVERIFY(!QCoro::waitFor(queue.recordAccepted(item.id, QStringLiteral("Hello 👋🏽"), true)));
        QVERIFY(!QCoro::waitFor(queue.recordAccepted(QUuid::createUuid(), QStringLiteral("x"), false)));
        // Six characters in \"Hello \" and one emoji make 7, where QString::size() would give 10.
        // The single match also shows that the repeated and the refused calls logged no
        // acceptance.
        QCOMPARE(log.matching("chars=7").size(), 1); // grapheme clusters, the emoji with its skin tone one

        // Failures after an acceptance add to the count and replace the last reason, but leave the
        // accepted text alone. The call with an unknown id changes nothing, so the count below is
        // 2 and not 3.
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
        // A second queue shares only the folder with the first, so equal lists mean that each
        // change above has reached the sidecar.
        reread.rescan();
        QCOMPARE(reread.items(), queue.items());

        QVERIFY(QCoro::waitFor(queue.remove(item.id)));
        QVERIFY(!QFileInfo::exists(item.audioURL));
        QVERIFY(!QFileInfo::exists(item.sidecarURL));
        QCOMPARE(queue.items().size(), 0);
        // Removal can be repeated: the goal, no such item, is already met, so it counts as a
        // success.
        QVERIFY(QCoro::waitFor(queue.remove(item.id))); // gone already: true
    }

    void saveFailures()
    {
        // Built without a folder, the queue has nowhere to store audio. It reports that as an
        // error of its own, distinct from the fileSystem kind tested below.
        PendingTranscriptions detached;
        const auto refused = QCoro::waitFor(
            detached.save("a", TranscriptionAudioFormat::wav, std::nullopt, std::nullopt, policy(), std::nullopt));
        QCOMPARE(refused.error(), PendingError::noActiveUser());
        QCOMPARE(refused.error().description(), QStringLiteral("No signed-in account to store audio for"));

        QTemporaryDir dir;
        const QString folder = dir.filePath("pending");
        PendingTranscriptions queue(folder);
        QVERIFY(QDir(folder).exists());
        // The constructor has created the folder; taking it away afterwards makes the save meet a
        // file system error instead of a missing account.
        QVERIFY(QDir(folder).removeRecursively());
        const auto failed = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::wav, std::nullopt, std::nullopt, policy(), std::nullopt));
        QCOMPARE(failed.error().kind, PendingError::Kind::fileSystem);
        QCOMPARE(queue.items().size(), 0);
        // Whether the queue makes the folder again is left open, but no half-saved file may remain
        // in it.
        QVERIFY(!QDir(folder).exists() || QDir(folder).isEmpty());
    }

    void removalThatFailsKeepsTheItem()
    {
        // Permission bits don't bind root, so the removal would succeed and the test would fail
        // for no fault of the queue.
        if (::geteuid() == 0)
            QSKIP("root may delete from a read-only folder");
        QTemporaryDir dir;
        PendingTranscriptions queue(dir.path());
        const auto saved = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::m4a, std::nullopt, std::nullopt, policy(), std::nullopt));
        QVERIFY(saved.has_value());
        // Deleting a file needs write permission on its folder, not on the file. The execute bit
        // stays, so the files can still be looked up and the failure comes from the deletion
        // itself.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!QCoro::waitFor(queue.remove(saved->id)));
        // Given back so that the checks below run on a normal folder and QTemporaryDir can delete
        // it at the end.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(queue.items().size(), 1);
        QVERIFY(QFileInfo::exists(saved->sidecarURL));
    }

    // Root may delete from a read-only folder, but not a folder that stands where the
    // audio should be: the removal fails, and the item and its sidecar stay.
    void audioThatCannotBeRemovedKeepsTheItem()
    {
        QTemporaryDir dir;
        PendingTranscriptions queue(dir.path());
        const auto saved = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::m4a, std::nullopt, std::nullopt, policy(), std::nullopt));
        QVERIFY(saved.has_value());
        QVERIFY(QFile::remove(saved->audioURL));
        // The folder has something in it, so neither deleting it as a file nor as an empty folder
        // can work, whoever runs the test.
        QVERIFY(QDir().mkpath(saved->audioURL + "/inside"));
        const LogCapture log(QStringLiteral("pending"));
        QVERIFY(!QCoro::waitFor(queue.remove(saved->id)));
        QCOMPARE(queue.items().size(), 1);
        // The sidecar must not go before the audio has gone: with the audio still in place, losing
        // it would drop the accepted text and the attempts.
        QVERIFY(QFileInfo::exists(saved->sidecarURL));
        QCOMPARE(log.matching("Couldn't remove pending audio " + QFileInfo(saved->audioURL).fileName()).size(), 1);
    }

    // Sidecar writes that fail (the file can't grow past a limit): a save takes its audio
    // back, an acceptance is refused as the disk shows, a failure is still counted in
    // memory, and the draft mark is refused.
    void sidecarWritesThatFail()
    {
        QTemporaryDir dir;
        PendingTranscriptions queue(dir.path());
        queue.rescan();
        const LogCapture log(QStringLiteral("pending"));
        // Longer by itself than the limit of 1000 used below, so any sidecar that contains it
        // can't be written.
        const QString longText(4000, QLatin1Char('x'));
        {
            // The audio fits, its sidecar does not.
            const FileSizeLimit limit(1000);
            // The long text goes in as the app's id, which is stored in the sidecar, while the
            // audio is only five bytes. So the first write succeeds and the second fails, which is
            // the case where the audio must be taken back.
            const auto failed = QCoro::waitFor(
                queue.save("audio", TranscriptionAudioFormat::m4a, std::nullopt, longText, policy(), std::nullopt));
            QVERIFY(!failed);
            QCOMPARE(failed.error().kind, PendingError::Kind::fileSystem);
        }
        QCOMPARE(queue.items().size(), 0);
        // Hidden files are included, so a leftover temporary file would be noticed as well as the
        // audio.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

        const auto saved = QCoro::waitFor(
            queue.save("audio", TranscriptionAudioFormat::m4a, std::nullopt, std::nullopt, policy(), std::nullopt));
        QVERIFY(saved);
        // The digest of the last good sidecar. Each write under the next limit has to leave
        // exactly these bytes, neither shortened nor emptied.
        const QByteArray before = fileSha(saved->sidecarURL);
        {
            const FileSizeLimit limit(1000);
            QVERIFY(!QCoro::waitFor(queue.recordAccepted(saved->id, longText, false)));
            // The order matters: this keeps the long reason in memory, and a sidecar written from
            // the item then exceeds the limit. The draft mark that follows adds only a few bytes
            // of its own and would otherwise fit.
            QCoro::waitFor(queue.recordFailure(saved->id, longText));
            QVERIFY(!QCoro::waitFor(queue.markHistoryTextDraft(saved->id)));
        }
        QCOMPARE(fileSha(saved->sidecarURL), before);
        const PendingItem item = queue.items().first();
        // An acceptance counts only once it is on the disk, so a refused one leaves no trace in
        // the list. A failure is handled the other way round and counts in memory at once.
        QCOMPARE(item.acceptedText, std::nullopt);
        QCOMPARE(item.attempts, 1); // the published item is ahead of its sidecar
        QVERIFY(!item.historyTextIsDraft);
        const QString id = saved->id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(log.matching("Accepted-result sidecar transition failed for " + id).size(), 1);
        QCOMPARE(log.matching("Sidecar rewrite failed for " + id).size(), 1);
        QCOMPARE(log.matching("Pending failure recorded: " + id + " attempts=1").size(), 1);

        // Audio already gone: the removal drops the item and its sidecar.
        QVERIFY(QFile::remove(item.audioURL));
        // Missing audio is no failed removal, in contrast to audio that is present and can't be
        // deleted.
        QVERIFY(QCoro::waitFor(queue.remove(item.id)));
        QVERIFY(!QFileInfo::exists(item.sidecarURL));
        QCOMPARE(queue.items().size(), 0);
    }

    // A writer killed at random moments, a hundred times: each reopened queue lists every
    // save that had returned, with its very audio and its last or next sidecar state,
    // every sidecar left parses, and no audio file is left unlisted.
    void aKilledWriterLosesNothingThatReturned()
    {
        // The seed is part of the failure messages. It fixes how many steps each round waits for,
        // but not the child's audio or the exact moment of the kill.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        QTemporaryDir dir;
        for (int round = 0; round < 100; ++round) {
            const QString folder = dir.filePath(QStringLiteral("round-%1").arg(round));
            QProcess child;
            // The test program starts itself again; runTest sees the --saver argument and runs
            // runSaver instead of the tests.
            child.setProgram(QCoreApplication::applicationFilePath());
            // The folder's executable runs the class its first argument names.
            child.setArguments({ QString::fromLatin1(metaObject()->className()), QStringLiteral("--saver"), folder });
            child.start();
            QVERIFY(child.waitForStarted());
            // From 0 to 11 lines. A capture prints four (saved, accepted, failed twice), and the
            // third one a fifth for its removal, so 11 lines reach the first failure of the third
            // capture. The child may get further before the kill arrives.
            const int steps = int(random.bounded(12)); // killed during the step after these
            QList<QByteArray> lines;
            // The state is checked too, so that a child that ended early does not keep the loop
            // waiting for lines that will never come.
            while (lines.size() < steps && child.state() == QProcess::Running) {
                child.waitForReadyRead(30'000);
                // Only whole lines are taken. A line cut off by the kill is not counted, and its
                // step is then covered by the \"next state\" allowed below.
                while (child.canReadLine())
                    lines << child.readLine().trimmed();
            }
            child.kill();
            QVERIFY(child.waitForFinished());
            // Proves that the kill ended the child. Had runSaver returned one of its error codes,
            // this would be a normal exit and the round would have tested nothing.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            // Steps that returned between the last read and the kill. Leaving them out would make
            // the expected state too old: with only \"saved\" known and one failure on the disk,
            // state 2 would be compared with 0.
            while (child.canReadLine())
                lines << child.readLine().trimmed();

            // The last state each save reached: 0 saved, 1 accepted, 2 and 3 its failures, 4 removed.
            QHash<QUuid, int> reached;
            QHash<QUuid, QByteArray> audio;
            for (const QByteArray& line : std::as_const(lines)) {
                const QList<QByteArray> words = line.split(' ');
                const QUuid id = QUuid::fromString(QString::fromUtf8(words.value(1)));
                if (words[0] == "saved") {
                    reached[id] = 0;
                    audio[id] = words.value(2);
                } else if (words[0] == "accepted") {
                    reached[id] = 1;
                } else if (words[0] == "failed") {
                    // Attempt 1 becomes state 2 and attempt 2 becomes state 3, since state 1 is
                    // the acceptance.
                    reached[id] = 1 + words.value(2).toInt();
                } else if (words[0] == "removed") {
                    reached[id] = 4;
                }
            }
            const QString context = QStringLiteral("seed %1, round %2").arg(seed).arg(round);

            // Opened only after the child has ended, so the folder no longer changes except
            // through this queue.
            PendingTranscriptions reopened(folder);
            reopened.rescan();
            QHash<QUuid, PendingItem> listed;
            for (const PendingItem& item : reopened.items())
                listed.insert(item.id, item);
            // Goes through the reported saves only. A capture whose save finished but was never
            // reported may be listed as well; it is covered by the two checks on the folder's
            // files below.
            for (auto it = reached.constBegin(); it != reached.constEnd(); ++it) {
                const int last = it.value();
                if (!listed.contains(it.key())) {
                    // Gone only once its removal had begun (the removal follows failure 2).
                    QVERIFY2(last >= 3, qPrintable(context));
                    continue;
                }
                const PendingItem& item = listed[it.key()];
                // Once \"removed\" was printed the item must be gone, so a listed one with state 4
                // has come back.
                QVERIFY2(last < 4, qPrintable(context));
                QCOMPARE(fileSha(item.audioURL), audio[it.key()]);
                // Puts the item read from the disk on the same scale: no attempts and no text is
                // 0, text alone is 1, one attempt is 2, two attempts are 3.
                const int state = item.attempts > 0 ? 1 + int(item.attempts) : (item.acceptedText ? 1 : 0);
                // The kill can fall after a step has reached the disk and before its line is
                // printed, so one step ahead is allowed. After \"accepted\" (1), one attempt on
                // the disk gives 2 and passes; state 0 would mean a lost acceptance.
                QVERIFY2(state == last || state == last + 1, qPrintable(context));
            }
            const QDir contents(folder);
            // Runs after the rescan, so it looks at what the next start would find, including any
            // sidecar the rescan itself wrote.
            for (const QString& name : contents.entryList({ QStringLiteral("*.json") }, QDir::Files)) {
                QFile sidecar(contents.filePath(name));
                QVERIFY(sidecar.open(QIODevice::ReadOnly));
                QVERIFY2(SidecarMeta::decode(sidecar.readAll()).has_value(), qPrintable(context + ": " + name));
            }
            // Compares the other way round from the loop above: from the files on the disk to the
            // list, so that audio no item refers to is found.
            QSet<QString> audioFiles;
            for (const PendingItem& item : std::as_const(listed))
                audioFiles.insert(item.audioURL);
            for (const QString& name :
                contents.entryList({ QStringLiteral("*.m4a"), QStringLiteral("*.wav") }, QDir::Files))
                QVERIFY2(
                    audioFiles.contains(contents.filePath(name)), qPrintable(context + QStringLiteral(": ") + name));
            QDir(folder).removeRecursively(); // a few megabytes a round
        }
    }

    // The flush to the disk follows the writes on a thread of its own: when a save
    // returns, its files are whole under their names (all a killed process needs)
    // while their flush is still waiting; then each written file is flushed before its
    // folder, and the writes made while a flush runs are flushed together, their folder
    // once. The queue's end waits for every flush.
    void theFlushToTheDiskFollowsOffTheCallersThread()
    {
        // Shared by the test's thread and the thread that flushes. The mutex guards paths and
        // onTheCaller; the two semaphores stop the first flush at a known point, so the test can
        // look at the folder while nothing has been flushed.
        struct Flushes {
            std::mutex mutex;
            QStringList paths;
            int onTheCaller = 0;
            QSemaphore entered; // the first flush has begun
            QSemaphore gate; // holds it until the test lets it go
        };
        // Shared ownership, because the queue keeps the callback and the callback needs this state
        // for as long as it may be called.
        const auto flushes = std::make_shared<Flushes>();
        QThread* const caller = QThread::currentThread();
        QTemporaryDir dir;
        const QString folder = QFileInfo(dir.path()).absoluteFilePath();
        // The third argument takes the place of the real flush. It is called with one path at a
        // time, a file or the folder, so the recorded paths show both the order and the grouping.
        auto queue = std::make_unique<PendingTranscriptions>(
            dir.path(), [] { return QDateTime::currentDateTimeUtc(); },
            [flushes, caller](const QString& path) {
                bool first = false;
                {
                    const std::lock_guard lock(flushes->mutex);
                    // A flush on the test's own thread is only counted and returns at once.
                    // Waiting at the gate there would block the very thread that has to open it.
                    if (QThread::currentThread() == caller) {
                        ++flushes->onTheCaller;
                        return;
                    }
                    // Read before the path is appended and under the same lock, so exactly one
                    // call finds the list empty and stops at the gate.
                    first = flushes->paths.isEmpty();
                    flushes->paths << path;
                }
                // The lock has been released by now; waiting at the gate while holding it would
                // block whoever needs the mutex next.
                if (first) {
                    flushes->entered.release();
                    flushes->gate.acquire();
                }
            });
        const QByteArray audio(300'000, 'a');
        const auto first = QCoro::waitFor(
            queue->save(audio, TranscriptionAudioFormat::wav, 5000, std::nullopt, policy(), std::nullopt));
        QVERIFY(first);
        // Once this succeeds, a flush has begun on another thread and is held at the gate, so
        // everything up to the release below happens with no flush finished.
        QVERIFY2(flushes->entered.tryAcquire(1, 30000), "the flush runs off the caller's thread");
        {
            // Read as the next launch would, before anything of it is flushed.
            PendingTranscriptions reopened(dir.path());
            reopened.rescan();
            QCOMPARE(reopened.items().size(), 1);
            QCOMPARE(fileSha(reopened.items().first().audioURL), sha(audio));
        }
        // This save and the acceptance after it must return while the flush is still held. If
        // either waited for the disk, the test would hang here.
        const auto second = QCoro::waitFor(
            queue->save("b", TranscriptionAudioFormat::m4a, 1000, std::nullopt, policy(), std::nullopt));
        QVERIFY(second);
        QVERIFY(QCoro::waitFor(queue->recordAccepted(first->id, QStringLiteral("text"), true)));
        // The gate has to open before the queue is destroyed: its end waits for every flush, so
        // the other order would never finish.
        flushes->gate.release();
        queue.reset();

        // No more calls can come after the reset; the list is complete.
        const std::lock_guard lock(flushes->mutex);
        QCOMPARE(flushes->onTheCaller, 0);
        const QStringList& paths = flushes->paths;
        // Two files and their folder, then three files and the folder again: 2 + 1 + 3 + 1.
        QCOMPARE(paths.size(), 7);
        // The order within a group is left open, hence sets. A path flushed twice in a group would
        // still be noticed, as the set would have fewer entries than expected.
        const auto set = [&](qsizetype from, qsizetype count) {
            const QStringList part = paths.mid(from, count);
            return QSet<QString>(part.cbegin(), part.cend());
        };
        // Both files come before the folder at index 2: the folder's flush secures their names,
        // which is of use only when the content is on the disk.
        QCOMPARE(set(0, 2), (QSet<QString> { first->audioURL, first->sidecarURL }));
        QCOMPARE(paths[2], folder);
        // The writes made meanwhile: the second save's files and the first's new sidecar.
        QCOMPARE(set(3, 3), (QSet<QString> { second->audioURL, second->sidecarURL, first->sidecarURL }));
        QCOMPARE(paths[6], folder);
    }

    // Another account's captures are never listed under the new one, not even until the rescan.
    void userSwitch()
    {
        QTemporaryDir home;
        // Set before the queue is made, so that the accounts' folders are created below the
        // temporary folder and not among the real user's data.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        PendingTranscriptions queue;
        queue.switchTo(QStringLiteral("user-a"));
        const QString folderA = *queue.directory();
        QVERIFY(QDir(folderA).exists());
        // Other users may neither read the folder nor enter it.
        QCOMPARE(QFileInfo(folderA).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
        const auto saved = QCoro::waitFor(
            queue.save("a", TranscriptionAudioFormat::m4a, std::nullopt, std::nullopt, policy(), std::nullopt));
        QVERIFY(saved.has_value());
        QCOMPARE(queue.items().size(), 1);

        // The list is emptied during the switch itself, so the first account's item is not visible
        // even for a moment under the second.
        queue.switchTo(QStringLiteral("user-b"));
        QCOMPARE(queue.items().size(), 0);
        QVERIFY(*queue.directory() != folderA);
        QSignalSpy changed(&queue, &PendingTranscriptions::itemsChanged);
        queue.switchTo(QStringLiteral("user-a"));
        // Still empty straight after switching back, because the rescan runs later. QTRY_COMPARE
        // then lets the event loop run until the saved item has been read from the folder again.
        QCOMPARE(queue.items().size(), 0);
        QTRY_COMPARE(queue.items().size(), 1);

        const LogCapture log(QStringLiteral("pending"));
        // No user at all detaches the queue. The exact comparison below allows this one message
        // and nothing else.
        queue.switchTo(std::nullopt);
        QCOMPARE(queue.items().size(), 0);
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Pending detached (signed out)") });
        qunsetenv("XDG_DATA_HOME");
    }
};

static int runTest(int argc, char** argv)
{
    // Created before either mode starts, since QCoro::waitFor runs an event loop and needs the
    // application object.
    QCoreApplication app(argc, argv);
    // Looked at before qExec, which would refuse --saver as an unknown option. The class name that
    // the parent passes first is no longer in argv here, so the three entries are the program, the
    // option and the folder.
    if (argc == 3 && qstrcmp(argv[1], "--saver") == 0)
        return runSaver(QString::fromLocal8Bit(argv[2]));
    tst_PendingTranscriptions test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_PendingTranscriptions, runTest)

} // namespace PendingTranscriptionsTests

#include "tst_PendingTranscriptions.moc"
