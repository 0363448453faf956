/*
 * Checks how the focused element of an application is judged editable, not editable or unknown,
 * and which field metrics come back with that verdict. A fake accessibility reader holds
 * applications by process id and counts the reads made, so the slots test both the answer and how
 * much was asked to reach it. The inspect call works on a given process id, while snapshot takes
 * the frontmost application from a workspace and also returns its identity. The rows show the
 * order of evidence: the role first, then whether the value is settable, then the window.
 */
#include "Paste/EditableFocusClassifier.h"
#include "Paste/FocusedEditableProbe.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeWorkspace.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace FocusedEditableProbeTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {
// The fake applications are stored under this id and looked up by it, so the frontmost application
// in snapshot has to carry it as well.
constexpr qint64 pid = 4242;

// "noValue", "failed" or a window role ("" for a window without a readable role).
tl::expected<AccessibilityReader::Element, AccessibilityError> windowFrom(const QString& window)
{
    // The two errors must stay apart: having no window counts as evidence against a text field,
    // while a failed read proves nothing and leaves the focus unknown.
    if (window == "noValue")
        return tl::make_unexpected(AccessibilityError::noValue);
    if (window == "failed")
        return tl::make_unexpected(AccessibilityError::failed);
    // An empty string makes a window that exists but gives no role, which is not the same as
    // having no window.
    return FakeAccessibilityReader::node(window.isEmpty() ? std::nullopt : std::optional<QString>(window));
}
} // namespace

