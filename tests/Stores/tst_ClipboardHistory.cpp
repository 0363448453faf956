/*
 * Drives ClipboardHistory over real SQLite files and recording folders, with a fake encoder and a
 * clock that the tests move by hand. add() writes the row and, given audio, leads to a save whose
 * outcome recordingSaved() reports; switchTo() attaches a user's file, and recordingsReconciled
 * follows once the recordings on disk have been matched with the rows. The history and what it
 * works on are built anew for each test. The kill test runs this same executable as a child that
 * carries out some steps and waits to be killed, then examines what it left on disk.
 */
#include "Stores/ClipboardHistory.h"

#include "Config/UserDefaults.h"
#include "support/FakeRecordingEncoding.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <cstdio>

namespace ClipboardHistoryTests {

using namespace quorvik;

namespace {

// Every file below a folder with a digest of its bytes: what "unchanged" means here.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Folders are listed too, so one that appears or vanishes changes the result; they can't be
    // read as files and get the word "dir" instead of a digest. Hidden files are included to catch
    // temporary files and the like.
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

// Keeps the order of the list, so comparing the result checks the order as well.
QStringList texts(const QList<ClipboardEntry>& entries)
{
    QStringList out;
    for (const auto& e : entries)
        out << e.text;
    return out;
}

// The ids of the recordings a folder holds, as their file names spell them.
QSet<QString> recordingStems(const QString& folder)
{
    QSet<QString> out;
    // The id is what stands before the first dot. A hidden file such as ".tmp-x.wav" gives an
    // empty string, so a leftover temporary file makes a comparison fail too. A WAV and an M4A of
    // one id count once.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out.insert(name.section(QLatin1Char('.'), 0, 0));
    return out;
}

// Recordings are named by the id in upper case without braces, whereas QUuid writes lower case.
QString stem(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Child mode: over the history in `folder`, runs the comma-separated steps, says
// "ready" and waits to be killed. "add" adds one, two and three, each with a recording;
// "four" adds four with one; "deleteTwo", "deleteOne" and "clear" delete with Undo
// offered; "undo" and "complete" end the pending delete one way or the other.
int runUndoSteps(const QString& folder, const QString& steps)
{
    auto defaults = UserDefaults::makeTemporary();
    auto encoding = std::make_shared<test::FakeRecordingEncoding>();
    qint64 nowMs = 1'700'000'000'000;
    ClipboardHistory::Options options;
    // Each reading is a second after the one before, so no two entries share a time and the
    // expected order is fixed. The lambda refers to a local declared before the history, which
    // therefore outlives it.
    options.now = [&nowMs] { return QDateTime::fromMSecsSinceEpoch(nowMs += 1000, Qt::UTC); };
    // Given its two paths directly, the history is attached from construction and needs no
    // switchTo().
    ClipboardHistory history(*defaults, encoding, folder + QStringLiteral("/clipboard.sqlite"),
        folder + QStringLiteral("/recordings"), std::move(options));
    // Waits for the row and then for the recording. Without the second wait the kill could come
    // before the file was saved, and the parent's check would depend on timing.
    const auto add = [&](const QString& text) {
        const QUuid id = QUuid::createUuid();
        return QCoro::waitFor(history.add(id, text, QStringLiteral("org.example.editor"), std::nullopt, false,
                   test::FakeRecordingEncoding::wav()))
            && QCoro::waitFor(history.recordingSaved(id));
    };
    // Looks only among visible entries: text that is unknown or belongs to a hidden entry gives a
    // null id.
    const auto idOf = [&](const QString& text) {
        for (const ClipboardEntry& e : history.entries())
            if (e.text == text)
                return e.id;
        return QUuid();
    };
    for (const QString& step : steps.split(QLatin1Char(','))) {
        // Stays true for "complete", which reports nothing. For the single deletes, mid(6) cuts
        // off the word "delete", so "deleteTwo" becomes "Two" and then the text "two". A delete
        // number of 0 means that nothing is pending, hence a failed step.
        bool done = true;
        if (step == u"add")
            done = add(QStringLiteral("one")) && add(QStringLiteral("two")) && add(QStringLiteral("three"));
        else if (step == u"four")
            done = add(QStringLiteral("four"));
        else if (step == u"deleteTwo" || step == u"deleteOne")
            done = QCoro::waitFor(history.deleteUndoably({ idOf(step.mid(6).toLower()) })).number != 0;
        else if (step == u"clear") {
            QList<QUuid> ids;
            for (const ClipboardEntry& e : history.entries())
                ids.append(e.id);
            done = QCoro::waitFor(history.deleteUndoably(ids)).number != 0;
        } else if (step == u"undo")
            done = QCoro::waitFor(history.undoDelete(history.pendingDelete()));
        else if (step == u"complete")
            QCoro::waitFor(history.completeDelete(history.pendingDelete()));
        // The parent expects exactly "ready", so this line fails its comparison and names the step
        // in the output.
        if (!done) {
            std::printf("failed at %s\n", qPrintable(step));
            return 1;
        }
    }
    std::printf("ready\n");
    // Standard output is buffered when it goes to a pipe. Without the flush the parent would wait
    // for a line that sits in this process.
    std::fflush(stdout);
    std::getchar(); // killed here
    return 0;
}

} // namespace

class tst_ClipboardHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::shared_ptr<test::FakeRecordingEncoding> m_encoding;
    // init() does not set this back, so it carries over from test to test. Rely on differences
    // between times, not on the starting value.
    qint64 m_nowMs = 1'700'000'000'000;
    // Declared last and so destroyed first, before the encoder, the settings and the folder it
    // works with.
    std::unique_ptr<ClipboardHistory> m_history;

