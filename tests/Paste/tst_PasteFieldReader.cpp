#include "Paste/AccessibleTextUnits.h"
#include "Paste/FrontmostApp.h"
#include "Paste/PasteFieldReader.h"
#include "support/FakeAccessibilityReader.h"
#include "support/FakeWorkspace.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace PasteFieldReaderTests {

using namespace quorvik;
using namespace quorvik::test;

// The small reads around a paste: the web-document walk, the frontmost application's
// names and the conversion of a toolkit's offsets.
class tst_PasteFieldReader : public QObject {
    Q_OBJECT
private:
    // A chain of `depth` ancestors above a field; the top one a web document.
    static AccessibilityReader::Element chain(int depth, const QString& url)
    {
        auto top = FakeAccessibilityReader::node(QStringLiteral("document web"));
        top->url = url;
        AccessibilityReader::Element current = top;
        for (int i = 0; i < depth; ++i) {
            auto child = FakeAccessibilityReader::node(QStringLiteral("section"));
            child->parent = current;
            current = child;
        }
        return current;
    }

private slots:
    void webAreaWalk()
    {
        FakeAccessibilityReader reader;
        QCOMPARE(
            PasteFieldReader::webAreaURL(reader, chain(0, "https://Example.org/a")), QUrl("https://Example.org/a"));
        QCOMPARE(PasteFieldReader::webAreaURL(reader, chain(20, "https://example.org/")), QUrl("https://example.org/"));
        // 21 ancestors up: past the walk's reach.
        QCOMPARE(PasteFieldReader::webAreaURL(reader, chain(21, "https://example.org/")), std::nullopt);

        // A parent chain that comes back on itself ends the walk.
        auto a = FakeAccessibilityReader::node(QStringLiteral("section"));
        auto b = FakeAccessibilityReader::node(QStringLiteral("section"));
        a->parent = b;
        b->parent = a;
        QCOMPARE(PasteFieldReader::webAreaURL(reader, a), std::nullopt);
        b->parent.reset(); // break the cycle for the fixture's sake
        b->parentError = AccessibilityError::notResponding;
        QCOMPARE(PasteFieldReader::webAreaURL(reader, a), std::nullopt);
        QCOMPARE(PasteFieldReader::webAreaURL(reader, {}), std::nullopt);
        QCOMPARE(PasteFieldReader::subrole(reader, a), std::nullopt);
    }

    // A web document sits inside its window: the walk ends at the field's window, and a
    // role known already is not read again.
    void webAreaWalkEndsAtTheWindow_data()
    {
        QTest::addColumn<QString>("top");
        for (const char* role : { "frame", "window", "dialog", "application" })
            QTest::newRow(role) << QString::fromLatin1(role);
    }
    void webAreaWalkEndsAtTheWindow()
    {
        QFETCH(QString, top);
        FakeAccessibilityReader reader;
        auto above = FakeAccessibilityReader::node(QStringLiteral("document web"));
        above->url = QStringLiteral("https://example.org/");
        auto window = FakeAccessibilityReader::node(top);
        window->parent = above;
        auto panel = FakeAccessibilityReader::node(QStringLiteral("panel"));
        panel->parent = window;
        auto field = FakeAccessibilityReader::node(QStringLiteral("entry"));
        field->parent = panel;
        QCOMPARE(PasteFieldReader::webAreaURL(reader, field, QStringLiteral("entry")), std::nullopt);
        // The field's parent, the panel's role and parent, the window's role.
        QCOMPARE(reader.messages, 4);
        reader.messages = 0;
        QCOMPARE(PasteFieldReader::webAreaURL(reader, field), std::nullopt);
        QCOMPARE(reader.messages, 5);
    }

    void appName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("desktop entry") << "org.example.Editor"
                                       << "Example Editor";
        QTest::newRow("neither running nor installed") << "org.example.Gone"
                                                       << "Gone";
        QTest::newRow("trailing dot") << "org.example.Gone."
                                      << "Gone";
        QTest::newRow("no dots") << "xterm"
                                 << "xterm";
        QTest::newRow("a script's window class, no domain") << "Gtk_field.py"
                                                            << "Gtk_field.py";
        QTest::newRow("two pieces") << "example.Gone"
                                    << "example.Gone";
        QTest::newRow("only dots") << ".."
                                   << "..";
        QTest::newRow("empty") << ""
                               << "";
    }
    void appName()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        FakeWorkspace workspace;
        workspace.names.insert(QStringLiteral("org.example.Editor"), QStringLiteral("Example Editor"));
        QCOMPARE(FrontmostApp::appName(workspace, id), name);
    }

    void windowTitle()
    {
        FakeWorkspace workspace;
        QCOMPARE(FrontmostApp::windowTitle(workspace), std::nullopt);
        workspace.frontmost = Workspace::FrontmostApplication { QStringLiteral("editor"), QStringLiteral("Editor"), 9 };
        workspace.titles.insert(9, QStringLiteral("notes.txt"));
        QCOMPARE(FrontmostApp::windowTitle(workspace), QStringLiteral("notes.txt"));
        QCOMPARE(FrontmostApp::windowTitle(workspace, QStringLiteral("editor")), QStringLiteral("notes.txt"));
        // The user switched away meanwhile: that title is another program's.
        QCOMPARE(FrontmostApp::windowTitle(workspace, QStringLiteral("browser")), std::nullopt);
        QCOMPARE(FrontmostApp::windowTitle(workspace, std::nullopt), std::nullopt);
        workspace.titles.insert(9, QString());
        QCOMPARE(FrontmostApp::windowTitle(workspace), std::nullopt);
    }

    void textUnits()
    {
        const QString text = QStringLiteral("hi 👋 there"); // the wave is two UTF-16 units
        // A toolkit counting characters: 10 for 11 units.
        const AccessibleTextUnits chars(text, 10);
        QVERIFY(!chars.toolkitCountsUtf16());
        QCOMPARE(chars.toUtf16(4), 5);
        QCOMPARE(chars.toUtf16(10), 11);
        QCOMPARE(chars.fromUtf16(5), 4);
        QCOMPARE(chars.fromUtf16(4), 3); // inside the pair: the character's start
        QCOMPARE(chars.toUtf16(99), 11);
        // A toolkit counting UTF-16 units: offsets pass unchanged.
        const AccessibleTextUnits units(text, 11);
        QVERIFY(units.toolkitCountsUtf16());
        QCOMPARE(units.toUtf16(5), 5);
        QCOMPARE(units.fromUtf16(5), 5);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PasteFieldReader)

} // namespace PasteFieldReaderTests

#include "tst_PasteFieldReader.moc"
