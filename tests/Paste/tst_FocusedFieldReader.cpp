/*
 * Checks how the focused field of the frontmost application is found and read, with fakes in place
 * of the desktop and the accessibility bus. A lookup goes from the workspace's frontmost process
 * ID to the application registered under it, and from there to its focused element, which the
 * later reads of strings, selection and character count take as an argument. The results under
 * test are a value, missing or notResponding, so a slow program can be told from an absent answer.
 * Message and text-read counters on the fake show which questions were answered without traffic.
 */
#include "Paste/FocusedFieldReader.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeWorkspace.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace FocusedFieldReaderTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {
constexpr qint64 pid = 77;
using ElementRead = FocusedFieldRead<FocusedFieldElement>;
using StringRead = FocusedFieldRead<QString>;
} // namespace

class tst_FocusedFieldReader : public QObject {
    Q_OBJECT
private:
    // A working desktop: process 77 is in front and its focused element is a text field. The
    // reader and workspace are declared before fields, whose constructor takes both, because
    // members are initialised in declaration order.
    struct Fixture {
        FakeWorkspace workspace;
        FakeAccessibilityReader reader;
        FocusedFieldReader fields { &reader, workspace };
        std::shared_ptr<FakeAccessibleNode> app = FakeAccessibilityReader::node();
        std::shared_ptr<FakeAccessibleNode> field = FakeAccessibilityReader::node(QStringLiteral("text"));
        Fixture()
        {
            workspace.frontmost = Workspace::FrontmostApplication { QStringLiteral("editor"), QStringLiteral("Editor"),
                5, std::optional<qint64>(pid) };
            app->focused = AccessibilityReader::Element(field);
            reader.applications.insert(pid, app);
        }
    };

private slots:
    void focusedElement()
    {
        Fixture f;
        const auto read = f.fields.focusedElement();
        QCOMPARE(read.kind(), ElementRead::Kind::value);
        QCOMPARE(read->token.get(), f.field.get());
        // Checked before the second lookup, so the list shows that one lookup sets one timeout of
        // 250 ms.
        QCOMPARE(f.reader.timeouts, QList<std::chrono::milliseconds> { 250ms });
        QVERIFY(f.fields.isSameElement(read.value(), f.fields.focusedElement().value()));
        // An empty element does not count as the same as a real one.
        QVERIFY(!f.fields.isSameElement(read.value(), FocusedFieldElement {}));

        f.app->focused = tl::make_unexpected(AccessibilityError::notResponding);
        QCOMPARE(f.fields.focusedElement().kind(), ElementRead::Kind::notResponding);
        f.app->focused = tl::make_unexpected(AccessibilityError::noValue);
        QCOMPARE(f.fields.focusedElement().kind(), ElementRead::Kind::missing);

        // The application still holds the noValue error here, and the result with no reader
        // available is also missing rather than notResponding.
        f.reader.available = false;
        QCOMPARE(f.fields.focusedElement().kind(), ElementRead::Kind::missing);
        f.reader.available = true;
        f.workspace.frontmost.reset();
        QCOMPARE(f.fields.focusedElement().kind(), ElementRead::Kind::missing);
    }

    void ownProgramIsNeverRead()
    {
        Fixture f;
        // The test's own process is put in front and registered with a focused field, so a lookup
        // by process ID would succeed. Zero messages show that it is refused before anything is
        // asked.
        f.workspace.frontmost->processID = QCoreApplication::applicationPid();
        f.reader.applications.insert(QCoreApplication::applicationPid(), f.app);
        QCOMPARE(f.fields.focusedElement().kind(), ElementRead::Kind::missing);
        QCOMPARE(f.reader.messages, 0);
    }

    void strings()
    {
        Fixture f;
        f.field->text = QStringLiteral("hi 👋");
        const FocusedFieldElement element { f.field };
        QCOMPARE(f.fields.string("AXRole", element).value(), QStringLiteral("text"));
        QCOMPARE(f.fields.string("AXValue", element).value(), QStringLiteral("hi 👋"));
        QCOMPARE(f.fields.string("AXSubrole", element).kind(), StringRead::Kind::missing);
        QCOMPARE(f.fields.string("AXTitle", element).kind(), StringRead::Kind::missing);
        // The error is set and the text taken away together, so the read has no value to return
        // and the error decides the kind.
        f.field->readError = AccessibilityError::notResponding;
        f.field->text.reset();
        QCOMPARE(f.fields.string("AXValue", element).kind(), StringRead::Kind::notResponding);
        f.field->readError = AccessibilityError::noValue;
        QCOMPARE(f.fields.string("AXValue", element).kind(), StringRead::Kind::missing);

        f.field->selection = AccessibilityReader::Range { 3, 2 };
        QCOMPARE(f.fields.selectedRange(element).value(), (AccessibilityReader::Range { 3, 2 }));
        f.field->selection.reset();
        f.field->readError = AccessibilityError::notResponding;
        QCOMPARE(
            f.fields.selectedRange(element).kind(), FocusedFieldRead<AccessibilityReader::Range>::Kind::notResponding);

        // The count comes without the text.
        using CountRead = FocusedFieldRead<qint64>;
        f.field->reportedCount = 60000;
        f.reader.textReads = 0;
        // The count is compared with 60000 although the field holds no text at this point, so it
        // can't have been worked out from a string.
        QCOMPARE(f.fields.characterCount(element).value(), 60000);
        QCOMPARE(f.reader.textReads, 0);
        // A negative count is treated as no answer, even though the element reported it without an
        // error.
        f.field->reportedCount = -1;
        QCOMPARE(f.fields.characterCount(element).kind(), CountRead::Kind::missing);
        f.field->reportedCount.reset();
        f.field->readError = AccessibilityError::notResponding;
        QCOMPARE(f.fields.characterCount(element).kind(), CountRead::Kind::notResponding);

        // An empty element is answered without a message.
        f.reader.messages = 0;
        QCOMPARE(f.fields.characterCount(FocusedFieldElement {}).kind(), CountRead::Kind::missing);
        QCOMPARE(f.fields.string("AXValue", FocusedFieldElement {}).kind(), StringRead::Kind::missing);
        QCOMPARE(f.fields.selectedRange(FocusedFieldElement {}).kind(),
            FocusedFieldRead<AccessibilityReader::Range>::Kind::missing);
        QCOMPARE(f.reader.messages, 0);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_FocusedFieldReader)

} // namespace FocusedFieldReaderTests

#include "tst_FocusedFieldReader.moc"