    QString userFolder(const QString& user) const { return m_dir->filePath(QStringLiteral("users/") + user); }
    QString storePath(const QString& user) const { return userFolder(user) + QStringLiteral("/clipboard.sqlite"); }
    QString recordings(const QString& user) const { return userFolder(user) + QStringLiteral("/recordings"); }

    std::unique_ptr<ClipboardHistory> makeHistory()
    {
        ClipboardHistory::Options options;
        // SQLite creates a missing file but not the folder around it, so the folder is made when
        // the path is asked for.
        options.storePathForUser = [this](const QString& user) {
            QDir().mkpath(userFolder(user));
            return storePath(user);
        };
        // Time stands still until a test changes m_nowMs, so two adds in a row share a timestamp
        // unless it is moved in between.
        options.now = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMs, Qt::UTC); };
        // Without fixed paths the history starts detached, and switchTo() finds its file through
        // storePathForUser.
        return std::make_unique<ClipboardHistory>(
            *m_defaults, m_encoding, std::nullopt, std::nullopt, std::move(options));
    }

    // Attaches and waits until the recordings found at attach have been applied.
    void switchTo(const std::optional<QString>& user)
    {
        // The spy comes before the switch, and its count is checked before waiting, because wait()
        // would miss a signal that had already arrived. Signing out, or having recordings turned
        // off, is not waited for.
        QSignalSpy reconciled(m_history.get(), &ClipboardHistory::recordingsReconciled);
        m_history->switchTo(user);
        if (user && RecordingPlaybackSettings_keep())
            QVERIFY(reconciled.count() > 0 || reconciled.wait());
    }
    bool RecordingPlaybackSettings_keep() const
    {
        // An absent key counts as true: recordings are kept unless the user turns them off.
        return m_defaults->boolValue(QStringLiteral("history.keepRecordings"), true);
    }

    // The result tells only whether the row was written; the recording's fate has to be asked
    // through recordingSaved(). Without an id the history gives the entry one of its own.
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
    // Closes the history while its folder and settings still exist. Otherwise init() would replace
    // them beneath the previous test's history.
    void cleanup() { m_history.reset(); }

    void placesEntriesByTimeAndReplacesById()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("first")));
        QVERIFY(add(QStringLiteral("same time, later"))); // equal time: the later insert comes first
        m_nowMs -= 10'000;
        QVERIFY(add(QStringLiteral("older clock")));
        // Position follows the timestamp, not the order of arrival: the last added is 10 seconds
        // older and goes to the end.
        QCOMPARE(texts(m_history->entries()), QStringList({ "same time, later", "first", "older clock" }));

        const QUuid id = m_history->entries().last().id;
        m_nowMs += 20'000;
        // The id belongs to the last entry, so this replaces it. Its new time is 10 seconds after
        // the other two, which moves it to the front.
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
        // Deleting and clearing while detached are silent, since nothing is lost by them; the two
        // error lines below come from the add and the edit.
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
        // Blank text is turned down without a log line, unlike an edit that finds no entry.
        QVERIFY(!QCoro::waitFor(m_history->updateText(id, QStringLiteral(" \n\t "))));
        QVERIFY(log.lines().isEmpty());
        // Trimming serves only to recognise a blank text. What is stored keeps its spaces, also
        // after the reload below.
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
        // The new entry is first even though the clock stands still, because a later insert wins
        // among equal times. The tests find the id of what they just added in this way.
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));
        const QString m4a
            = recordings(QStringLiteral("alice")) + "/" + a.toString(QUuid::WithoutBraces).toUpper() + ".m4a";
        QCOMPARE(m_history->audioURL(a), QUrl::fromLocalFile(m4a));
        QVERIFY(QFile::exists(m4a));

        // When encoding fails, the recording is not lost but stays as the WAV it came as.
        m_encoding->failing = true; // kept as WAV
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        const QUuid b = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(b)));
        QVERIFY(m_history->audioURL(b)->toLocalFile().endsWith(".wav"));

        // The entry is added although its audio is too short to keep; only recordingSaved() turns
        // out false.
        QVERIFY(add(QStringLiteral("too short"), test::FakeRecordingEncoding::wav(44)));
        QVERIFY(!QCoro::waitFor(m_history->recordingSaved(m_history->entries().first().id)));

        QCoro::waitFor(m_history->deleteEntry(a));
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { b });
        // The link is gone once the delete has been waited for, but the file is removed in the
        // background, hence the retries.
        QTRY_VERIFY(!QFile::exists(m4a));

        QCoro::waitFor(m_history->clear());
        QVERIFY(m_history->entries().isEmpty());
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        // Clearing removes the recordings folder itself, not just the files in it.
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
        // The history reacts to the changed setting by itself, and the ids change on a later turn
        // of the event loop.
        QVERIFY(ids.wait());
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        QTRY_VERIFY(!QDir(recordings(QStringLiteral("alice"))).exists());
        // Text is still recorded with the setting off. Only the audio is dropped, so the add
        // succeeds and the save reports false.
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        QVERIFY(!QCoro::waitFor(m_history->recordingSaved(m_history->entries().first().id)));

        // Back on: nothing comes back; an unrelated key changes nothing.
        m_defaults->setValue(QStringLiteral("history.keepRecordings"), true);
        m_defaults->setValue(QStringLiteral("other.key"), 1);
        // Lets queued reactions to the two changes run, so that the empty set is not merely seen
        // too early.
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
        // Not waited for: the task runs up to its queued write, and the switch happens before its
        // result comes back.
        auto pending = m_history->add(std::nullopt, QStringLiteral("late"), std::nullopt, std::nullopt, false,
            test::FakeRecordingEncoding::wav());
        switchTo(QStringLiteral("bob")); // closes alice's store after the queued write
        // True, because the row went into alice's file. Success of the write says nothing about
        // the list now shown, which is bob's.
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
        // The two switches follow each other without a turn of the event loop, so alice's result
        // can't be handled before bob is attached.
        m_history->switchTo(QStringLiteral("alice"));
        m_history->switchTo(QStringLiteral("bob"));
        // Both attaches announce their end, the outdated one as well. Waiting for two signals
        // makes sure that alice's result has come in before the set is checked.
        QTRY_COMPARE(reconciled.count(), 2);
        QVERIFY(m_history->audioEntryIDs().isEmpty());

        // A save that finishes after a sign-out is not linked, and the file stays on disk.
        switchTo(QStringLiteral("alice"));
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { a });
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        const QUuid b = m_history->entries().first().id;
        // Asked for while alice is attached, so the answer concerns her save even though it is
        // awaited after the sign-out.
        auto saved = m_history->recordingSaved(b);
        m_history->switchTo(std::nullopt);
        QVERIFY(!QCoro::waitFor(saved));
        QVERIFY(!m_history->audioURL(b));

        // Signing in again relinks both.
        switchTo(QStringLiteral("alice"));
        // Finding b here proves that its file was finished and left on disk despite the false
        // result above.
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
        // Released only after the delete, so the save surely ends without an entry to belong to.
        // It must also come before the wait below, which could not end while the encoder is held.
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
        // The encoder is still held here, so the save is certain to span the switch; releasing the
        // gate any earlier would leave the order to chance.
        m_history->switchTo(QStringLiteral("alice"));
        m_encoding->gate.release();
        QVERIFY(reconciled.wait());
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { a });
        QVERIFY(m_history->audioURL(a)->toLocalFile().endsWith(".m4a"));
        // An exact listing also rules out a temporary file or a WAV left beside the encoded
        // recording.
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
        // With the write lock in another connection's hands, both the delete and the clear fail,
        // yet the file stays readable.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCoro::waitFor(m_history->deleteEntry(a));
        QCoro::waitFor(m_history->clear());
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // Both calls end without an error the caller could see. The unchanged list is the sign
        // that nothing was deleted.
        QCOMPARE(texts(m_history->entries()), QStringList { "a" });
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { a });
        QVERIFY(QFile::exists(m_history->audioURL(a)->toLocalFile()));
    }

    // A delete with Undo offered hides the entries at once and keeps their rows and
    // recordings; Undo brings them back as they were, a completed delete takes both.
    void undoPutsEntriesBackAsTheyWere()
    {
        switchTo(QStringLiteral("alice"));
        const QUuid a = QUuid::createUuid();
        // Fills every optional argument, so comparing whole entries after the undo would notice a
        // lost source, window name or flag.
        QVERIFY(QCoro::waitFor(m_history->add(a, QStringLiteral("a"), QStringLiteral("org.example.editor"),
            QStringLiteral("Draft"), true, test::FakeRecordingEncoding::wav())));
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));
        // Distinct times make the order certain, so the lists can be compared directly, even after
        // a reload.
        m_nowMs += 1000;
        QVERIFY(add(QStringLiteral("b"), test::FakeRecordingEncoding::wav()));
        const QUuid b = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(b)));
        // The undo must bring back the edited text, not the one first written.
        QVERIFY(QCoro::waitFor(m_history->updateText(b, QStringLiteral("b, edited"))));
        m_nowMs += 1000;
        QVERIFY(add(QStringLiteral("c")));
        const QList<ClipboardEntry> before = m_history->entries();
        const QSet<QUuid> audioBefore = m_history->audioEntryIDs();
        const QUrl aURL = *m_history->audioURL(a);
        QCOMPARE(audioBefore, QSet<QUuid>({ a, b }));

        QList<QUuid> all;
        for (const ClipboardEntry& e : before)
            all.append(e.id);
        const auto deletion = QCoro::waitFor(m_history->deleteUndoably(all));
        QCOMPARE(deletion.count, 3);
        QCOMPARE(m_history->pendingDelete(), deletion.number);
        QVERIFY(m_history->entries().isEmpty());
        QVERIFY(m_history->audioEntryIDs().isEmpty());
        QVERIFY(!m_history->audioURL(a));
        QVERIFY(!m_history->latest());
        // The recording has to stay on disk while Undo is offered, or the entry could come back
        // without its sound.
        QVERIFY(QFile::exists(aURL.toLocalFile()));
        // Hidden, they take no edit and no re-transcription.
        QVERIFY(!QCoro::waitFor(m_history->updateText(a, QStringLiteral("x"))));
        // The expected text is the right one, yet the answer is textChanged: a hidden entry is
        // treated as one that no longer matches.
        QCOMPARE(QCoro::waitFor(m_history->replaceIfTextIs(
                     b, QStringLiteral("b, edited"), QStringLiteral("y"), std::nullopt, std::nullopt, false)),
            ClipboardHistoring::ConditionalReplace::textChanged);

        QVERIFY(QCoro::waitFor(m_history->undoDelete(deletion.number)));
        QCOMPARE(m_history->entries(), before);
        QCOMPARE(m_history->audioEntryIDs(), audioBefore);
        QCOMPARE(m_history->audioURL(a), aURL);
        // A delete can be undone once. After that its number is used up.
        QVERIFY(!QCoro::waitFor(m_history->undoDelete(deletion.number)));
        // The reload shows that the file agrees too, so the undo did more than refill the list in
        // memory.
        switchTo(QStringLiteral("alice"));
        QCOMPARE(m_history->entries(), before);
        QCOMPARE(m_history->audioEntryIDs(), audioBefore);

        // The unknown id is ignored and not counted, so the number offered to the user matches
        // what disappeared.
        const auto once = QCoro::waitFor(m_history->deleteUndoably({ a, QUuid::createUuid() }));
        QCOMPARE(once.count, 1);
        QCoro::waitFor(m_history->completeDelete(once.number));
        // Zero stands for no pending delete, which is why a real delete can't have that number.
        QCOMPARE(m_history->pendingDelete(), 0u);
        QVERIFY(!QCoro::waitFor(m_history->undoDelete(once.number)));
        QCOMPARE(texts(m_history->entries()), QStringList({ "c", "b, edited" }));
        QTRY_VERIFY(!QFile::exists(aURL.toLocalFile()));
        // Completing the delete of a removes its recording and leaves b's alone.
        QVERIFY(QFile::exists(m_history->audioURL(b)->toLocalFile()));
        switchTo(QStringLiteral("alice"));
        QCOMPARE(texts(m_history->entries()), QStringList({ "c", "b, edited" }));
    }

    // What the user did not delete is never lost, whatever comes between: a newer
    // delete, a dictation, a switch of account.
    void aPendingDeleteTakesOnlyWhatWasDeleted()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("one"), test::FakeRecordingEncoding::wav()));
        const QUuid one = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(one)));
        m_nowMs += 1000;
        QVERIFY(add(QStringLiteral("two"), test::FakeRecordingEncoding::wav()));
        const QUuid two = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(two)));

        // A second delete makes the first final and offers its own Undo.
        const auto first = QCoro::waitFor(m_history->deleteUndoably({ two }));
        const auto second = QCoro::waitFor(m_history->deleteUndoably({ one }));
        QVERIFY(second.number != first.number);
        // The first delete became final when the second began, so its number no longer restores
        // anything.
        QVERIFY(!QCoro::waitFor(m_history->undoDelete(first.number)));
        QVERIFY(QCoro::waitFor(m_history->undoDelete(second.number)));
        QCOMPARE(texts(m_history->entries()), QStringList { "one" });
        QCOMPARE(m_history->audioEntryIDs(), QSet<QUuid> { one });
        // The recording of "two" goes in the background after its delete became final. The stems
        // show that only that of "one" is left.
        QTRY_COMPARE(recordingStems(recordings(QStringLiteral("alice"))), QSet<QString> { stem(one) });

        // A dictation arriving while Undo is offered is not part of the delete.
        const auto cleared = QCoro::waitFor(m_history->deleteUndoably({ one }));
        m_nowMs += 1000;
        QVERIFY(add(QStringLiteral("three")));
        // Completing the delete removes the ids given to it and not whatever the list holds by
        // then, so "three" stays.
        QCoro::waitFor(m_history->completeDelete(cleared.number));
        QCOMPARE(texts(m_history->entries()), QStringList { "three" });

        // A switch of account leaves a pending delete to the file's next open.
        m_nowMs += 1000;
        QVERIFY(add(QStringLiteral("four"), test::FakeRecordingEncoding::wav()));
        const QUuid four = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(four)));
        const auto pending = QCoro::waitFor(m_history->deleteUndoably({ four }));
        switchTo(QStringLiteral("bob"));
        // The pending delete belongs to alice's file, so its number means nothing while bob is
        // attached.
        QVERIFY(!QCoro::waitFor(m_history->undoDelete(pending.number)));
        switchTo(QStringLiteral("alice"));
        // Opening alice's file again finishes the delete left behind: "four" is neither shown nor
        // restored, and its recording is gone as well.
        QCOMPARE(texts(m_history->entries()), QStringList { "three" });
        QVERIFY(recordingStems(recordings(QStringLiteral("alice"))).isEmpty());
    }

    // The program killed at any step of a delete with Undo: the next start finds each
    // entry whole (its row and its recording) or gone with its recording, never half,
    // and nothing gone that the user had not deleted.
    void aKillLeavesNoHalfDelete_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("left");
        // "add" gives three, two, one with the newest first. A kill while Undo is still offered
        // counts as not undone, so the next start finishes the delete and "two" is gone.
        QTest::newRow("while Undo is offered") << "add,deleteTwo" << QStringList { "three", "one" };
        QTest::newRow("after Undo") << "add,deleteTwo,undo" << QStringList { "three", "two", "one" };
        QTest::newRow("once the delete completed") << "add,deleteTwo,complete" << QStringList { "three", "one" };
        // "four" arrives after the clear and is not part of it, so it alone survives.
        QTest::newRow("Clear All with a newer dictation") << "add,clear,four" << QStringList { "four" };
        QTest::newRow("Clear All undone") << "add,clear,undo" << QStringList { "three", "two", "one" };
        // Deleting "one" makes the delete of "two" final, and the undo then restores only "one".
        QTest::newRow("a second delete, undone") << "add,deleteTwo,deleteOne,undo" << QStringList { "three", "one" };
    }
    void aKillLeavesNoHalfDelete()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, left);
        const QString folder = userFolder(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(folder));
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        // runTest expects the option as its first argument and a count of 4 with the program name.
        // The class name in front must therefore be taken off by the entry point before runTest is
        // called.
        child.setArguments(
            { QString::fromLatin1(metaObject()->className()), QStringLiteral("--undo-steps"), folder, steps });
        // The child's error output goes to the test's own, so its messages are seen while standard
        // output carries nothing but the agreed line.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // Reads until a whole line has come, since it may arrive in pieces. The loop also ends
        // when the child exits or stays quiet for a minute, and the comparison below then fails.
        while (!said.contains('\n') && child.waitForReadyRead(60'000))
            said += child.readAll();
        QCOMPARE(said, QByteArray("ready\n"));
        child.kill(); // SIGKILL, as the program would meet it
        // The dead process must be gone before the file is opened again, so that its locks are
        // released.
        QVERIFY(child.waitForFinished());

        // This plays the next start of the program: attaching happens in the constructor and
        // settles whatever delete was pending.
        ClipboardHistory next(*m_defaults, m_encoding, folder + QStringLiteral("/clipboard.sqlite"),
            folder + QStringLiteral("/recordings"));
        // Attached after construction, which is early enough because the reconcile ends on a later
        // turn of the event loop.
        QSignalSpy reconciled(&next, &ClipboardHistory::recordingsReconciled);
        QVERIFY(reconciled.wait());
        QCOMPARE(texts(next.entries()), left);
        QSet<QString> kept;
        QSet<QUuid> ids;
        for (const ClipboardEntry& e : next.entries()) {
            kept.insert(stem(e.id));
            ids.insert(e.id);
        }
        // In all of these steps each added entry had a recording, so every one that is left must
        // still be linked to its own.
        QCOMPARE(next.audioEntryIDs(), ids);
        // The reverse check: no recording is left on disk for an entry that is gone.
        QCOMPARE(recordingStems(folder + QStringLiteral("/recordings")), kept);
        // The file holds those rows and no other, hidden or not.
        sqlite3* db = nullptr;
        // Opened for reading only, so the check can't alter what it measures.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(folder + QStringLiteral("/clipboard.sqlite")).constData(), &db,
                     SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &rows, nullptr);
        // If the query fails the count is -1, which no expected list can match, so a failure is
        // not taken for an empty table.
        const int stored = sqlite3_step(rows) == SQLITE_ROW ? sqlite3_column_int(rows, 0) : -1;
        sqlite3_finalize(rows);
        sqlite3_close(db);
        QCOMPARE(stored, int(left.size()));
    }

    void reconcilePrunesOrphansOnly()
    {
        switchTo(QStringLiteral("alice"));
        QVERIFY(add(QStringLiteral("a"), test::FakeRecordingEncoding::wav()));
        const QUuid a = m_history->entries().first().id;
        QVERIFY(QCoro::waitFor(m_history->recordingSaved(a)));
        const QDir folder(recordings(QStringLiteral("alice")));
        // A well-formed name whose id has no row. Together with the temporary file on the next
        // line it makes up the two files in the log.
        QFile(folder.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".m4a")).open(QIODevice::WriteOnly);
        QFile(folder.filePath(".tmp-x.wav")).open(QIODevice::WriteOnly);
        test::LogCapture log(QStringLiteral("recording-store"));
        switchTo(QStringLiteral("alice"));
        // The helper waits for the reconcile, so the pruning is finished before the folder is
        // listed.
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
        // Here the table can be read in part, so whether a new row could be added is left open and
        // not checked.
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
            // The remaining damage is a real database with some pages overwritten, so the file
            // opens and fails only while its rows are read.
            makeDamagedDatabase(path);
        }
        // Taken before the attach, so that anything the attach or the add writes shows up as a
        // difference.
        const auto before = snapshot(userFolder(user));

        test::LogCapture log;
        m_history->switchTo(user);
        QVERIFY(m_history->entries().isEmpty());
        QVERIFY2(!log.matching(expectedLog).isEmpty(), qPrintable(log.joined()));
        QVERIFY2(!log.matching("Recordings prune skipped").isEmpty(), qPrintable(log.joined()));
        if (addsFail)
            QVERIFY(!add(QStringLiteral("x"), test::FakeRecordingEncoding::wav()));
        // Destroying the history closes its file before the second snapshot, so the comparison
        // sees the final state on disk.
        m_history.reset();
        QCOMPARE(snapshot(userFolder(user)), before);
        // Counts the recordings apart, which shows that the equal snapshots did not both lack
        // them.
        QCOMPARE(snapshot(recordings(user)).size(), 3);
    }

