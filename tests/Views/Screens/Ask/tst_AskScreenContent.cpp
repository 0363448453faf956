/*
 * Checks the texts AskScreenContent builds: the three numbered steps made from a hotkey binding,
 * and the line and id of an example. A fake keyboard layout is put in place before each data row
 * and taken away after it, so key names do not depend on the machine. The two table-driven tests
 * fetch their rows from the _data function of the same name, which Qt Test runs first.
 */
#include "Hotkeys/HotkeyBinding.h"
#include "Hotkeys/KeyboardLayout.h"
#include "Views/Screens/Ask/AskScreenContent.h"

#include "support/FakeKeyboardLayout.h"
#include "support/TestEntry.h"

#include <QTest>

#include <map>

namespace AskScreenContentTests {

using namespace quorvik;
using namespace quorvik::AskScreenContent;
using quorvik::test::FakeKeyboardLayout;

class tst_AskScreenContent : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Key code 40 is the one key this layout can name; the Ctrl Shift K row relies on it and
        // expects the "k" in upper case.
        KeyboardLayout::setCurrent(
            std::make_shared<FakeKeyboardLayout>(std::map<std::uint16_t, QString> { { 40, "k" } }));
    }
    void cleanup() { KeyboardLayout::setCurrent(nullptr); }

    void wordsTheStepsFromTheBinding_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("modifiers");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("third");
        QTest::newRow("fn and Space") << 49 << uint(HotkeyBinding::functionFlag) << "Press Right Ctrl + Space"
                                      << "Press Right Ctrl";
        // The third step does not repeat the binding here: it names Super, while the row above
        // reuses Right Ctrl.
        QTest::newRow("Ctrl Shift K") << 40 << (HotkeyBinding::controlMask | HotkeyBinding::shiftMask)
                                      << "Press Ctrl + Shift + K"
                                      << "Press Super";
    }
    void wordsTheStepsFromTheBinding()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, modifiers);
        QFETCH(QString, first);
        QFETCH(QString, third);
        const QList<FlowStep> expected {
            { 1, first, "Start Ask from any app" },
            { 2, "Speak naturally", "Ask or request a search" },
            { 3, third, "Submit when you\u2019re done" },
        };
        QCOMPARE(flowSteps(HotkeyBinding { std::uint16_t(keyCode), modifiers }), expected);
    }

    void writesExamples_data()
    {
        QTest::addColumn<QString>("service"); // "-": none
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("id");
        QTest::newRow("action") << "YouTube"
                                << "Search for yoga workouts"
                                << "YouTube \u00B7 Search for yoga workouts"
                                << "YouTube:Search for yoga workouts";
        QTest::newRow("answer") << "-"
                                << "What\u2019s new?"
                                << "\u201CWhat\u2019s new?\u201D"
                                << "answer:What\u2019s new?";
        QTest::newRow("answer, empty text") << "-"
                                            << ""
                                            << "\u201C\u201D"
                                            << "answer:";
        // With no text the separator stays, its trailing space included.
        QTest::newRow("action, empty text") << "Maps"
                                            << ""
                                            << "Maps \u00B7 "
                                            << "Maps:";
    }
    void writesExamples()
    {
        QFETCH(QString, service);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QFETCH(QString, id);
        // A QString column cannot say "no service", so "-" becomes nullopt here; otherwise the
        // answer rows would test a service called "-".
        const Example example { service == "-" ? std::nullopt : std::optional<QString>(service), text, "map.fill" };
        QCOMPARE(exampleText(example), line);
        QCOMPARE(example.id(), id);
    }

    void serviceAndAnswerExamplesDiffer()
    {
        // The other two fields are equal, so the service alone has to make both the comparison and
        // the ids differ.
        const Example answer { std::nullopt, "x", "map.fill" }, action { QStringLiteral("Maps"), "x", "map.fill" };
        QVERIFY(answer != action);
        QVERIFY(answer.id() != action.id());
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_AskScreenContent)

} // namespace AskScreenContentTests

#include "tst_AskScreenContent.moc"
