/*
 * Feeds key events to a QQuickWindow and checks what an FnKeyMonitor passes on to its
 * BindingPreviewModel. The monitor hangs on the window's content item and works while it belongs
 * to a window and has a preview. Window and preview are declared before the monitor and so outlive
 * it.
 */
#include "Views/Screens/Onboarding/FnKeyMonitor.h"
#include "support/TestEntry.h"

#include <QKeyEvent>
#include <QQuickWindow>
#include <QtTest>

namespace FnKeyMonitorTests {

using namespace quorvik;

namespace {

// Sends the same Qt key each time, so the scan code alone tells the keys apart. sendEvent()
// delivers before it returns, so results can be checked at once.
void send(QQuickWindow& window, QEvent::Type type, quint32 scanCode, bool repeat)
{
    QKeyEvent event(type, Qt::Key_Control, Qt::NoModifier, scanCode, 0, 0, QString(), repeat);
    QCoreApplication::sendEvent(&window, &event);
}

} // namespace

class tst_FnKeyMonitor : public QObject {
    Q_OBJECT
private slots:
    // X repeats a held key as release-press pairs marked as repeats: a hold stays one
    // press, and only fn's stand-in counts.
    void aHoldIsOnePressWhateverTheRepeats()
    {
        int confirmed = 0;
        std::function<void()> pending;
        BindingPreviewModel::Services inputs;
        inputs.onBindingConfirmed = [&] { ++confirmed; };
        inputs.keyCodeOf = [](quint32 scan) -> std::optional<std::uint16_t> {
            return scan == 105 ? std::optional<std::uint16_t>(63) : std::nullopt;
        };
        int armed = 0;
        inputs.after = [&](std::chrono::milliseconds, QObject*, std::function<void()>) { ++armed; };
        BindingPreviewModel preview(std::move(inputs));
        QSignalSpy changes(&preview, &BindingPreviewModel::fnDownChanged);

        QQuickWindow window;
        FnKeyMonitor monitor(window.contentItem());
        monitor.setPreview(&preview);
        QVERIFY(monitor.isMonitoring());

        send(window, QEvent::KeyPress, 37, false); // Left Control: not fn
        QVERIFY(!preview.isFnDown());
        send(window, QEvent::KeyPress, 105, false);
        // Five marked release-press pairs must pass unnoticed. With the real press and release
        // that makes twelve events for this key, and two changes: down, then up.
        for (int i = 0; i < 5; ++i) {
            send(window, QEvent::KeyRelease, 105, true);
            send(window, QEvent::KeyPress, 105, true);
        }
        QVERIFY(preview.isFnDown());
        send(window, QEvent::KeyRelease, 105, false);
        QVERIFY(!preview.isFnDown());
        QCOMPARE(changes.size(), 2);
        QCOMPARE(armed, 0); // no permissions service: Accessibility counts as missing
        QVERIFY(preview.showAlert());

        // Out of the window it watches nothing.
        monitor.setParentItem(nullptr);
        // Without a parent item the monitor has no window, so the press that follows must not
        // reach the preview.
        QVERIFY(!monitor.isMonitoring());
        send(window, QEvent::KeyPress, 105, false);
        QVERIFY(!preview.isFnDown());
    }
};

QUORVIK_TEST_MAIN(tst_FnKeyMonitor)

} // namespace FnKeyMonitorTests

#include "tst_FnKeyMonitor.moc"