private:
    // A history whose rows fill many pages, with pages in its second half overwritten:
    // the schema reads, the load fails partway with SQLITE_CORRUPT.
    void makeDamagedDatabase(const QString& path)
    {
        {
            // The scope closes the store before its pages are overwritten below, so the rows are
            // in the file and no open connection gets in the way.
            auto store = ClipboardStore::open(path);
            QList<ClipboardEntry> rows;
            // 2000 texts of 300 letters make 600,000 characters, over 140 pages of 4096 bytes,
            // enough for a load to get through some rows before it meets the damage.
            for (int i = 0; i < 2000; ++i)
                rows.append(ClipboardEntry { QUuid::createUuid(), QString(300, QLatin1Char('a' + i % 26)),
                    QDateTime::fromMSecsSinceEpoch(1'000'000 + i * 1000, Qt::UTC), std::nullopt, std::nullopt, false });
            // All rows go in as one write, which fails as a whole if a single insert does. The
            // list is captured by copy, so the work does not depend on this scope.
            QVERIFY(QCoro::waitFor(store->write([rows](DBHandle& db) -> DBHandle::Result {
                for (const auto& r : rows)
                    if (auto done = db.insert(r); !done)
                        return done;
                return {};
            })));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Takes the database page to be 4096 bytes. With 180 pages, for instance, pages 60 to 67
        // are overwritten. The first page, which holds the file header and the start of the
        // schema, stays intact.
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
        // Preparing reads only the schema, so it has to succeed here. The damage must show later,
        // while stepping through the rows.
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
        // At least one row before the error proves a load that breaks off partway, which is a
        // different case from a file that can't be read at all.
        QVERIFY(rows > 0);
        QCOMPARE(rc, SQLITE_CORRUPT);
    }
};

// The application object comes first because the child mode waits for tasks and needs an event
// loop as much as the tests do. The child arguments are recognised before QTest sees them, as it
// would reject an option it does not know.
static int runTest(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--undo-steps") == 0)
        return runUndoSteps(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    tst_ClipboardHistory test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_ClipboardHistory, runTest)

} // namespace ClipboardHistoryTests

#include "tst_ClipboardHistory.moc"
