/*
 * Runs the model backend's download, unpacking, manifest, checks and load against a scripted HTTP
 * host, with a fake runtime in place of the speech library. Before a test, init builds a new host,
 * client, temporary folder and runtime, and serves a well-formed model archive; a test that needs
 * another answer changes the routes or passes another address. The download helper drives the
 * coroutine to its end, and the tests then compare the result with the requests the host recorded,
 * the files on disk and the folders the runtime was given. Two tests mount a tiny filesystem over
 * the Models folder, and the last one puts the real manager on top of this backend.
 */
#include "Backend/BackendHTTP.h"
#include "OnDevice/Parakeet/ParakeetModelBackend.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/Parakeet/ParakeetModelManifest.h"
#include "support/FakeParakeetRuntime.h"
#include "support/LogCapture.h"
#include "support/ModelArchive.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace ParakeetModelBackendTests {

using namespace quorvik;
using namespace quorvik::test;
using Entry = ModelArchive::Entry;
using Type = ModelArchive::Type;

namespace {

// The same name serves as the top folder inside the archive and as the model folder under Models;
// an archive with another top folder is refused.
const QString top = QString::fromLatin1(ParakeetModelFiles::folderName);
const QString path = QStringLiteral("/models/parakeet.tar.gz");

// A small tmpfs mounted on a folder while it lives, as a disk that fills up: writes
// past its size fail with "no space left on device".
class SmallVolume {
public:
    // The size goes unchanged into the tmpfs options, so it takes the units tmpfs knows: "1m"
    // gives "size=1m,mode=0700".
    SmallVolume(const QString& folder, const char* size)
        : m_folder(QFile::encodeName(folder))
    {
        // The mount point must exist before mount is called.
        QDir().mkpath(folder);
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        // Mounting needs privileges, so failure is an expected outcome: the reason is read from
        // errno at once and kept for the test's skip message.
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            m_mounted = true;
        else
            m_failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallVolume()
    {
        // Only a mount made here is undone. MNT_DETACH takes the folder out of the tree even while
        // a file in it is still open. The volume is a local of the test function, so this runs
        // before cleanup removes the temporary folder around it.
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& failure() const { return m_failure; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace

// The class is defined in a source file, so the matching .moc has to be included at the end for
// its meta-object code to be built. Qt Test calls init and cleanup around each data row too, so
// rows share no host, files or runtime.
class tst_ParakeetModelBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<TestBackend> m_host;
    // Backends get this as a raw pointer, so it has to outlive every backend a test makes; the
    // tests hold theirs as locals or temporaries.
    std::unique_ptr<BackendHTTP> m_http;
    std::unique_ptr<QTemporaryDir> m_root;
    // Shared with the backends, so a test can ask afterwards which paths reached the runtime.
    std::shared_ptr<FakeParakeetRuntime> m_runtime;
    QByteArray m_archive;

    QString models() const { return m_root->path() + QStringLiteral("/Models"); }
    QString folder() const { return models() + u'/' + top; }
    // An empty url selects the archive that init serves. A test can therefore change only the
    // checksum, or only the address.
    ParakeetModelBackend backend(QByteArray sha256 = {}, QUrl url = {})
    {
        ParakeetModelBackend::Source source { url.isEmpty() ? m_host->url(path) : url, sha256 };
        return ParakeetModelBackend::speechPackage(m_runtime, source, m_http.get());
    }
    // Blocks until the download coroutine ends while the event loop keeps running, which the HTTP
    // exchange needs. The target is folder(); a test that wants another target calls the backend
    // itself.
    ParakeetModelBackend::DownloadResult download(const ParakeetModelBackend& b, QList<double>* progress = nullptr)
    {
        auto relay = ParakeetDownloadProgressRelay::create([progress](double v) {
            if (progress)
                progress->append(v);
        });
        auto result = QCoro::waitFor(b.download(folder(), relay));
        // Events still queued when the coroutine ends are run here, so late progress values are in
        // the list before the caller reads it.
        QCoreApplication::processEvents();
        return result;
    }
    // Counts requests for the default path, including those whose answer broke off; requests for
    // other addresses are left out.
    int fetches() const { return int(m_host->requests("GET", path).size()); }

private slots:
    void init()
    {
        m_host = std::make_unique<TestBackend>();
        m_http = std::make_unique<BackendHTTP>();
        m_root = std::make_unique<QTemporaryDir>();
        m_runtime = std::make_shared<FakeParakeetRuntime>();
        m_archive = ModelArchive::build(ModelArchive::model(top));
        // A route goes on answering, whereas a reply added with enqueue is used up by one request.
        // Tests combine the two to make the first attempts differ from the later ones.
        m_host->route("GET", path, ScriptedReply::text(200, m_archive, "application/gzip"));
    }
    void cleanup()
    {
        // The client goes before the host it talks to, and the folder goes last, once nothing can
        // still write to it.
        m_http.reset();
        m_host.reset();
        m_root.reset();
    }

    void downloadsUnpacksAndRecordsTheManifest()
    {
        const auto b = backend();
        QVERIFY(!b.modelsExist(folder()));
        QList<double> progress;
        QVERIFY(download(b, &progress).has_value());
        QCOMPARE(fetches(), 1);
        // Earlier values are left open, but the last one has to be exactly 1.0, so a finished
        // download shows as complete.
        QVERIFY(!progress.isEmpty() && progress.last() == 1.0);
        QVERIFY(b.modelsExist(folder()));
        const auto manifest = ParakeetModelManifest::read(folder());
        QVERIFY(manifest);
        QCOMPARE(manifest->entries.size(), 4); // the sample recordings are not unpacked
        QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/test_wavs")));
        // The first file in the sample model is 5000 bytes of 'e', so its digest can be computed
        // here without reading the disk. The manifest keeps it as lowercase hex, which is what
        // toHex gives.
        QCOMPARE(manifest->entries[0].sha256,
            QCryptographicHash::hash(QByteArray(5000, 'e'), QCryptographicHash::Sha256).toHex());
        // The transfer is written to a .part file first; success must leave none behind.
        QVERIFY(QDir(models()).entryList({ QStringLiteral("*.part") }, QDir::Files).isEmpty());
        // No token, no API key: the host is public.
        const auto request = m_host->lastRequest("GET", path);
        QVERIFY(request.header("Authorization").isEmpty() && request.header("apikey").isEmpty());

        // Not forced: files that match their manifest are kept, nothing is fetched.
        QVERIFY(download(b).has_value());
        QCOMPARE(fetches(), 1);

        auto loaded = QCoro::waitFor(b.load(folder()));
        QVERIFY(loaded);
        // Despite the method's name, the recorded entry is the path of the encoder file within the
        // folder.
        QCOMPARE(m_runtime->loadedFolders(), QStringList { folder() + QStringLiteral("/encoder.int8.onnx") });
    }

    void aDamagedFileNeverReachesTheRuntime_data()
    {
        QTest::addColumn<bool>("sameSize");
        QTest::newRow("a flipped byte") << true;
        QTest::newRow("cut short") << false;
    }
    // Damages the encoder after a good download. The manifest was written from the undamaged
    // files, so the load can tell the difference and must refuse before calling the runtime.
    void aDamagedFileNeverReachesTheRuntime()
    {
        QFETCH(bool, sameSize);
        const auto b = backend();
        QVERIFY(download(b).has_value());
        QFile encoder(folder() + QStringLiteral("/encoder.int8.onnx"));
        // ReadWrite keeps the existing contents; WriteOnly alone would empty the file, and the
        // flipped-byte row would no longer keep its size.
        QVERIFY(encoder.open(QIODevice::ReadWrite));
        if (sameSize) {
            encoder.seek(100);
            encoder.write("X");
        } else {
            encoder.resize(10);
        }
        encoder.close();
        // The existence check notices the shortened file but not the changed byte. With the size
        // intact, it is the load that has to find the damage.
        QCOMPARE(b.modelsExist(folder()), sameSize);
        const auto loaded = QCoro::waitFor(b.load(folder()));
        QVERIFY(!loaded);
        QCOMPARE(loaded.error().kind, ParakeetModelError::Kind::damagedFiles);
        QVERIFY(m_runtime->loadedFolders().isEmpty());
    }

    // A transfer that broke off resumes from where it stopped when the host answers the
    // range asked for, and starts over when it ignores it.
    void aDroppedTransferResumes_data()
    {
        QTest::addColumn<bool>("hostHonoursRange");
        QTest::newRow("206 with a matching range") << true;
        QTest::newRow("200: the host ignores it") << false;
    }
    void aDroppedTransferResumes()
    {
        QFETCH(bool, hostHonoursRange);
        // Drops the route from init, so that the replies set here are the ones used, in the order
        // given.
        m_host->clearRoutes();
        m_host->enqueue("GET", path, ScriptedReply::dropMidBody(200, m_archive));
        // The dropped reply stops halfway, so the client should hold this many bytes. For an
        // archive of 1001 bytes that is 500: the next request asks for "bytes=500-" and the
        // matching answer says "bytes 500-1000/1001".
        const qint64 half = m_archive.size() / 2;
        QByteArray range;
        // The lambda refers to locals of this function, so the route is only good while the test
        // runs.
        m_host->route("GET", path, [&](const RecordedRequest& request) {
            range = request.header("Range");
            if (!hostHonoursRange)
                return ScriptedReply::text(200, m_archive, "application/gzip");
            const QByteArray rest = m_archive.mid(half);
            return ScriptedReply::text(206, rest, "application/gzip")
                .withHeader("Content-Range",
                    "bytes " + QByteArray::number(half) + '-' + QByteArray::number(m_archive.size() - 1) + '/'
                        + QByteArray::number(m_archive.size()));
        });
        const auto b = backend();
        const auto first = download(b);
        QVERIFY(!first);
        QCOMPARE(first.error().kind, ParakeetModelError::Kind::network);
        // The partial archive must not make the model look installed.
        QVERIFY(!b.modelsExist(folder()));
        QVERIFY(download(b).has_value());
        // The client asks for the rest in both rows; what differs is whether the host's answer
        // lets it append or makes it start again.
        QCOMPARE(range, "bytes=" + QByteArray::number(half) + '-');
        QVERIFY(b.modelsExist(folder()));
        QVERIFY(QCoro::waitFor(b.load(folder())));
    }

    // The host answers the resume request with a range starting at byte 3 instead of the one asked
    // for. Appending that would corrupt the archive, so the client must drop what it has and ask
    // for the whole.
    void aMismatchedRangeStartsOver()
    {
        m_host->clearRoutes();
        m_host->enqueue("GET", path, ScriptedReply::dropMidBody(200, m_archive));
        m_host->enqueue("GET", path,
            ScriptedReply::text(206, m_archive.mid(3), "application/gzip")
                .withHeader("Content-Range",
                    "bytes 3-" + QByteArray::number(m_archive.size() - 1) + '/'
                        + QByteArray::number(m_archive.size())));
        m_host->route("GET", path, ScriptedReply::text(200, m_archive, "application/gzip"));
        const auto b = backend();
        QVERIFY(!download(b));
        QVERIFY(download(b).has_value());
        // One request in the first download and two in the second: the mismatched resume, then the
        // full transfer within the same call.
        QCOMPARE(fetches(), 3);
        // The final request carries no Range, which shows that the partial bytes were given up and
        // not offered again.
        QVERIFY(m_host->requests("GET", path).last().header("Range").isEmpty());
        QVERIFY(QCoro::waitFor(b.load(folder())));
    }

    // Most rows take a complete model and add one bad entry, so the refusal has to come from that
    // entry and not from missing files.
    void hostileArchivesAreRefused_data()
    {
        QTest::addColumn<QList<Entry>>("entries");
        QTest::newRow("../x") << ModelArchive::model(top, { { top + QStringLiteral("/../x"), "x", Type::file, {} } });
        QTest::newRow("absolute") << ModelArchive::model(top, { { QStringLiteral("/tmp/x"), "x", Type::file, {} } });
        QTest::newRow("symlink") << ModelArchive::model(
            top, { { top + QStringLiteral("/link"), {}, Type::symlink, QStringLiteral("/etc/passwd") } });
        QTest::newRow("hard link") << ModelArchive::model(
            top, { { top + QStringLiteral("/hard"), {}, Type::hardlink, top + QStringLiteral("/tokens.txt") } });
        QTest::newRow("a second top folder")
            << ModelArchive::model(top, { { QStringLiteral("other/x"), "x", Type::file, {} } });
        // Well formed inside, but its top folder is not the expected one.
        QTest::newRow("another folder name") << ModelArchive::model(QStringLiteral("elsewhere"));
        QTest::newRow("a model file missing")
            << QList<Entry> { { top + QStringLiteral("/tokens.txt"), "t", Type::file, {} } };
        // The empty list is a marker: the test then serves plain text in place of a built archive.
        QTest::newRow("not an archive") << QList<Entry> {};
    }
    void hostileArchivesAreRefused()
    {
        QFETCH(QList<Entry>, entries);
        m_host->clearRoutes();
        const QByteArray body = entries.isEmpty() ? QByteArray("not an archive at all") : ModelArchive::build(entries);
        m_host->route("GET", path, ScriptedReply::text(200, body, "application/gzip"));
        const auto result = download(backend());
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ParakeetModelError::Kind::badArchive);
        QVERIFY(!QFileInfo::exists(folder()));
        // This and the next check cover where "../x" could land: beside Models or inside it.
        QVERIFY(!QFileInfo::exists(m_root->path() + QStringLiteral("/x")));
        QVERIFY(!QFileInfo::exists(m_root->path() + QStringLiteral("/Models/x")));
        // Another program may own a file at this path, so it counts as a leak only if it is one
        // byte long, as the entry's data is.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/x")) || QFileInfo(QStringLiteral("/tmp/x")).size() != 1);
        // A refused archive leaves neither its download nor a partly unpacked folder.
        QCOMPARE(QDir(models()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList {});
    }

    void theChecksumWhenTheBuildPinsOne()
    {
        // The pinned digest covers the compressed archive as served, not the files unpacked from
        // it.
        const QByteArray right = QCryptographicHash::hash(m_archive, QCryptographicHash::Sha256).toHex();
        // Has the length of a SHA-256 digest in hex, so the refusal is about the value and not the
        // format.
        const auto wrong = download(backend(QByteArray(64, 'a')));
        QVERIFY(!wrong);
        QCOMPARE(wrong.error().kind, ParakeetModelError::Kind::checksumMismatch);
        // The digest is accepted in upper case too, so the comparison must ignore case.
        QVERIFY(download(backend(right.toUpper())).has_value());
    }

    // Each failure says its cause in this computer's terms: the network, the host's answer.
    void failuresBeforeAnyByte_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no host") << QUrl(QStringLiteral("https:///model.tar.gz"))
                                 << int(ParakeetModelError::Kind::network)
                                 << QStringLiteral("The network failed during the model download: "
                                                   "The address is not supported.");
        QTest::newRow("plain http elsewhere")
            << QUrl(QStringLiteral("http://example.com/m.tar.gz")) << int(ParakeetModelError::Kind::network)
            << QStringLiteral("The network failed during the model download: "
                              "A secure connection is required to reach this server.");
        // The empty address stands for the host's own 404. It can't be built here, because Qt Test
        // runs the data function before init, when there is no host yet.
        QTest::newRow("not found") << QUrl() << int(ParakeetModelError::Kind::httpStatus)
                                   << QStringLiteral("The model host answered HTTP 404");
    }
    void failuresBeforeAnyByte()
    {
        QFETCH(QUrl, url);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        if (url.isEmpty())
            url = m_host->url(QStringLiteral("/missing.tar.gz"));
        const auto result = download(backend({}, url));
        QVERIFY(!result);
        // The kind travels through the data table as an int, so the comparison is made on ints
        // too.
        QCOMPARE(int(result.error().kind), kind);
        QCOMPARE(result.error().description(), reason);
    }

    // A file stands where the Models folder's parent should be: no folder can be made,
    // whatever the rights of the user.
    void anUncreatableParentFailsBeforeAskingTheHost()
    {
        QFile blocker(m_root->path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The helper downloads to folder() only, so this test makes its own relay, with an empty
        // callback.
        auto relay = ParakeetDownloadProgressRelay::create({});
        const auto result
            = QCoro::waitFor(backend().download(m_root->path() + QStringLiteral("/blocker/Models/") + top, relay));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, ParakeetModelError::Kind::folderUnavailable);
        // The message names the Models folder, the parent of the model folder that was asked for.
        QCOMPARE(result.error().description(),
            QStringLiteral("The models folder ") + m_root->path()
                + QStringLiteral("/blocker/Models could not be written"));
        QCOMPARE(fetches(), 0);
    }

    // A download the disk cannot hold ends as "disk full", naming the folder, and leaves
    // no partial archive behind, so the next, smaller download has the room it needs.
    void aFullDiskKeepsNoPartialArchive_data()
    {
        QTest::addColumn<bool>("lengthKnown");
        QTest::newRow("the length says it won't fit") << true;
        // A resumed transfer whose total the host leaves open is written until the disk is full.
        QTest::newRow("the disk fills while writing") << false;
    }
    void aFullDiskKeepsNoPartialArchive()
    {
        QFETCH(bool, lengthKnown);
        // Mounted over Models before the backend writes anything, so the archive and the unpacked
        // files share this 1 MiB.
        SmallVolume volume(models(), "1m");
        if (!volume.mounted())
            QSKIP(qPrintable(QStringLiteral("mounting a small tmpfs needs root: ") + volume.failure()));
        const QString largePath = QStringLiteral("/models/large.tar.gz");
        // 3 << 20 is 3,145,728 bytes, three times what the volume holds.
        const QByteArray large(3 << 20, 'L');
        // The partial file is named after the last part of the address plus ".part". The second
        // row depends on this, as it plants the file for the backend to find.
        const QString part = models() + QStringLiteral("/large.tar.gz.part");
        if (lengthKnown) {
            m_host->route("GET", largePath, ScriptedReply::text(200, large, "application/gzip"));
        } else {
            // What an earlier attempt left; the host resumes with the total unknown.
            QFile earlier(part);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QCOMPARE(earlier.write(large.left(10)), 10);
            earlier.close();
            m_host->route("GET", largePath,
                ScriptedReply::text(206, large.mid(10), "application/gzip")
                    .withHeader("Content-Range", "bytes 10-" + QByteArray::number(large.size() - 1) + "/*"));
        }
        const auto failed = download(backend({}, m_host->url(largePath)));
        QVERIFY(!failed);
        QCOMPARE(failed.error().kind, ParakeetModelError::Kind::diskFull);
        QCOMPARE(failed.error().description(),
            QStringLiteral("The disk is full: there is no room for the model in ") + models());
        QVERIFY(!QFileInfo::exists(part));
        // A full disk ends the attempt after one request; asking again would only fill it again.
        QCOMPARE(int(m_host->requests("GET", largePath).size()), 1);

        // The normal sample archive has to fit in the same volume, which it can only do if the
        // failed attempt gave its space back.
        QVERIFY(download(backend()).has_value());
        QVERIFY(backend().modelsExist(folder()));
        QVERIFY(QDir(models()).entryList({ QStringLiteral("*.part") }, QDir::Files).isEmpty());
    }

    // An archive that fits but whose files do not: "disk full" too, naming the folder,
    // and neither the archive nor a half-unpacked folder is left to fill the disk.
    void aDiskThatFillsWhileUnpackingSaysSo()
    {
        SmallVolume volume(models(), "1m");
        if (!volume.mounted())
            QSKIP(qPrintable(QStringLiteral("mounting a small tmpfs needs root: ") + volume.failure()));
        // Zeros shrink to a few kilobytes: the download fits, its 3 MiB encoder does not.
        QList<ModelArchive::Entry> entries = ModelArchive::model(top);
        // Only the encoder's data is changed, so the archive keeps the right names and folder and
        // fails for lack of room alone.
        for (ModelArchive::Entry& entry : entries) {
            if (entry.path.endsWith(QStringLiteral("/encoder.int8.onnx")))
                entry.data = QByteArray(3 << 20, '\0');
        }
        const QString largePath = QStringLiteral("/models/roomy.tar.gz");
        m_host->route("GET", largePath, ScriptedReply::text(200, ModelArchive::build(entries), "application/gzip"));
        const auto failed = download(backend({}, m_host->url(largePath)));
        QVERIFY(!failed);
        QCOMPARE(failed.error().kind, ParakeetModelError::Kind::diskFull);
        QCOMPARE(failed.error().description(),
            QStringLiteral("The disk is full: there is no room for the model in ") + models());
        // Hidden entries are listed too, so a work folder whose name starts with a dot would also
        // be noticed.
        QCOMPARE(QDir(models()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());

        QVERIFY(download(backend()).has_value());
        QVERIFY(backend().modelsExist(folder()));
    }

    // The manager on the program's backend: damaged files fail one load, the folder is
    // replaced by one clean download, and the second load decides.
    void theManagerRepairsDamagedFilesOnce()
    {
        LogCapture log(QStringLiteral("parakeet-model"));
        ParakeetModelManager manager(models(), true, backend());
        QVERIFY(QCoro::waitFor(manager.install()));
        QCOMPARE(fetches(), 1);
        // Without this the second install would find the model ready and return without reading
        // the files.
        manager.unload();
        QFile tokens(folder() + QStringLiteral("/tokens.txt"));
        QVERIFY(tokens.open(QIODevice::ReadWrite));
        // Replaces the first byte and keeps the length, so the files still count as present and
        // the damage shows up at the load.
        tokens.write("Z");
        tokens.close();
        // Forgets the first install's lines, so the errors below are counted from the repair
        // alone.
        log.reset();
        QVERIFY(QCoro::waitFor(manager.install()));
        QCOMPARE(fetches(), 2);
        const QStringList errors = log.lines(LogSeverity::error);
        // One line for the failed load and one announcing the clean copy; the second load works
        // and adds none.
        QCOMPARE(errors.size(), 2);
        QVERIFY(errors[0].startsWith(QStringLiteral("Parakeet model load failed: The model files are damaged")));
        QCOMPARE(errors[1], QStringLiteral("Parakeet model on disk failed to load — downloading a clean copy"));
        QCOMPARE(m_runtime->loadedFolders().size(), 2); // the damaged copy never reached it
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ParakeetModelBackend)

} // namespace ParakeetModelBackendTests

#include "tst_ParakeetModelBackend.moc"