class tst_FocusedEditableProbe : public QObject {
    Q_OBJECT
private slots:
    void classification_data()
    {
        QTest::addColumn<QString>("lookup"); // "found", "noValue" or "failed"
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<bool>("settable");
        QTest::addColumn<QString>("window");
        QTest::addColumn<EditableFocus>("focus");
        // Tells whether the role left the question open, so that the element had to be asked if
        // its value is settable.
        QTest::addColumn<bool>("settabilityAsked");

        const std::optional<QString> none;
        auto role = [](const char* r) { return std::optional<QString>(QString::fromLatin1(r)); };
        // The element is not settable and still counts as editable, because this role decides
        // alone.
        QTest::newRow("entry") << "found" << role("entry") << false << "frame" << EditableFocus::editable << false;
        QTest::newRow("password") << "found" << role("password text") << false << "frame" << EditableFocus::editable
                                  << false;
        QTest::newRow("button even if settable")
            << "found" << role("push button") << true << "frame" << EditableFocus::notEditable << false;
        // Each of these is marked settable to show that the role wins over it. The role string
        // also serves as the row's name.
        for (const char* r : { "image", "menu item", "check box", "radio button", "slider", "scroll bar", "link",
                 "tree", "tree table", "table", "list", "list box" })
            QTest::newRow(r) << "found" << role(r) << true << "frame" << EditableFocus::notEditable << false;
        // This role does not decide alone: the probe asks, and a settable value makes the element
        // editable.
        QTest::newRow("settable text") << "found" << role("text") << true << "frame" << EditableFocus::editable << true;
        QTest::newRow("settable combo box")
            << "found" << role("combo box") << true << "frame" << EditableFocus::editable << true;
        QTest::newRow("settable without role") << "found" << none << true << "frame" << EditableFocus::editable << true;
        // The same role as the settable combo box above. Not being settable rules nothing out
        // here, so the window is consulted, and a frame leaves the answer unknown.
        QTest::newRow("plain drop-down in a frame")
            << "found" << role("combo box") << false << "frame" << EditableFocus::unknown << true;
        for (const char* w : { "window", "dialog", "alert", "" })
            QTest::newRow(qPrintable(QStringLiteral("other role in %1").arg(w)))
                << "found" << role("panel") << false << w << EditableFocus::unknown << true;
        // Differs from the rows before it only in the window's role, which is enough to turn
        // unknown into not editable.
        QTest::newRow("other role in a popup menu")
            << "found" << role("panel") << false << "popup menu" << EditableFocus::notEditable << true;
        QTest::newRow("other role, no window")
            << "found" << role("panel") << false << "noValue" << EditableFocus::notEditable << true;
        QTest::newRow("other role, window unreadable")
            << "found" << role("panel") << false << "failed" << EditableFocus::unknown << true;
        // With no focused element, the window is the only evidence left. Its absence gives not
        // editable, while a window that exists or cannot be read gives unknown.
        QTest::newRow("no focus, no window")
            << "noValue" << none << false << "noValue" << EditableFocus::notEditable << false;
        QTest::newRow("no focus, a frame") << "noValue" << none << false << "frame" << EditableFocus::unknown << false;
        QTest::newRow("focus unreadable, no window")
            << "failed" << none << false << "noValue" << EditableFocus::notEditable << false;
        QTest::newRow("focus unreadable, window unreadable")
            << "failed" << none << false << "failed" << EditableFocus::unknown << false;
    }
    void classification()
    {
        QFETCH(QString, lookup);
        QFETCH(std::optional<QString>, role);
        QFETCH(bool, settable);
        QFETCH(QString, window);
        QFETCH(EditableFocus, focus);
        QFETCH(bool, settabilityAsked);

        FakeAccessibilityReader reader;
        auto app = FakeAccessibilityReader::node();
        auto element = FakeAccessibilityReader::node(role);
        element->settable = settable;
        // The caret stands at the end of seven characters with nothing selected. The expected
        // length of 0 shows that an empty selection is reported as zero and not as absent.
        element->characterCount = 7;
        element->selection = AccessibilityReader::Range { 7, 0 };
        if (lookup == "found")
            app->focused = AccessibilityReader::Element(element);
        else
            app->focused
                = tl::make_unexpected(lookup == "noValue" ? AccessibilityError::noValue : AccessibilityError::failed);
        app->window = windowFrom(window);
        reader.applications.insert(pid, app);

        const auto inspection = FocusedEditableProbe::inspect(reader, pid, true);
        QCOMPARE(inspection.focus, focus);
        // Checks the route as well as the verdict: a role that decides alone must cost no settable
        // read.
        QCOMPARE(reader.settableReads > 0, settabilityAsked);
        QCOMPARE(reader.timeouts.value(0), 20ms);
        // These rows stop here, so the check without field metrics below runs only for a found
        // element.
        if (lookup != "found") {
            QVERIFY(!inspection.element);
            QVERIFY(!inspection.characterCount);
            return;
        }
        // Compares pointers, so the result must hold the very node that was focused and not an
        // equal one.
        QCOMPARE(inspection.element.get(), element.get());
        QCOMPARE(inspection.role, role);
        // The node does have a count and a selection, but they are left out once the focus is
        // known not to be editable. An unknown focus still carries them.
        if (focus == EditableFocus::notEditable) {
            QVERIFY(!inspection.characterCount);
            QVERIFY(!inspection.selectedLength);
        } else {
            QCOMPARE(inspection.characterCount, 7);
            QCOMPARE(inspection.selectedLength, 0);
        }

        // Without field metrics only the focus comes back, and nothing is counted.
        FakeAccessibilityReader quiet;
        quiet.applications.insert(pid, app);
        const auto bare = FocusedEditableProbe::inspect(quiet, pid, false);
        QCOMPARE(bare.focus, focus);
        QVERIFY(!bare.element && !bare.role && !bare.characterCount && !bare.selectedLength);
        QCOMPARE(quiet.countReads, 0);
    }

    void decidedEvidenceNeedsNoWindow()
    {
        FakeAccessibilityReader reader;
        auto app = FakeAccessibilityReader::node();
        app->focused = AccessibilityReader::Element(FakeAccessibilityReader::node(QStringLiteral("entry")));
        reader.applications.insert(pid, app);
        // An entry role settles the matter, so looking up the window would be a wasted request.
        QCOMPARE(FocusedEditableProbe::inspect(reader, pid, false).focus, EditableFocus::editable);
        QCOMPARE(reader.windowReads, 0);
    }

