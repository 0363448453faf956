/*
 * Checks that Escape pressed without Shift, Control, Alt or Super makes the monitor signal once
 * and keeps the press from the focused item, while other input passes. Each test builds a window
 * in which a recording item holds the focus beneath the monitor, sends input to a window, and
 * compares the signal count or the record with what is expected. Attaching to a window, leaving it
 * and composing text are covered too. The tests run on an X server of their own, which must be
 * serving before the application object is created.
 */
#include "Views/Components/EscapeKeyMonitor.h"

#include "support/PrivateXServer.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

namespace EscapeKeyMonitorTests {

using namespace quorvik;

namespace {
// The item that holds the focus and would act on the keys otherwise.
class KeySink : public QQuickItem {
public:
    // An item accepts no mouse buttons by default, so without this call no click would be counted.
    explicit KeySink(QQuickItem* parent)
        : QQuickItem(parent)
    {
        setAcceptedMouseButtons(Qt::LeftButton);
        setFlag(ItemIsFocusScope);
    }
    // Holds "press N" and "release N" in order of arrival, N being the Qt key number.
    QStringList keys;
    int clicks = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override { keys << QStringLiteral("press %1").arg(e->key()); }
    void keyReleaseEvent(QKeyEvent* e) override { keys << QStringLiteral("release %1").arg(e->key()); }
    void mousePressEvent(QMouseEvent*) override { ++clicks; }
};

// Both items are created with the window's content item as parent, so the window deletes them and
// the bare pointers need no cleanup.
struct Fixture {
    Fixture()
    {
        window.resize(200, 200);
        sink = new KeySink(window.contentItem());
        sink->setSize({ 200, 200 });
        monitor = new EscapeKeyMonitor(window.contentItem());
        monitor->setSize({ 200, 200 });
        monitor->setZ(1); // above the sink, as a background item's area may be
        window.show();
        // With the focus here, the sink records exactly those keys that the monitor lets through
        // to the window's focused item.
        sink->forceActiveFocus();
    }
    QQuickWindow window;
    KeySink* sink = nullptr;
    EscapeKeyMonitor* monitor = nullptr;
};
} // namespace

class tst_EscapeKeyMonitor : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("acts");

        QTest::newRow("escape alone") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true << true;
        // The keypad flag does not count as a modifier held down, unlike the four in the rows
        // below.
        QTest::newRow("escape on the keypad") << int(Qt::Key_Escape) << int(Qt::KeypadModifier) << true << true;
        QTest::newRow("shift-escape") << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << true << false;
        QTest::newRow("alt-escape") << int(Qt::Key_Escape) << int(Qt::AltModifier) << true << false;
        QTest::newRow("control-escape") << int(Qt::Key_Escape) << int(Qt::ControlModifier) << true << false;
        QTest::newRow("super-escape") << int(Qt::Key_Escape) << int(Qt::MetaModifier) << true << false;
        QTest::newRow("another key") << int(Qt::Key_A) << int(Qt::NoModifier) << true << false;
        QTest::newRow("disabled") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, enabled);
        QFETCH(bool, acts);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.monitor->setEnabled(enabled);
        QSignalSpy spy(f.monitor, &EscapeKeyMonitor::action);

        QTest::keyClick(&f.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(spy.count(), acts ? 1 : 0);
        // A dropped press leaves only its release (key-ups are not watched).
        const QString release = QStringLiteral("release %1").arg(key);
        // For the A key, 65, the sink must see "press 65" and "release 65"; for an Escape that
        // acts, its release alone.
        const QStringList expected
            = acts ? QStringList { release } : QStringList { QStringLiteral("press %1").arg(key), release };
        // (the modifiers' own presses and releases are not at issue)
        const QStringList seen = f.sink->keys.filter(QRegularExpression(QStringLiteral(" %1$").arg(key)));
        // The filter matches the whole number, from the space before it to the end, so one key is
        // not mistaken for another with the same last digits.
        QCOMPARE(seen, expected);
        // Expected in the disabled row too: disabling stops the action but does not detach the
        // monitor from the window.
        QVERIFY(f.monitor->isMonitoring());
    }

    void otherWindowsAreLeftAlone()
    {
        Fixture f, other;
        // The window shown last takes the focus, and with it the keys.
        QVERIFY(QTest::qWaitForWindowActive(&other.window));
        // Its own monitor would take the Escape; without it, only the one in the first window
        // could interfere.
        delete other.monitor;
        QSignalSpy spy(f.monitor, &EscapeKeyMonitor::action);
        QTest::keyClick(&other.window, Qt::Key_Escape);
        QCOMPARE(spy.count(), 0);
        // Press and release have both reached the sink of the window that was typed in.
        QCOMPARE(other.sink->keys.size(), 2);
    }

    void composingTextKeepsEscape()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextInput { width: 100; height: 20 }", QUrl());
        auto* field = qobject_cast<QQuickItem*>(component.create());
        QVERIFY(field);
        // This sets the visual parent only. The created object has no owner, hence the delete at
        // the end.
        field->setParentItem(f.window.contentItem());
        field->forceActiveFocus();
        // Sends the unfinished text an input method would show. The comparison below proves that
        // composition is under way, without which the first Escape would test nothing.
        QInputMethodEvent composing(QStringLiteral("ka"), {});
        QCoreApplication::sendEvent(field, &composing);
        QCOMPARE(field->property("preeditText").toString(), QStringLiteral("ka"));

        QSignalSpy spy(f.monitor, &EscapeKeyMonitor::action);
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QCOMPARE(spy.count(), 0);

        // An empty preedit text with nothing committed ends the composition, and the same key then
        // acts, once.
        QInputMethodEvent done(QString(), {});
        QCoreApplication::sendEvent(field, &done);
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QCOMPARE(spy.count(), 1);
        delete field;
    }

    void leavingTheWindowRemovesTheMonitor()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QSignalSpy spy(f.monitor, &EscapeKeyMonitor::action);
        // Only the visual parent is removed; the window's content item still owns the monitor, so
        // it can be put back below.
        f.monitor->setParentItem(nullptr);
        QVERIFY(!f.monitor->isMonitoring());
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QCOMPARE(spy.count(), 0);
        // With the monitor detached, the sink gets the press as well as the release.
        QCOMPARE(f.sink->keys.size(), 2);

        f.monitor->setParentItem(f.window.contentItem());
        QVERIFY(f.monitor->isMonitoring());
        QTest::keyClick(&f.window, Qt::Key_Escape);
        // The spy had counted nothing until now, so 1 shows that returning to the window attaches
        // the monitor once and not twice.
        QCOMPARE(spy.count(), 1);
    }

    void clicksGoThrough()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // The point lies within both 200 by 200 items, and the monitor is on top, so the sink
        // counts the click only if the monitor lets it pass.
        QTest::mouseClick(&f.window, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(f.sink->clicks, 1);
    }
};

// On a display of its own: another test's window taking the focus would take the keys.
static int runTest(int argc, char** argv)
{
    test::PrivateXServer xserver(test::PrivateXServer::Options { QSize(640, 480), true });
    // Has to come before QGuiApplication, which connects to the display in its constructor. The
    // server is declared first and so also outlives the application.
    if (!xserver.serveApplication())
        return 1;
    QGuiApplication app(argc, argv);
    tst_EscapeKeyMonitor test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_EscapeKeyMonitor, runTest)

} // namespace EscapeKeyMonitorTests

#include "tst_EscapeKeyMonitor.moc"
