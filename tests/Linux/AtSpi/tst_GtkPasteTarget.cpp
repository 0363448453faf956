#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Paste/FocusedEditableProbe.h"
#include "Paste/PasteService.h"
#include "support/MainThreadWatchdog.h"
#include "support/PasteTargetProcess.h"
#include "support/TestEntry.h"
#include "support/TestEnvironment.h"

#include <QtTest>

namespace GtkPasteTargetTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

// A GTK 3 program beside the focus reader: GTK announces its objects on the
// accessibility bus in its own way, and the reader must go on answering while it
// does, then find and fill its field.
class tst_GtkPasteTarget : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The reader must keep the main thread free while GTK fills the bus's cache,
        // which begins as soon as its window comes.
        watchdog = std::make_unique<MainThreadWatchdog>(10s);
        QVERIFY(reader.isAvailable());
        target = std::make_unique<PasteTargetProcess>(testDataDir() + QStringLiteral("/gtk-target.py"));
        QVERIFY2(target->start(), "the GTK window did not come up with the focus");
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
    }
    void cleanup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        target.reset();
        watchdog.reset();
    }

    void dictationLandsInTheGtkField()
    {
        PasteFocusSnapshot snapshot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (snapshot = FocusedEditableProbe::snapshot(workspace, &reader)).focus == EditableFocus::editable, 10000);
        QCOMPARE(snapshot.characterCount, 0);
        service.setAccessibilityReader(&reader);
        const QString text = QStringLiteral("the weather is nice today");
        QCOMPARE(QCoro::waitFor(service.pasteWithOutcome(text, {}, false, 150ms)), PasteOutcome::eventPosted());
        QTRY_COMPARE_WITH_TIMEOUT(target->fieldOnly(), text, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        // GTK reports the new text: the reader's states and counts are not stale.
        QTRY_COMPARE_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount,
            std::optional<qint64>(text.size()), 10000);
    }

    // GTK counts characters where the program counts UTF-16 units: the wave is one to
    // GTK and two in the snapshot, read from one count and one read of the text.
    void countIsInUtf16Units()
    {
        QVERIFY(target->setField(QStringLiteral("hello 👋")));
        PasteFocusSnapshot snapshot;
        QTRY_COMPARE_WITH_TIMEOUT(
            (snapshot = FocusedEditableProbe::snapshot(workspace, &reader)).characterCount, 8, 10000);
        QCOMPARE(reader.reportedCharacterCount(snapshot.element).value_or(-1), 7);
        QVERIFY(snapshot.selectedLength);
    }

    // The reader keeps each program's application once it has found it: a switch to
    // another program and back reads each one's own field.
    void switchToAnotherProgramAndBack()
    {
        QVERIFY(target->setField(QStringLiteral("gtk")));
        QTRY_COMPARE_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount, 3, 10000);
        auto qt = std::make_unique<PasteTargetProcess>(QStringLiteral(QUORVIK_PASTE_TARGET));
        QVERIFY2(qt->start(), "the paste target did not come up with the focus");
        QVERIFY(qt->setField(QStringLiteral("the Qt field")));
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == qt->pid(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount, 12, 10000);
        qt.reset();
        QTRY_VERIFY_WITH_TIMEOUT(
            workspace.frontmostApplication() && workspace.frontmostApplication()->processID == target->pid(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(FocusedEditableProbe::snapshot(workspace, &reader).characterCount, 3, 10000);
    }

private:
    std::unique_ptr<MainThreadWatchdog> watchdog;
    AtSpiAccessibilityReader reader;
    DesktopWorkspace workspace;
    std::unique_ptr<PasteTargetProcess> target;
    X11Pasteboard pasteboard;
    X11KeystrokeSender keys;
    PasteService service { pasteboard, keys, workspace, [] { return true; } };
};

QUORVIK_TEST_MAIN(tst_GtkPasteTarget)

} // namespace GtkPasteTargetTests

#include "tst_GtkPasteTarget.moc"
