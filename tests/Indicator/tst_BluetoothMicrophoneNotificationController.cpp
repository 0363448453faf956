/*
 * Checks the prompt shown when a Bluetooth microphone connects, using a real monitor, a real
 * indicator controller and fake panels, without a screen or a running clock. A test reports a
 * device to the monitor, waits for the controller to take up the prompt, then reads the prompt
 * panel's frame, regions and visibility. The prompt places itself against the indicator's pill, so
 * both controllers share one monitor, one settings store and one event loop. Prompts arrive
 * asynchronously, which is why their arrival is awaited with QTRY macros and not checked at once.
 */
#include "Indicator/BluetoothMicrophoneNotificationController.h"

#include "support/FakeAudioInput.h"
#include "support/FakeIndicatorPanel.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QtTest>

namespace BluetoothMicrophoneNotificationControllerTests {

using namespace quorvik;
using namespace std::chrono_literals;
using Region = IndicatorHitRegion;
using test::FakeIndicatorPanel;
using test::ManualContinuousTimer;

namespace {

// The local object lives in the suspended coroutine's frame and nothing deletes it, so its
// destroyed signal cannot come while the wait is pending. The 5000 ms handed to the monitor
// therefore never run out during a test.
QCoro::Task<> waitForever(std::chrono::milliseconds)
{
    QObject never;
    co_await qCoro(&never, &QObject::destroyed);
}

// Declaration order matters: members are destroyed from the bottom up, so the prompt controller
// goes before the indicator and monitor it was given, and the settings go last. The raw pointers
// only borrow objects whose ownership was moved into the controllers.
struct Fixture {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    test::FakeAudioInput input;
    BluetoothMicrophoneMonitor monitor { input, *defaults, 5000ms, &waitForever };
    FakeIndicatorPanel* indicatorPanel = nullptr;
    std::unique_ptr<IndicatorController> indicator;
    FakeIndicatorPanel* panel = nullptr;
    ManualContinuousTimer* polling = nullptr;
    std::unique_ptr<BluetoothMicrophoneNotificationController> controller;

    Fixture()
    {
        auto ownedIndicator = std::make_unique<FakeIndicatorPanel>();
        indicatorPanel = ownedIndicator.get();
        indicator = std::make_unique<IndicatorController>(*defaults, std::move(ownedIndicator), nullptr,
            [](IndicatorController::Timer) { return std::make_unique<ManualContinuousTimer>(); });
        auto owned = std::make_unique<FakeIndicatorPanel>();
        panel = owned.get();
        // The timer factory captures this, so a fixture must stay where it was built; copying or
        // moving it would leave the closure writing to the old address.
        controller = std::make_unique<BluetoothMicrophoneNotificationController>(
            monitor, *indicator, std::move(owned), [this] {
                auto timer = std::make_unique<ManualContinuousTimer>();
                polling = timer.get();
                return timer;
            });
    }
    void connectBuds() { monitor.deviceConnected("bt1", "Buds", QStringLiteral("mic"), QStringLiteral("Desk Mic")); }
    QStringList regionNames() const
    {
        QStringList names;
        for (const auto& r : panel->container().regions)
            names << regionName(r.region);
        return names;
    }
};

} // namespace

class tst_BluetoothMicrophoneNotificationController : public QObject {
    Q_OBJECT
private slots:
    void startsHidden()
    {
        Fixture f;
        QVERIFY(!f.controller->hasPrompt());
        QVERIFY(!f.panel->visible);
        QVERIFY(f.panel->acceptsMouse);
        QCOMPARE(f.panel->currentFrame.size(), QSize(364, 116));
    }

    void showsThePromptBesideTheIndicator()
    {
        Fixture f;
        f.connectBuds();
        QTRY_VERIFY(f.controller->hasPrompt());
        QCOMPARE(f.controller->newName(), QStringLiteral("Buds"));
        QVERIFY(f.panel->visible);
        // The idle pill sits at (615, 786) on the fake screen: 8 above it.
        QCOMPARE(f.panel->currentFrame, QRect(538, 662, 364, 116));
        QVERIFY(f.polling->isActive());
        QCOMPARE(f.panel->focusChanges, 0);

        f.indicator->setPosition(IndicatorPosition::topMiddle);
        // Moving the indicator does not move the prompt by itself; the next polling tick does. At
        // the top the prompt goes below the pill: 29 + 40 high + 8 of gap = 77.
        QCOMPARE(f.panel->currentFrame.topLeft(), QPoint(538, 662));
        f.polling->elapse();
        QCOMPARE(f.panel->currentFrame, QRect(538, 77, 364, 116));
        QVERIFY(f.polling->isActive());
    }

    void onlyTheButtonsTakeClicks()
    {
        Fixture f;
        f.connectBuds();
        QTRY_VERIFY(f.controller->hasPrompt());
        f.controller->reportHitRect(Region::switchMicrophone, QRectF(250, 70, 90, 30));
        f.controller->reportHitRect(Region::keepMicrophone, QRectF(140, 70, 100, 30));
        // The rectangles were reported in the opposite order, so this also pins that the region
        // list follows a fixed order and not the order of the reports.
        QCOMPARE(f.regionNames(), (QStringList { "keepMicrophone", "switchMicrophone" }));
        QVERIFY(!f.panel->container().forwardsClicksToHostedView);
        QCOMPARE(f.panel->container().hostedViewRect, QRectF());

        // Pressed on one button, released on the other: nothing chosen.
        QVERIFY(f.panel->container().mouseDown({ 150, 80 }));
        QVERIFY(f.panel->container().mouseUp({ 260, 80 }));
        QVERIFY(f.controller->hasPrompt());
        QVERIFY(!f.panel->container().mouseDown({ 20, 20 }));

        f.panel->container().mouseDown({ 260, 80 });
        // Press and release differ by a pixel but fall in the same rectangle (x 250 to 340, y 70
        // to 100), which counts as a click.
        f.panel->container().mouseUp({ 261, 81 });
        QTRY_VERIFY(!f.controller->hasPrompt());
        QVERIFY(!f.panel->visible);
        QVERIFY(!f.polling->isActive());
        QCOMPARE(f.defaults->stringValue(QStringLiteral("mic.deviceID")), QStringLiteral("bt1"));
    }

    void everyPromptStartsWithoutRectanglesOrHover()
    {
        Fixture f;
        f.connectBuds();
        // Two devices are connected before the first prompt is answered, so the second has to wait
        // its turn and follow on the same panel.
        monitorSecond(f);
        QTRY_VERIFY(f.controller->hasPrompt());
        f.controller->reportHitRect(Region::keepMicrophone, QRectF(140, 70, 100, 30));
        f.controller->indicatorHoverChanged(Region::keepMicrophone);
        QCOMPARE(f.controller->hoveredRegion(), Region::keepMicrophone);
        f.controller->indicatorClicked(Region::keepMicrophone);
        QTRY_COMPARE(f.controller->newName(), QStringLiteral("Headset"));
        QVERIFY(f.panel->visible);
        QCOMPARE(f.controller->hoveredRegion(), std::nullopt);
        QCOMPARE(f.regionNames(), QStringList {});
        // Other regions do nothing.
        f.controller->indicatorClicked(Region::bar);
        QVERIFY(f.controller->hasPrompt());
    }

private:
    static void monitorSecond(Fixture& f)
    {
        f.monitor.deviceConnected("bt2", "Headset", QStringLiteral("mic"), QStringLiteral("Desk Mic"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_BluetoothMicrophoneNotificationController)

} // namespace BluetoothMicrophoneNotificationControllerTests

#include "tst_BluetoothMicrophoneNotificationController.moc"