    void unreadableMetricsAreAbsent_data()
    {
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<qint64>("selectionLength");
        // The two metrics fail separately. A length of -2 drops the selection but keeps the count
        // of 4, and in the next row a missing count leaves the selection of 1 in place.
        QTest::newRow("negative selection") << std::optional<qint64>(4) << qint64(-2);
        QTest::newRow("no count") << std::optional<qint64>() << qint64(1);
    }
    void unreadableMetricsAreAbsent()
    {
        QFETCH(std::optional<qint64>, count);
        QFETCH(qint64, selectionLength);
        FakeAccessibilityReader reader;
        auto app = FakeAccessibilityReader::node();
        auto element = FakeAccessibilityReader::node(QStringLiteral("entry"));
        element->characterCount = count;
        element->selection = AccessibilityReader::Range { 0, selectionLength };
        app->focused = AccessibilityReader::Element(element);
        reader.applications.insert(pid, app);
        const auto inspection = FocusedEditableProbe::inspect(reader, pid, true);
        QCOMPARE(inspection.characterCount, count);
        // A negative length must come back as an empty optional, never as a number.
        QCOMPARE(inspection.selectedLength,
            selectionLength >= 0 ? std::optional<qint64>(selectionLength) : std::optional<qint64>());
    }

    void snapshot()
    {
        // The workspace and reader are shared by all the steps below, and each step changes them,
        // so their order matters.
        FakeWorkspace workspace;
        FakeAccessibilityReader reader;
        // No active window: nothing at all.
        auto none = FocusedEditableProbe::snapshot(workspace, &reader);
        QCOMPARE(none.focus, EditableFocus::unknown);
        QVERIFY(!none.targetApp);
        QCOMPARE(reader.messages, 0);

        workspace.frontmost = Workspace::FrontmostApplication { QStringLiteral("org.example.Editor"),
            QStringLiteral("Editor"), 7, pid };
        auto app = FakeAccessibilityReader::node();
        auto field = FakeAccessibilityReader::node(QStringLiteral("entry"));
        field->characterCount = 11;
        field->selection = AccessibilityReader::Range { 2, 3 };
        app->focused = AccessibilityReader::Element(field);
        reader.applications.insert(pid, app);

        // The range holds a start and a length, so 2 and 3 give a selection of 3 characters, not
        // an end at 5.
        const auto full = FocusedEditableProbe::snapshot(workspace, &reader);
        QCOMPARE(full.focus, EditableFocus::editable);
        QCOMPARE(full.role, QStringLiteral("entry"));
        QCOMPARE(full.characterCount, 11);
        QCOMPARE(full.selectedLength, 3);
        QCOMPARE(full.element.get(), field.get());
        QCOMPARE(full.targetApp,
            (PasteAppIdentity { QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), std::nullopt }));

        // No accessibility bus: the application, and an unknown focus.
        reader.available = false;
        // The full snapshot above has sent messages, so the counter is cleared to let the check
        // for zero cover only the next call.
        reader.messages = 0;
        const auto blind = FocusedEditableProbe::snapshot(workspace, &reader);
        QCOMPARE(blind.focus, EditableFocus::unknown);
        QVERIFY(!blind.role && !blind.characterCount && !blind.element);
        QCOMPARE(blind.targetApp->bundleID, QStringLiteral("org.example.Editor"));
        QCOMPARE(reader.messages, 0);
        // A null reader gives the same unknown focus as one that is not available.
        QCOMPARE(FocusedEditableProbe::snapshot(workspace, nullptr).focus, EditableFocus::unknown);

        // An application that is not on the bus.
        reader.available = true;
        // The bus answers again, but nothing is stored under the process id, which also leaves the
        // focus unknown.
        reader.applications.clear();
        QCOMPARE(FocusedEditableProbe::snapshot(workspace, &reader).focus, EditableFocus::unknown);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_FocusedEditableProbe)

} // namespace FocusedEditableProbeTests

#include "tst_FocusedEditableProbe.moc"
