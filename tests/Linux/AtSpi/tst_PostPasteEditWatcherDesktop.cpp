/*
 * Drives a separate Qt program over the live accessibility bus and checks which edits after a
 * paste reach phrase finding and the vocabulary, and how soon. Before each test the target is
 * started and must be frontmost, then fresh fakes and a watcher are built; the test changes the
 * target's field and polls the fakes for what arrived. The reader, workspace and paste service are
 * shared by the tests, so a restore still pending from one paste is waited out before the next
 * test starts.
 */
#include "Config/UserDefaults.h"
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Paste/FocusedFieldReader.h"
#include "Paste/PasteService.h"
#include "Paste/PostPasteEditWatcher.h"
#include "support/FakePhraseFinding.h"
#include "support/FakeVocabulary.h"
#include "support/LogCapture.h"
#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"

#include <QElapsedTimer>
#include <QtTest>

namespace PostPasteEditWatcherDesktopTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

// The edit watcher with its real timing against a Qt program on the session's
// accessibility bus: what the user changes in a pasted text reaches correction
// learning once it has stood for the settle time.
class tst_PostPasteEditWatcherDesktop : public QObject {
    Q_OBJECT
private:
    // The role the reader sees for the target's focused element, once the focus event
    // has reached it.
    bool focusedRoleIs(const QString& role)
    {
        // Either lookup can fail while the focus is still moving, which counts as "not yet", so
        // callers poll this instead of asking once.
        const auto focused = fields.focusedElement();
        if (!focused.hasValue())
            return false;
        const auto read = fields.string(QStringLiteral("AXRole"), focused.value());
        return read.hasValue() && read.value() == role;
    }

private slots:
    void init()
    {
        QVERIFY(reader.isAvailable());
        target = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY2(target->start(), "the paste target did not come up with the focus");
        // There may be no frontmost application for a moment, so the result is tested before its
        // process ID is read.
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
        analyzer = std::make_unique<FakePhraseFinding>();
        vocabulary = std::make_unique<FakeVocabulary>();
        watcher = std::make_unique<PostPasteEditWatcher>(*analyzer, *vocabulary, fields, *defaults);
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        // The watcher was built on the fakes and observes the target, so it goes before the target
        // does and before init replaces the fakes.
        watcher.reset();
        target.reset();
    }

    void changedWordReachesTheReconciler()
    {
        QVERIFY(target->setField(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(focusedRoleIs(QStringLiteral("text")), 10000);
        const QString text = QStringLiteral("I met Jon today");
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome(text, {}, false, 150ms)), PasteOutcome::eventPosted());
        // The outcome above only says that the paste event was posted; the text's arrival has to
        // be polled for.
        QTRY_COMPARE(target->fieldOnly(), text);
        watcher->watch(text);
        // Found in the field once the paste has landed.
        QTRY_COMPARE_WITH_TIMEOUT(analyzer->prepared, 1, 5000);

        analyzer->answer = QStringList { QStringLiteral("John") };
        QElapsedTimer sinceEdit;
        // Stays -1 if the callback never runs, which fails the lower bound below.
        qint64 analysedAfter = -1;
        analyzer->onCall = [&] { analysedAfter = sinceEdit.elapsed(); };
        // Started before the edit is sent, so the measured time includes its delivery and can only
        // overstate the wait.
        sinceEdit.start();
        QVERIFY(target->setField(QStringLiteral("I met John today")));
        QTRY_COMPARE_WITH_TIMEOUT(analyzer->calls.size(), 1, 10000);
        qInfo() << "the edit reached the reconciler after" << analysedAfter << "ms";
        // Only a lower bound is exact: a loaded machine may take longer, up to the 10 s wait
        // above, but less would mean that the edit was analysed before it had settled.
        QVERIFY(analysedAfter >= 2990);
        QCOMPARE(analyzer->calls.first().original, text);
        QCOMPARE(analyzer->calls.first().edited, QStringLiteral("I met John today"));
        QTRY_COMPARE(vocabulary->learnCalls, QList<QStringList> { QStringList { QStringLiteral("John") } });
        QVERIFY(watcher->isWatching());
        // The callback refers to locals of this test, while the analyzer lives on until the next
        // init.
        analyzer->onCall = nullptr;
    }

    void passwordFieldIsNeverWatched()
    {
        LogCapture log(QString::fromLatin1(LogCategory::dictionaryLearning));
        QCOMPARE(target->ask("focus password"), "ok");
        QTRY_VERIFY_WITH_TIMEOUT(focusedRoleIs(QStringLiteral("password text")), 10000);
        watcher->watch(QStringLiteral("secret"));
        QTRY_COMPARE_WITH_TIMEOUT(log.matching(QStringLiteral("Edit watch")),
            QStringList { QStringLiteral("Edit watch aborted: secure field") }, 5000);
        // The abort has been logged by now, so these checks look at the final state and not at a
        // watch that has yet to begin.
        QVERIFY(!watcher->isWatching());
        QVERIFY(analyzer->calls.isEmpty());
        QVERIFY(vocabulary->learnCalls.isEmpty());
        QVERIFY(vocabulary->undoCalls.isEmpty());
    }

private:
    // Declaration order matters: fields and service are built on members above them, and
    // destruction runs the other way.
    AtSpiAccessibilityReader reader;
    DesktopWorkspace workspace;
    FocusedFieldReader fields { &reader, workspace };
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    std::unique_ptr<FakePhraseFinding> analyzer;
    std::unique_ptr<FakeVocabulary> vocabulary;
    std::unique_ptr<PostPasteEditWatcher> watcher;
    std::unique_ptr<PasteTargetProcess> target;
    X11Pasteboard pasteboard;
    X11KeystrokeSender keys;
    PasteService service { pasteboard, keys, workspace, [] { return true; } };
};

QUORVIK_TEST_MAIN(tst_PostPasteEditWatcherDesktop)

} // namespace PostPasteEditWatcherDesktopTests

#include "tst_PostPasteEditWatcherDesktop.moc"
