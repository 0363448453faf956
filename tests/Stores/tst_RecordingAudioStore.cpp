/*
 * Exercises the store that keeps recordings as files named by UUID, covering saves, pruning,
 * deletion, links and release, mostly with a fake encoder in place of the real one. The store
 * answers through callbacks, so the save and reconcile helpers turn them into blocking calls by
 * waiting on a future. Deletions have no callback; since jobs run in the order they were queued, a
 * reconcile placed after them doubles as the wait for their completion. The tests then compare the
 * folder's contents, the returned paths and the captured log lines with what is expected.
 */
#include "Stores/RecordingAudioStore.h"

#include "Config/UserDefaults.h"
#include "Stores/RecordingPlaybackSettings.h"
#include "support/AudioFiles.h"
#include "support/FakeRecordingEncoding.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTemporaryDir>
#include <QtTest>

#include <future>

#include <sys/stat.h>

namespace RecordingAudioStoreTests {

using namespace quorvik;

namespace {

// Builds the file name the store gives a new recording: the UUID without braces in upper case, a
// dot, then the extension in lower case as passed. The upper-casing stops before the dot, so an id
// starting 0f2d with "m4a" starts 0F2D and ends in ".m4a".
QString name(const QUuid& id, const char* ext)
{
    return id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + QLatin1String(ext);
}

} // namespace

// Qt Test runs the private slots as tests and calls init before each test function and each data
// row, so no files or encoder flags carry over from one to the next.
class tst_RecordingAudioStore : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Shared with the store, so a test can change the fake's behaviour through this pointer after
    // the store has been built.
    std::shared_ptr<test::FakeRecordingEncoding> m_encoding;
    // Declared after m_dir, so when the test object is destroyed the store is released before its
    // directory is removed.
    std::unique_ptr<RecordingAudioStore> m_store;
    QString folder() const { return m_dir->filePath(QStringLiteral("recordings")); }

