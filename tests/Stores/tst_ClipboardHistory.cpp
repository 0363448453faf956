#include "Stores/ClipboardHistory.h"

#include "Config/UserDefaults.h"
#include "support/FakeRecordingEncoding.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

namespace ClipboardHistoryTests {

using namespace quorvik;

namespace {

// Every file below a folder with a digest of its bytes: what "unchanged" means here.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        out.insert(QDir(folder).relativeFilePath(path),
            file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray("dir"));
    }
    return out;
}

QStringList texts(const QList<ClipboardEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.text;
    return out;
}

} // namespace

class tst_ClipboardHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<test::FakeRecordingEncoding> m_encoding;
    qint64 m_nowMs = 1'700'000'000'000;
    std::unique_ptr<ClipboardHistory> m_history;

    QString userFolder(const QString& user) const { return m_dir->filePath(QStringLiteral("users/") + user); }
    QString storePath(const QString& user) const { return userFolder(user) + QStringLiteral("/clipboard.sqlite"); }
    QString recordings(const QString& user) const { return userFolder(user) + QStringLiteral("/recordings"); }

    std::unique_ptr<ClipboardHistory> makeHistory()
    {
        ClipboardHistory::Options options;
        options.storePathForUser = [this](const QString& user) {
            QDir().mkpath(userFolder(user));
            return storePath(user);
        };
        options.now = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMs, Qt::UTC); };
        return std::make_unique<ClipboardHistory>(
            *m_defaults, m_encoding, std::nullopt, std::nullopt, std::move(options));
    }

    // Attaches and waits until the recordings found at attach have been applied.
    void switchTo(const std::optional<QString>& user)
    {
        QSignalSpy reconciled(m_history.get(), &ClipboardHistory::recordingsReconciled);
        m_history->switchTo(user);
        if (user && RecordingPlaybackSettings_keep())
            QVERIFY(reconciled.count() > 0 || reconciled.wait());
    }
    bool RecordingPlaybackSettings_keep() const
    {
        return m_defaults->boolValue(QStringLiteral("history.keepRecordings"), true);
    }

    bool add(
        const QString& text, std::optional<QByteArray> audio = std::nullopt, std::optional<QUuid> id = std::nullopt)
    {
        return QCoro::waitFor(
            m_history->add(id, text, QStringLiteral("org.example.editor"), std::nullopt, false, std::move(audio)));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = UserDefaults::makeTemporary();
        m_encoding = std::make_shared<test::FakeRecordingEncoding>();
        m_history = makeHistory();
    }
    void cleanup() { m_history.reset(); }

    void placesEntriesByTimeAndReplacesById()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("first")));
        QVERIFY(add(QStringLiteral("same time, later"))); // equal time: the later insert comes first
        m_nowMs -= 10'000;
        QVERIFY(add(QStringLiteral("older clock")));
        QCOMPARE(texts(m_history->entries()), QStringList({ "same time, later", "first", "older clock" }));

        const QUuid id = m_history->entries().last().id;
        m_nowMs += 20'000;
        QVERIFY(add(QStringLiteral("with audio"), test::FakeRecordingEncoding::wav(), id));
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(id)));
        QVERIFY(add(QStringLiteral("again, no audio"), std::nullopt, id));
        QCOMPARE(texts(m_history->entries()), QStringList({ "again, no audio", "same time, later", "first" }));
        QVERIFY(m_history->audioURL(id)); // still linked
        QCOMPARE(m_history->latest()->id, id);

        // What was written is what loads.
        QStringList before = texts(m_history->entries());
        switchTo(QStringLiteral("alice"));
        // Equal times load in SQLite's order.
        QStringList after = texts(m_history->entries());
        before.sort();
        after.sort();
        QCOMPARE(after, before);
        QCOMPARE(m_history->entries().first().id, id);
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { id });
    }

    void detachedStateDoesNothing()
    {
        test::LogCapture log(QStringLiteral("clipboard-history"));
        QVERIFY(!add(QStringLiteral("x")));
        QVERIFY(!QCoro::waitFor(m_history->updateText(QUuid::createUuid(), QStringLiteral("y"))));
        QCoro::waitFor(m_history->deleteEntry(QUuid::createUuid()));
        QCoro::waitFor(m_history->clear());
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList({ "add() with no attached store — dropping entry",
                "updateText() with no attached store or no such entry — edit dropped" }));
        QVERIFY(!m_history->latest());
    }

    void editsKeepTheirTextAndRefuseBlanks()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("one")));
        const QUuid id = m_history->entries().first().id;
        test::LogCapture log(QStringLiteral("clipboard-history"));
        QVERIFY(!QCoro::waitFor(m_history->updateText(id, QStringLiteral(" \n\t "))));
        QVERIFY(log.lines().isEmpty());
        QVERIFY(QCoro::waitFor(m_history->updateText(id, QStringLiteral("  padded  "))));
        QCOMPARE(m_history->entries().first().text, QStringLiteral("  padded  "));
        QVERIFY(!QCoro::waitFor(m_history->updateText(QUuid::createUuid(), QStringLiteral("z"))));
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { "updateText() with no attached store or no such entry — edit dropped" });
        switchTo(QStringLiteral("alice"));
        QCOMPARE(m_history->entries().first().text, QStringLiteral("  padded  "));
    }

    void savesDeletesAndClearsRecordings()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));
        const QString m4a
            = recordings(QStringLiteral("alice")) + "/" + a.toString(QUuid::WithoutBraces).toUpper() + ".m4a";
        QCOMPARE(m_history->audioURL(a), QUrl::fromLocalFile(m4a));
        QVERIFY(QFile::exists(m4a));

        m_encoding->failing = true; // kept as WAV
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        const QUuid b = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(b)));
        QVERIFY(m_history->audioURL(b)->toLocalFile().endsWith(".wav"));

        QVERIFY(add(QStringLiteral("too short"), test::FakeRecordingEncoding::wav(44)));
        QVERIFY(!QCoro::waitFor(m_history->recordingSaved(m_history->entries().first().id)));

        QCoro::waitFor(m_history->deleteEntry(a));
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { b });
        QTRY_VERIFY(!QFile::exists(m4a));

        QCoro::waitFor(m_history->clear());
        QVERIFY(m_history->entries().isEmpty());
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        QTRY_VERIFY(!QDir(recordings(QStringLiteral("alice"))).exists());
    }

    void keepingRecordingsOffDeletesThemAndSavesNone()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));

        QSignalSpy ids(m_history.get(), &ClipboardHistory::audioEntryIDsChanged);
        m_defaults->setValue(QStringLiteral("history.keepRecordings"), false);
        QVERIFY(ids.wait());
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        QTRY_VERIFY(!QDir(recordings(QStringLiteral("alice"))).exists());
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        QVERIFY(!QCoro::waitFor(m_history->recordingSaved(m_history->entries().first().id)));

        // Back on: nothing comes back; an unrelated key changes nothing.
        m_defaults->setValue(QStringLiteral("history.keepRecordings"), true);
        m_defaults->setValue(QStringLiteral("other.key"), 1);
        QCoreApplication::processEvents();
        QVERIFY(m_history->audioEntryIDs().isEmpty());

        // Attaching while off deletes the user's recordings.
        QVERIFY(add(QStringLiteral("c"), test::FakeRecordingEncoding::wav()));
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(m_history->entries().first().id)));
        m_defaults->setValue(QStringLiteral("history.keepRecordings"), false);
        m_history->switchTo(QStringLiteral("alice"));
        QTRY_VERIFY(!QDir(recordings(QStringLiteral("alice"))).exists());
    }

    void aWriteThatEndsAfterASwitchChangesNothingThere()
    {
        switchTo(QStringLiteral("alice"));
        auto pending = m_history->add(std::nullopt, QStringLiteral("late"), std::nullopt, std::nullopt, false,
            test::FakeRecordingEncoding::wav());
        switchTo(QStringLiteral("bob")); // closes alice's store after the queued write
        QVERIFY(QCoro::waitFor(pending));
        QVERIFY(m_history->entries().isEmpty());
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        switchTo(QStringLiteral("alice"));
        QCOMPARE(texts(m_history->entries()), QStringList { "late" });
        QVERIFY(!QDir(recordings(QStringLiteral("alice"))).exists()); // no recording was saved
    }

    void staleRecordingResultsAreDropped()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));

        // Alice's reconcile result arrives after the switch to bob: dropped there.
        QSignalSpy reconciled(m_history.get(), &ClipboardHistory::recordingsReconciled);
        m_history->switchTo(QStringLiteral("alice"));
        m_history->switchTo(QStringLiteral("bob"));
        QTRY_COMPARE(reconciled.count(), 2);
        QVERIFY(m_history->audioEntryIDs().isEmpty());

        // A save that finishes after a sign-out is not linked, and the file stays on disk.
        switchTo(QStringLiteral("alice"));
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { a });
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        const QUuid b = m_history->entries().first().id;
        auto saved = m_history->recordingSaved(b);
        m_history->switchTo(std::nullopt);
        QVERIFY(!QCoro::waitFor(saved));
        QVERIFY(!m_history->audioURL(b));

        // Signing in again relinks both.
        switchTo(QStringLiteral("alice"));
        QCOMPARE(m_history->audioEntryIDs(), (QSet<QUuid> { a, b }));
    }

    void aRecordingOfADeletedEntryIsNotLinkedAndGoes()
    {
        switchTo(QStringLiteral("alice"));
        m_encoding->holding = true; // the save is still running when the entry goes
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        auto saved = m_history->recordingSaved(a);
        QCoro::waitFor(m_history->deleteEntry(a));
        m_encoding->gate.release();
        QVERIFY(!QCoro::waitFor(saved));
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        QTRY_VERIFY(QDir(recordings(QStringLiteral("alice"))).isEmpty());
    }

    // The released recordings store's save runs before the new store's prune: the file
    // is neither pruned half-written nor missed, and the new epoch links it.
    void aSaveRunningAcrossAReattachIsFoundByTheNewEpoch()
    {
        switchTo(QStringLiteral("alice"));
        m_encoding->holding = true;
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QSignalSpy reconciled(m_history.get(), &ClipboardHistory::recordingsReconciled);
        m_history->switchTo(QStringLiteral("alice"));
        m_encoding->gate.release();
        QVERIFY(reconciled.wait());
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { a });
        QVERIFY(m_history->audioURL(a)->toLocalFile().endsWith(".m4a"));
        QCOMPARE(QDir(recordings(QStringLiteral("alice"))).entryList(QDir::Files | QDir::Hidden),
            QStringList { a.toString(QUuid::WithoutBraces).toUpper() + ".m4a" });
    }

    // A delete that cannot be written leaves the entry and its recording.
    void aFailedDeleteKeepsTheEntryAndItsRecording()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(storePath(QStringLiteral("alice"))).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCoro::waitFor(m_history->deleteEntry(a));
        QCoro::waitFor(m_history->clear());
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(texts(m_history->entries()), QStringList { "a" });
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { a });
        QVERIFY(QFile::exists(m_history->audioURL(a)->toLocalFile()));
    }

    void reconcilePrunesOrphansOnly()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));
        const QDir folder(recordings(QStringLiteral("alice")));
        QFile(folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".m4a")).open(QIODevice::WriteOnly);
        QFile(folder.filePath(".tmp-x.wav")).open(QIODevice::WriteOnly);
        test::LogCapture log(QStringLiteral("recording-store"));
        switchTo(QStringLiteral("alice"));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden),
            QStringList { a.toString(QUuid::WithoutBraces).toUpper() + ".m4a" });
        QCOMPARE(log.lines(), QStringList { "Pruned 2 orphaned recording file(s)" });
    }

    void aBadFileAttachesEmptyAndTouchesNothing_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expectedLog");
        QTest::addColumn<bool>("addsFail");
        QTest::newRow("garbage bytes") << "garbage"
                                       << "file is not a database (code 26)" << true;
        QTest::newRow("a folder at the path") << "folder"
                                              << "unable to open database file (code 14)" << true;
        QTest::newRow("damaged pages") << "pages"
                                       << "(code 11)" << false;
    }
    void aBadFileAttachesEmptyAndTouchesNothing()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expectedLog);
        QFETCH(bool, addsFail);
        const QString user = QStringLiteral("carol");
        const QString path = storePath(user);
        QDir().mkpath(recordings(user));
        // Recordings of entries that can't be read now.
        for (int i = 0; i < 3; ++i) {
            QFile f(recordings(user) + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".m4a");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(test::FakeRecordingEncoding::mp4());
        }
        if (damage == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, '\x42'));
        } else if (damage == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            makeDamagedDatabase(path);
        }
        const auto before = snapshot(userFolder(user));

        test::LogCapture log;
        m_history->switchTo(user);
        QVERIFY(m_history->entries().isEmpty());
        QVERIFY2(!log.matching(expectedLog).isEmpty(), qPrintable(log.joined()));
        QVERIFY2(!log.matching("Recordings prune skipped").isEmpty(), qPrintable(log.joined()));
        if (addsFail)
            QVERIFY(!add(QStringLiteral("x"), test::FakeRecordingEncoding::wav()));
        m_history.reset();
        QCOMPARE(snapshot(userFolder(user)), before);
        QCOMPARE(snapshot(recordings(user)).size(), 3);
    }

