/*
 * Tests the prompt that offers to switch to a newly connected Bluetooth microphone: when it
 * appears, how further devices queue behind it, and what an answer, a timeout or a disconnect
 * does. A fake input supplies the device list and the connect and disconnect news, and answers are
 * read back from the mic.deviceID setting. The display time never really passes: a test gives the
 * monitor a wait that never ends or ends at once, or timers it fires by hand. News is handled
 * through the event loop, so the tests process events or poll before checking.
 */
#include "Audio/Meters/BluetoothMicrophoneCopy.h"
#include "Audio/Meters/BluetoothMicrophoneMonitor.h"
#include "Config/UserDefaults.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>

namespace BluetoothMicrophoneMonitorTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// A wait nobody ends.
class Never : public QObject {
    Q_OBJECT
signals:
    void never();
};

// With this wait a prompt goes away only by an answer or because its device leaves.
QCoro::Task<> waitForever(Never* n)
{
    co_await qCoro(n, &Never::never);
}

// The prompt closes again as soon as it has opened. The co_return is what makes this function a
// coroutine.
QCoro::Task<> waitNotAtAll()
{
    co_return;
}

} // namespace

class tst_BluetoothMicrophoneMonitor : public QObject {
    Q_OBJECT

    FakeAudioInput input;
    std::unique_ptr<UserDefaults> defaults;
    // Has to outlive the waits that listen to it. As a member it does, since the monitors are
    // local to the tests.
    Never never;
    const AudioInputDeviceInfo mic = FakeAudioInput::makeDevice("mic", "Desk Mic", AudioTransport::builtIn);
    const AudioInputDeviceInfo usb = FakeAudioInput::makeDevice("usb", "USB Mic", AudioTransport::usb);
    const AudioInputDeviceInfo bt1 = FakeAudioInput::makeDevice("bt1", "Buds", AudioTransport::bluetooth);
    const AudioInputDeviceInfo bt2 = FakeAudioInput::makeDevice("bt2", "Headset", AudioTransport::bluetoothLE);
    // A Bluetooth headset's output brings a monitor source with it.
    const AudioInputDeviceInfo btMonitor
        = FakeAudioInput::makeDevice("bt1.monitor", "Monitor of Buds", AudioTransport::bluetooth, false);