    // Blocks until the store has called back. The callback refers to the local promise, which
    // stays alive because this function cannot return before the value is set. A test that has to
    // act while a save is still pending must call m_store->save directly, as waiting here would
    // keep it from going on.
    std::optional<QString> save(const QByteArray& bytes, const QUuid& id)
    {
        std::promise<std::optional<QString>> done;
        m_store->save(bytes, id, [&](std::optional<QString> path) { done.set_value(std::move(path)); });
        return done.get_future().get();
    }
    // Returns the recordings found for the ids in keep, after the store has pruned the rest.
    // Calling it with an empty set also serves as a barrier after deleteAll, but it prunes as
    // well, so it must not be used that way while files are meant to survive.
    QHash<QUuid, QString> reconcile(const QSet<QUuid>& keep)
    {
        std::promise<QHash<QUuid, QString>> done;
        m_store->reconcile(keep, [&](QHash<QUuid, QString> found) { done.set_value(std::move(found)); });
        return done.get_future().get();
    }
    // Hidden files are listed so that a leftover with a ".tmp-" name makes a comparison fail.
    // Subfolders are not listed, and a missing folder gives an empty list just as an empty one
    // does; tests that care about the difference check QDir::exists.
    QStringList files() const
    {
        return QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Creates the folder first, because a test may plant files before any save has made it. A
    // failed QVERIFY here marks the test as failed but returns only from this helper, so the
    // caller carries on.
    void touch(const QString& fileName, const QByteArray& bytes = "x")
    {
        QDir().mkpath(folder());
        QFile f(QDir(folder()).filePath(fileName));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    // Leaves the recordings folder itself uncreated: only its parent exists at the start. The
    // missing-folder test depends on that.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_encoding = std::make_shared<test::FakeRecordingEncoding>();
        m_store = std::make_unique<RecordingAudioStore>(folder(), m_encoding);
    }

    void savesByContainer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("encoderFails");
        QTest::addColumn<QString>("stored"); // extension, or empty for nothing
        QTest::addColumn<QString>("logged");
        // This row and the next fix the size boundary: 44 bytes are dropped without a log line,
        // while one byte more is encoded and stored.
        QTest::newRow("44 bytes") << test::FakeRecordingEncoding::wav(44) << false << ""
                                  << "";
        QTest::newRow("45 bytes of WAV") << test::FakeRecordingEncoding::wav(45) << false << "m4a"
                                         << "⏱ recording saved";
        QTest::newRow("MPEG-4 as it is") << test::FakeRecordingEncoding::mp4() << false << "m4a"
                                         << "";
        QTest::newRow("unknown") << QByteArray(100, 'z') << false << ""
                                 << "Recording in an unrecognized container (100 bytes) — not saved";
        QTest::newRow("encoder fails") << test::FakeRecordingEncoding::wav() << true << "wav"
                                       << "AAC encode failed (encoder refused) — keeping the WAV instead";
    }
    void savesByContainer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, encoderFails);
        QFETCH(QString, stored);
        QFETCH(QString, logged);
        m_encoding->failing = encoderFails;
        // Has to exist before the save, or the lines written during it would be missed.
        test::LogCapture log(QStringLiteral("recording-store"));
        const QUuid id = QUuid::createUuid();
        const auto path = save(bytes, id);
        if (stored.isEmpty()) {
            QVERIFY(!path);
            QVERIFY(files().isEmpty());
        } else {
            QCOMPARE(*path, QDir(folder()).filePath(name(id, qPrintable(stored))));
            QCOMPARE(files(), QStringList { name(id, qPrintable(stored)) }); // no temporary file left
            QFile f(*path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Bytes are comparable only where the input is stored unchanged: the WAV kept after a
            // failed encode, and input that already has "ftyp" at offset 4. An encoded WAV differs
            // from what was passed in, so it is skipped.
            if (stored == QLatin1String("wav") || bytes.mid(4, 4) == "ftyp")
                QCOMPARE(f.readAll(), bytes);
            // Masks out all but the group and other read bits; the result must be empty, so only
            // the owner may read the recording.
            QCOMPARE(f.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions {});
        }
        // An empty expectation means complete silence, not an unchecked log. Otherwise the row's
        // text has to match at least one line, with the whole log printed on failure.
        if (logged.isEmpty())
            QVERIFY2(log.lines().isEmpty(), qPrintable(log.joined()));
        else
            QVERIFY2(!log.matching(logged).isEmpty(), qPrintable(log.joined()));
    }

    // A disk that fills up during a save: nothing half-written is kept or reported.
    void aWriteCutShortStoresNothing()
    {
        test::LogCapture log(QStringLiteral("recording-store"));
        const QUuid id = QUuid::createUuid();
        std::optional<QString> path;
        {
            // Scoped to the save alone, so the limit is lifted before the checks. Asking for 5000
            // bytes against a limit of 2000 makes the write fail partway rather than at the start.
            const test::FileSizeLimit limit(2000);
            path = save(test::FakeRecordingEncoding::mp4(5000), id);
        }
        QVERIFY(!path);
        QVERIFY(files().isEmpty());
        QCOMPARE(log.matching("Saving recording failed").size(), 1);
    }

    void aSecondSaveReplacesTheFirst()
    {
        const QUuid id = QUuid::createUuid();
        QVERIFY(save(test::FakeRecordingEncoding::wav(1000, 'a'), id));
        const auto path = save(test::FakeRecordingEncoding::wav(2000, 'b'), id);
        QCOMPARE(files(), QStringList { name(id, "m4a") });
        QFile f(*path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the ending is compared, because the fake's output need not be identical to its
        // input. The filler 'b' tells the second recording from the first, which used 'a'.
        QVERIFY(f.readAll().endsWith(test::FakeRecordingEncoding::wav(2000, 'b')));
    }

    void reconcileKeepsOneFilePerKeptId()
    {
        const QUuid kept = QUuid::createUuid();
        const QUuid both = QUuid::createUuid();
        const QUuid gone = QUuid::createUuid();
        // A lower-case id with an upper-case extension, the reverse of the store's own spelling.
        // It must still be matched to its id, and the path handed back must keep the spelling
        // found on disk.
        const QString lower = kept.toString(QUuid::WithoutBraces) + QStringLiteral(".M4A");
        touch(lower);
        touch(name(both, "wav"));
        // With both containers present for one kept id, the m4a is the one reported and the wav is
        // pruned.
        touch(name(both, "m4a"));
        touch(name(gone, "m4a"));
        touch(QStringLiteral(".tmp-") + name(gone, "wav"));
        touch(QStringLiteral("notes.txt"));
        // A folder whose name ends like a recording but belongs to no kept id. The listing below
        // includes folders and hidden entries, so this one has to be gone too.
        QDir().mkpath(QDir(folder()).filePath(QStringLiteral("sub.wav")));
        test::LogCapture log(QStringLiteral("recording-store"));
        const auto found = reconcile({ kept, both });
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.value(kept), QDir(folder()).filePath(lower));
        QCOMPARE(found.value(both), QDir(folder()).filePath(name(both, "m4a")));
        QStringList remaining { lower, name(both, "m4a") };
        // The ids are random, so their order changes from run to run; sorting matches the name
        // order of the listing.
        remaining.sort();
        QCOMPARE(
            QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), remaining);
        QCOMPARE(log.lines(), QStringList { "Pruned 4 orphaned recording file(s)" });
        QCOMPARE(reconcile({}), (QHash<QUuid, QString> {}));
        QVERIFY(files().isEmpty());
    }

    // Only a plain file is a recording: a folder, a link or a FIFO under a kept entry's
    // name is no recording to play, and it is left where it is.
    void onlyPlainFilesAreRecordings_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link") << "link";
    }
    void onlyPlainFilesAreRecordings()
    {
        QFETCH(QString, kind);
        const QUuid id = QUuid::createUuid();
        QDir().mkpath(folder());
        const QString path = QDir(folder()).filePath(name(id, "m4a"));
        if (kind == "fifo") {
            // An ordinary open for reading blocks on a FIFO that has no writer, so a reconcile
            // that opened this entry could leave the helper waiting for good.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else {
            // The target is a valid recording outside the folder, so being a link is the only
            // thing that can rule the entry out.
            const QString target = m_dir->filePath(QStringLiteral("elsewhere.m4a"));
            QFile out(target);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(test::FakeRecordingEncoding::mp4());
            out.close();
            QVERIFY(QFile::link(target, path));
        }
        QCOMPARE(reconcile({ id }), (QHash<QUuid, QString> {}));
        // QFileInfo::exists follows links, so isSymLink is asked as well to count the link itself
        // as still present.
        QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    }

    // A new recording replaces the earlier one in one step: when it cannot take its place,
    // the earlier one is still there.
    void aReplacementThatFailsKeepsTheEarlierRecording()
    {
        const QUuid id = QUuid::createUuid();
        // MPEG-4 input is stored without encoding, so the file can later be compared byte for byte
        // with this array.
        const QByteArray earlier = test::FakeRecordingEncoding::mp4(600, 7);
        QVERIFY(save(earlier, id));
        m_encoding->writesNothing = true; // claims success, leaves no output to move
        // The save still reports a path even though the encoder produced no file. What matters
        // next is that the m4a holds the earlier bytes, neither missing nor emptied.
        QVERIFY(save(test::FakeRecordingEncoding::wav(), id));
        QFile kept(QDir(folder()).filePath(name(id, "m4a")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), earlier);
    }

    void aMissingFolderReconcilesEmptyAndDeletesQuietly()
    {
        test::LogCapture log(QStringLiteral("recording-store"));
        QCOMPARE(reconcile({ QUuid::createUuid() }), (QHash<QUuid, QString> {}));
        m_store->deleteAll();
        m_store->deleteRecordings({});
        m_store->deleteRecordings({ QUuid::createUuid() });
        // Waits for the three deletions queued above, so the log is read only after they have run.
        QCOMPARE(reconcile({}), (QHash<QUuid, QString> {}));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(save(test::FakeRecordingEncoding::mp4(), QUuid::createUuid()));
        m_store->deleteAll();
        reconcile({});
        QVERIFY(!QDir(folder()).exists());
        // The capture has been running since the start, so a single line also shows that the first
        // deleteAll, which found no folder, logged nothing.
        QCOMPARE(log.lines(), QStringList { "Deleted all saved recordings" });
        QVERIFY(save(test::FakeRecordingEncoding::mp4(), QUuid::createUuid())); // the folder comes back
    }

    void jobsQueuedBeforeReleaseStillRun()
    {
        const QUuid id = QUuid::createUuid();
        std::promise<bool> done;
        m_store->save(
            test::FakeRecordingEncoding::wav(), id, [&](std::optional<QString> p) { done.set_value(bool(p)); });
        m_store->deleteRecordings({ id });
        // Drops the store while the save and the delete may both still be queued. The save must
        // report its path all the same, and the delete must then remove that file.
        m_store.reset();
        QVERIFY(done.get_future().get());
        // No store is left to reconcile with and the delete has no callback, so the folder is
        // polled until it is empty.
        QTRY_VERIFY(files().isEmpty());
    }

    void theProgramsTranscoderStoresAnAACFile()
    {
        m_store = std::make_unique<RecordingAudioStore>(folder()); // the real encoder
        // 8000 samples at 16000 Hz make half a second of a 440 Hz tone, mono, which the real
        // encoder accepts.
        std::vector<float> tone(8000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.3 * std::sin(2 * M_PI * 440 * double(i) / 16000));
        test::LogCapture log(QStringLiteral("recording-store"));
        const QUuid id = QUuid::createUuid();
        const auto path = save(test::wavFile(tone, 16000, 1, test::WavSamples::s16), id);
        QVERIFY2(path, qPrintable(log.joined()));
        QCOMPARE(*path, QDir(folder()).filePath(name(id, "m4a")));
        QFile f(*path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.read(12).mid(4, 4), QByteArray("ftyp"));
        QCOMPARE(files(), QStringList { name(id, "m4a") });
        QCOMPARE(log.matching("⏱ recording saved (WAV→M4A").size(), 1);
        const auto probed = test::ffprobe(*path);
        QVERIFY(probed);
        QCOMPARE(probed->codec, QStringLiteral("aac"));
        QCOMPARE(probed->sampleRate, 16000);
        QCOMPARE(probed->channels, 1);

        // A WAV the transcoder refuses (44.1 kHz stereo) is kept as it came.
        const QUuid other = QUuid::createUuid();
        const QByteArray stereo = test::wavFile(std::vector<float>(8820, 0.1f), 44100, 2, test::WavSamples::s16);
        const auto kept = save(stereo, other);
        QVERIFY2(kept, qPrintable(log.joined()));
        QCOMPARE(*kept, QDir(folder()).filePath(name(other, "wav")));
        QFile w(*kept);
        QVERIFY(w.open(QIODevice::ReadOnly));
        QCOMPARE(w.readAll(), stereo);
        QCOMPARE(log.matching("— keeping the WAV instead").size(), 1);
        QStringList expected { name(id, "m4a"), name(other, "wav") };
        expected.sort();
        QCOMPARE(files(), expected); // no temporary file left
    }

    // Every store queues on one worker: a store that replaced a released one on the same
    // folder runs its jobs after the released store's, so a delete asked by the new one
    // is not undone by a save the old one still had running.
    void storesOnOneFolderRunInTheOrderAsked()
    {
        // Set before the save is queued, so its encode stays held until the gate is released,
        // after the second store has asked for its delete.
        m_encoding->holding = true;
        const QUuid id = QUuid::createUuid();
        std::promise<std::optional<QString>> saved;
        m_store->save(test::FakeRecordingEncoding::wav(), id,
            [&](std::optional<QString> path) { saved.set_value(std::move(path)); });
        m_store.reset(); // released with its save still queued or running
        m_store = std::make_unique<RecordingAudioStore>(folder(), m_encoding);
        m_store->deleteAll();
        m_encoding->gate.release();
        // The save must have succeeded; otherwise the missing folder below could come from a
        // dropped save instead of from the delete running after it.
        QVERIFY(saved.get_future().get());
        QCOMPARE(reconcile({ id }), (QHash<QUuid, QString> {}));
        QVERIFY(!QDir(folder()).exists());
    }

    // Removals never go through a link: the linked folder's files survive a prune and a
    // delete of everything, whether the link is inside the folder or is the folder.
    void removalsLeaveTheTargetsOfLinks()
    {
        QTemporaryDir outside;
        const QString keep = outside.filePath(QStringLiteral("precious.txt"));
        {
            QFile f(keep);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
        }
        QDir().mkpath(folder());
        const QString inner = QDir(folder()).filePath(QStringLiteral("linked"));
        // One link leads to a folder and the next to a file under a valid recording name, so
        // pruning meets both kinds.
        QVERIFY(QFile::link(outside.path(), inner));
        QVERIFY(QFile::link(keep, QDir(folder()).filePath(name(QUuid::createUuid(), "m4a"))));
        QCOMPARE(reconcile({}), (QHash<QUuid, QString> {}));
        QVERIFY(QFile::exists(keep));
        QVERIFY(!QFileInfo(inner).isSymLink());

        // The prune removed the first link, so it is made again for deleteAll to meet.
        QVERIFY(QFile::link(outside.path(), inner));
        m_store->deleteAll();
        reconcile({});
        QVERIFY(!QDir(folder()).exists());
        QVERIFY(QFile::exists(keep));

        // The recordings folder itself is a link: the link goes, the target stays whole.
        QVERIFY(QFile::link(outside.path(), folder()));
        test::LogCapture log(QStringLiteral("recording-store"));
        // precious.txt is no recording, so pruning through the link would delete it. The single
        // log line expected at the end also rules out a prune message here.
        QCOMPARE(reconcile({}), (QHash<QUuid, QString> {})); // read, never pruned
        QVERIFY(QFile::exists(keep));
        m_store->deleteAll();
        reconcile({});
        // isSymLink looks at the link itself, so this shows that deleteAll removed the link, while
        // the next check shows its target's file survived.
        QVERIFY(!QFileInfo(folder()).isSymLink());
        QVERIFY(QFile::exists(keep));
        QCOMPARE(log.lines(), QStringList { "Deleted all saved recordings" });
    }

    void keepRecordingsDefaultsToTrue()
    {
        auto defaults = UserDefaults::makeTemporary();
        // Read before anything is stored under the key, so this is the default; the explicit false
        // below must override it.
        QVERIFY(RecordingPlaybackSettings::keepRecordings(*defaults));
        defaults->setValue(QStringLiteral("history.keepRecordings"), false);
        QVERIFY(!RecordingPlaybackSettings::keepRecordings(*defaults));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_RecordingAudioStore)

} // namespace RecordingAudioStoreTests

#include "tst_RecordingAudioStore.moc"