private:
    // A history whose rows fill many pages, with pages in its second half overwritten:
    // the schema reads, the load fails partway with SQLITE_CORRUPT.
    void makeDamagedDatabase(const QString& path)
    {
        {
            auto store = ClipboardStore::open(path);
            QList<ClipboardEntry> rows;
            for (int i = 0; i < 2000; ++i)
                rows.append(ClipboardEntry { QUuid::createUuid(), QString(300, QLatin1Char('a' + i % 26)),
                    QDateTime::fromMSecsSinceEpoch(1'000'000 + i * 1000, Qt::UTC), std::nullopt, std::nullopt, false });
            QVERIFY(QCoro::waitFor(store->write([rows](DBHandle& db) -> DBHandle::Result {
                for (const auto& r : rows)
                    if (auto done = db.insert(r); !done)
                        return done;
                return {};
            })));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        const qint64 pages = f.size() / 4096;
        for (qint64 page = pages / 3; page < pages / 3 + 8; ++page) {
            f.seek(page * 4096);
            f.write(QByteArray(4096, '\xff'));
        }
        f.close();
        // Check the damage is of the kind meant: some rows, then code 11.
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        sqlite3_stmt* statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db,
                     "SELECT id, text, created_at, source_bundle_id, window_name, ai_processed FROM entries ORDER BY "
                     "created_at DESC",
                     -1, &statement, nullptr),
            SQLITE_OK);
        int rows = 0;
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        QVERIFY(rows > 0);
        QCOMPARE(rc, SQLITE_CORRUPT);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_ClipboardHistory)

} // namespace ClipboardHistoryTests

#include "tst_ClipboardHistory.moc"