    // The 5000 ms are only handed on to the wait, and the waits used with this helper ignore them.
    std::unique_ptr<BluetoothMicrophoneMonitor> makeMonitor(BluetoothMicrophoneMonitor::Wait wait)
    {
        return std::make_unique<BluetoothMicrophoneMonitor>(input, *defaults, 5000ms, std::move(wait));
    }
    AudioInputDeviceInfo byID(const QString& id) const
    {
        for (const auto& d : { mic, usb, bt1, bt2, btMonitor })
            if (d.uniqueID == id)
                return d;
        // An unknown id gives an empty device, so a mistyped id in a test does not fail here.
        return {};
    }
    void connectDevice(const QString& id)
    {
        // The list is changed before the signal goes out, so whoever looks the device up on the
        // news finds it. Connecting the same id twice lists it twice, as the "two connects" row
        // does.
        auto list = input.devices();
        list.append(byID(id));
        input.setDevices(list);
        emit input.deviceConnected(byID(id));
    }
    void disconnectDevice(const QString& id)
    {
        input.unplug(id); // takes it away and announces it
    }

private slots:
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ mic });
        input.setDefaultID("mic");
    }

    void copyAndPrompt()
    {
        // The quotation marks in the name pass through unchanged.
        QCOMPARE(BluetoothMicrophoneCopy::message(QStringLiteral("AirFlow \"Pro\"")),
            QStringLiteral("A new microphone AirFlow \"Pro\" is connected. Do you want to switch to it?"));
        // The fields are the new device's id and name, then the id and name of the device in use,
        // if there is one.
        const BluetoothMicrophonePrompt withCurrent { "bt1", "Buds", QStringLiteral("mic"),
            QStringLiteral("Desk Mic") };
        QCOMPARE(withCurrent.id(), QStringLiteral("bt1"));
        QCOMPARE(withCurrent.uniqueID(BluetoothMicrophoneChoice::switchToNew), QStringLiteral("bt1"));
        QCOMPARE(withCurrent.uniqueID(BluetoothMicrophoneChoice::keepCurrent), QStringLiteral("mic"));
        const BluetoothMicrophonePrompt alone { "bt1", "Buds", std::nullopt, std::nullopt };
        // With no current device, keeping it means an empty id, which the "keep without a current
        // device" row then finds saved.
        QCOMPARE(alone.uniqueID(BluetoothMicrophoneChoice::keepCurrent), QString());
        QVERIFY(alone != withCurrent);
    }

    // Each row: what happens, in order ("pre+id" before start, "+id", "-id",
    // "select:id", "only:id" for the device list, "switch", "keep"); then the prompt
    // shown at the end, how many prompts were shown, and the saved choice.
    void events_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("shownCount");
        QTest::addColumn<QString>("saved");
        const QString absent = QStringLiteral("<absent>");
        QTest::newRow("a bluetooth microphone prompts") << QStringList { "+bt1" } << "bt1" << 1 << absent;
        QTest::newRow("bluetooth LE too") << QStringList { "+bt2" } << "bt2" << 1 << absent;
        // The first connect happens before start() and is not news. Only the second "+bt1" shows a
        // prompt, so the count is 1.
        QTest::newRow("connected before start: not prompted, its disconnect changes nothing, a reconnect prompts")
            << QStringList { "pre+bt1", "-bt1", "+bt1" } << "bt1" << 1 << absent;
        // Once the device is the saved choice there is nothing to ask, and its leaving does not
        // erase the choice.
        QTest::newRow("the saved choice connecting")
            << QStringList { "select:bt1", "+bt1", "-bt1" } << "" << 0 << "bt1";
        QTest::newRow("wired microphones and monitor sources")
            << QStringList { "+usb", "+bt1.monitor" } << "" << 0 << absent;
        QTest::newRow("two connects, one prompt") << QStringList { "+bt1", "+bt1" } << "bt1" << 1 << absent;
        // bt1 is shown and bt2 queued. "keep" saves mic and brings up bt2, which makes two
        // prompts.
        QTest::newRow("the second waits for the first's answer")
            << QStringList { "+bt1", "+bt2", "keep" } << "bt2" << 2 << "mic";
        QTest::newRow("switch saves the new device") << QStringList { "+bt1", "switch" } << "" << 1 << "bt1";
        // bt2 leaves while queued, so the answer to bt1 is followed by no second prompt.
        QTest::newRow("a queued prompt's device leaves")
            << QStringList { "+bt1", "+bt2", "-bt2", "switch" } << "" << 1 << "bt1";
        // bt1 was shown but never answered, so bt2 moves up and nothing is saved.
        QTest::newRow("the shown prompt's device leaves")
            << QStringList { "+bt1", "+bt2", "-bt1" } << "bt2" << 2 << absent;
        // The saved value is an empty string, not a missing one, and the two are told apart at the
        // end.
        QTest::newRow("keep without a current device saves the default")
            << QStringList { "only:bt1", "+bt1", "keep" } << "" << 1 << "";
        QTest::newRow("an answer without a prompt") << QStringList { "switch", "keep" } << "" << 0 << absent;
    }
    void events()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, shown);
        QFETCH(int, shownCount);
        QFETCH(QString, saved);
        auto monitor = makeMonitor([this](std::chrono::milliseconds) { return waitForever(&never); });
        int shows = 0;
        connect(monitor.get(), &BluetoothMicrophoneMonitor::promptChanged, this, [&] {
            // The signal also comes when a prompt closes. Only the changes that leave one showing
            // are counted.
            if (monitor->prompt())
                ++shows;
        });
        bool started = false;
        for (const QString& e : events) {
            // start() is called just before the first event without the "pre" prefix, so what came
            // earlier counts as already connected.
            if (!e.startsWith(QStringLiteral("pre")) && !started) {
                QCoreApplication::processEvents(); // news from before the start stays unseen
                monitor->start();
                started = true;
            }
            if (e.startsWith(QStringLiteral("pre+")))
                connectDevice(e.mid(4));
            else if (e.startsWith(QLatin1Char('+')))
                connectDevice(e.mid(1));
            else if (e.startsWith(QLatin1Char('-')))
                disconnectDevice(e.mid(1));
            else if (e.startsWith(QStringLiteral("select:")))
                defaults->setValue(QStringLiteral("mic.deviceID"), e.mid(7));
            else if (e.startsWith(QStringLiteral("only:"))) {
                // The id after "only:" is not read. The list is emptied, and the "+bt1" that
                // follows makes bt1 the only device.
                input.setDevices({});
                input.setDefaultID({});
            } else if (e == QStringLiteral("switch"))
                monitor->choose(BluetoothMicrophoneChoice::switchToNew);
            else if (e == QStringLiteral("keep"))
                monitor->choose(BluetoothMicrophoneChoice::keepCurrent);
            // Each event is handled fully before the next, so the order within a row is the order
            // the monitor sees.
            QCoreApplication::processEvents();
        }
        QCOMPARE(monitor->prompt() ? monitor->prompt()->newUniqueID : QString(), shown);
        QCOMPARE(shows, shownCount);
        const auto value = defaults->stringValue(QStringLiteral("mic.deviceID"));
        // A missing setting becomes a marker text, so that it differs from a saved empty string.
        QCOMPARE(value.value_or(QStringLiteral("<absent>")), saved);
    }

    void promptsCarryTheCurrentDeviceOfTheirConnect()
    {
        auto monitor = makeMonitor([this](std::chrono::milliseconds) { return waitForever(&never); });
        monitor->start();
        LogCapture log(QStringLiteral("bluetooth-microphone"));
        connectDevice("bt1");
        QTRY_VERIFY(monitor->prompt());
        QCOMPARE(*monitor->prompt(),
            (BluetoothMicrophonePrompt { "bt1", "Buds", QStringLiteral("mic"), QStringLiteral("Desk Mic") }));
        QCOMPARE(log.lines(), QStringList { "Bluetooth microphone connected: 'Buds' while on 'Desk Mic'" });
        log.reset();
        monitor->choose(BluetoothMicrophoneChoice::switchToNew);
        QCOMPARE(log.lines(), QStringList { "User switched to Bluetooth microphone 'Buds'" });

        // Told directly that the device in use is the one connecting: recorded, silent after.
        log.reset();
        // Calls the monitor directly with the same id as new and current device. The first call
        // logs and remembers the device, so the second adds no line.
        monitor->deviceConnected("bt9", "Other", QStringLiteral("bt9"), QStringLiteral("Other"));
        monitor->deviceConnected("bt9", "Other", QStringLiteral("bt9"), QStringLiteral("Other"));
        QCOMPARE(log.lines(), QStringList { "Bluetooth microphone connected and is already in use: 'Other'" });
        QVERIFY(!monitor->prompt());
    }

    void aWaitThatEndsAtOnceClosesThePrompt()
    {
        auto monitor = makeMonitor([](std::chrono::milliseconds) { return waitNotAtAll(); });
        monitor->start();
        QSignalSpy changes(monitor.get(), &BluetoothMicrophoneMonitor::promptChanged);
        LogCapture log(QStringLiteral("bluetooth-microphone"));
        connectDevice("bt1");
        // One change opens the prompt and one closes it.
        QTRY_COMPARE(changes.count(), 2);
        QVERIFY(!monitor->prompt());
        QCOMPARE(log.matching("dismissed automatically after five seconds").size(), 1);
        // A timeout is not an answer: nothing is saved, not even the current device.
        QVERIFY(!defaults->contains(QStringLiteral("mic.deviceID")));
    }

    // The log lines of the connects and disconnects; a queued prompt keeps the current
    // device of its connect and gets a full display duration of its own when shown.
    void linesAndTheQueue()
    {
        // Borrowed pointers to the timers handed over, in the order of the prompts. The tests fire
        // old ones too, which relies on a timer living as long as its wait is pending.
        QList<ManualContinuousTimer*> timers;
        // The empty argument stands where a wait function could go. Without one the monitor takes
        // its timers from the factory that follows.
        BluetoothMicrophoneMonitor monitor(
            input, *defaults, BluetoothMicrophoneMonitor::standardDisplayDuration, {}, [&] {
                auto t = std::make_unique<ManualContinuousTimer>();
                timers.append(t.get());
                return t;
            });
        monitor.start();
        // The USB microphone is put in the list without a connect signal. It is there only to
        // become the default later.
        input.setDevices({ mic, usb });
        LogCapture log(QStringLiteral("bluetooth-microphone"));
        defaults->setValue(QStringLiteral("mic.deviceID"), QStringLiteral("bt1"));
        connectDevice("bt1");
        QTRY_COMPARE(log.lines(),
            QStringList { "Bluetooth microphone connected and is already the selected microphone: 'Buds'" });
        disconnectDevice("bt1");
        // Saves an empty choice instead of removing the key. The last check expects it unchanged,
        // since no prompt in this test is answered.
        defaults->setValue(QStringLiteral("mic.deviceID"), QString());

        log.reset();
        connectDevice("bt1");
        connectDevice("bt2");
        QTRY_COMPARE(log.lines().size(), 2);
        QCOMPARE(log.lines(),
            QStringList({ "Bluetooth microphone connected: 'Buds' while on 'Desk Mic'",
                "Bluetooth microphone connected: 'Headset' while on 'Desk Mic'" }));
        // Two devices but one timer: a wait begins when its prompt is shown, not when it is
        // queued.
        QCOMPARE(timers.size(), 1);

        log.reset();
        input.setDefaultID("usb"); // after bt2 connected: its prompt still names Desk Mic
        // bt1's prompt is the visible one, so its leaving is logged and bt2 takes its place with a
        // second timer.
        disconnectDevice("bt1");
        QTRY_VERIFY(monitor.prompt() && monitor.prompt()->newUniqueID == QStringLiteral("bt2"));
        QCOMPARE(log.lines(), QStringList { "Bluetooth microphone disconnected while its prompt was visible: 'Buds'" });
        QCOMPARE(*monitor.prompt(),
            (BluetoothMicrophonePrompt { "bt2", "Headset", QStringLiteral("mic"), QStringLiteral("Desk Mic") }));
        QCOMPARE(timers.size(), 2);
        QCOMPARE(timers[1]->interval, 5000ms);
        timers[0]->elapse(); // the first prompt's wait closes nothing
        QVERIFY(monitor.prompt());

        // A queued prompt's device leaving is silent.
        log.reset();
        // Queued behind bt2. The line now names the USB microphone, because the default has
        // changed since the earlier connects.
        connectDevice("bt1");
        QTRY_COMPARE(log.lines(), QStringList { "Bluetooth microphone connected: 'Buds' while on 'USB Mic'" });
        log.reset();
        disconnectDevice("bt1");
        QCoreApplication::processEvents();
        QCOMPARE(log.lines(), QStringList());
        // Ends bt2's prompt. bt1 has left the queue, so no third timer is made.
        timers[1]->elapse();
        QTRY_VERIFY(!monitor.prompt());
        QCOMPARE(timers.size(), 2); // nothing was left in the queue
        QCOMPARE(defaults->stringValue(QStringLiteral("mic.deviceID")), std::optional<QString>(QString()));
    }

    // The default wait runs on a continuous timer; a wait left over from an earlier
    // prompt of the same device (a reconnect within the five seconds) closes nothing.
    void theDefaultWaitAndAReconnect()
    {
        QList<ManualContinuousTimer*> timers;
        BluetoothMicrophoneMonitor monitor(
            input, *defaults, BluetoothMicrophoneMonitor::standardDisplayDuration, {}, [&] {
                auto t = std::make_unique<ManualContinuousTimer>();
                timers.append(t.get());
                return t;
            });
        monitor.start();
        connectDevice("bt1");
        QTRY_COMPARE(timers.size(), 1);
        QCOMPARE(timers[0]->interval, 5000ms);
        // The same device comes back, so both prompts have the same id. The old wait has to be
        // told apart by something other than the device.
        disconnectDevice("bt1");
        QTRY_VERIFY(!monitor.prompt());
        connectDevice("bt1");
        QTRY_COMPARE(timers.size(), 2);
        QVERIFY(monitor.prompt());
        // If a wait were matched by device id alone, this would close the second prompt early.
        timers[0]->elapse(); // the first prompt's wait ends now
        QVERIFY(monitor.prompt());
        LogCapture log(QStringLiteral("bluetooth-microphone"));
        // The second prompt's own timer does close it, and only then is the dismissal logged.
        timers[1]->elapse();
        QTRY_VERIFY(!monitor.prompt());
        QCOMPARE(log.lines(), QStringList { "Bluetooth microphone prompt dismissed automatically after five seconds" });
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_BluetoothMicrophoneMonitor)

} // namespace BluetoothMicrophoneMonitorTests

#include "tst_BluetoothMicrophoneMonitor.moc"
