/*
 * Checks which microphone AudioInputDevice chooses from a fake list of devices, the system default
 * and the id saved under mic.deviceID. Two lookups are compared: selectedCaptureDevice() logs its
 * decision and returns nothing when the system default is to be used, while currentCaptureDevice()
 * silently names an actual device and can leave one out. The fake input is shared by all tests, so
 * init() puts its list and default back before each one.
 */
#include "Audio/AudioInputDevice.h"
#include "Config/UserDefaults.h"
#include "support/FakeAudioInput.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QTest>

#include <limits>

namespace AudioInputDeviceTests {

using namespace quorvik;
using quorvik::test::FakeAudioInput;
using quorvik::test::LogCapture;

namespace {
const auto builtIn = FakeAudioInput::makeDevice("builtin", "Built-in Microphone", AudioTransport::builtIn);
const auto usb = FakeAudioInput::makeDevice("usb", "USB Mic", AudioTransport::usb);
const auto headset = FakeAudioInput::makeDevice("bt", "Headset", AudioTransport::bluetooth);
const auto leBuds = FakeAudioInput::makeDevice("le", "LE Buds", AudioTransport::bluetoothLE);
// Has no transport at all, which is not the same as AudioTransport::other. It must count neither
// as built-in nor as Bluetooth.
const auto unknown = FakeAudioInput::makeDevice("odd", "Odd Device", std::nullopt);
// The false at the end sets it apart from the microphones: it is missing from the logged list of
// devices, and its saved id is treated as not present.
const auto monitor = FakeAudioInput::makeDevice("out.monitor", "Monitor of Speakers", AudioTransport::other, false);
} // namespace

class tst_AudioInputDevice : public QObject {
    Q_OBJECT
    FakeAudioInput input;
    // Replaced in init(), so an id saved by one test or data row is gone in the next.
    std::unique_ptr<UserDefaults> defaults;

private slots:
    // QTest calls this before each test and each data row. The USB device stands before the
    // built-in one, which is the default, so that "first in the list" and "default" give different
    // answers.
    void init()
    {
        defaults = UserDefaults::makeTemporary();
        input.setDevices({ usb, builtIn, headset, monitor });
        input.setDefaultID("builtin");
    }

    void selectedCaptureDevice_data()
    {
        // A QVariant can be invalid, which lets a row ask for no key at all. That and an empty
        // string must give the same choice and the same log line.
        QTest::addColumn<QVariant>("saved"); // invalid: key absent
        QTest::addColumn<QString>("device"); // empty: system default
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no key") << QVariant() << ""
                                << QStringList { "[ctx] using system default input: Built-in Microphone" };
        QTest::newRow("empty") << QVariant("") << ""
                               << QStringList { "[ctx] using system default input: Built-in Microphone" };
        QTest::newRow("saved and present") << QVariant(
            "usb") << "usb" << QStringList { "[ctx] capture device set to 'USB Mic' (uid usb, hardware 48000 Hz)" };
        // The fallback is logged together with what is there, in list order, so a log shows why
        // the saved microphone was passed over.
        QTest::newRow("saved and missing")
            << QVariant("gone") << ""
            << QStringList { "[ctx] saved mic 'gone' not present — falling back to system default: Built-in Microphone",
                   "Available input devices: USB Mic, Built-in Microphone, Headset" };
        // The monitor is in the fake's list from init(), yet the outcome equals that of a device
        // that is gone.
        QTest::newRow("a monitor is not a microphone")
            << QVariant("out.monitor") << ""
            << QStringList {
                   "[ctx] saved mic 'out.monitor' not present — falling back to system default: Built-in Microphone",
                   "Available input devices: USB Mic, Built-in Microphone, Headset"
               };
    }
    void selectedCaptureDevice()
    {
        QFETCH(QVariant, saved);
        QFETCH(QString, device);
        QFETCH(QStringList, lines);
        if (saved.isValid())
            defaults->setValue("mic.deviceID", saved);
        LogCapture logs("audio-device");
        AudioInputDevice devices(input, *defaults);
        const auto chosen = devices.selectedCaptureDevice("ctx");
        // No device means that the caller should use the system default, which the device column
        // writes as an empty string.
        QCOMPARE(chosen ? chosen->uniqueID : QString(), device);
        QCOMPARE(logs.lines(), lines);
        // For the rows without a key both sides are invalid, so this also shows that no key was
        // created. The saved id has to survive a fallback to work again later, see
        // missingDeviceIsUsedAgainOnceBack.
        QCOMPARE(defaults->value("mic.deviceID"), saved); // never rewritten
    }

    void rateThatIsNoNumberLogsZero()
    {
        auto odd = usb;
        // Converting NaN to an integer is undefined in C++, so it has to be caught before the rate
        // is printed. The device is still chosen; just the logged rate becomes 0.
        odd.nominalSampleRate = std::numeric_limits<double>::quiet_NaN();
        input.setDevices({ odd, builtIn });
        defaults->setValue("mic.deviceID", "usb");
        LogCapture logs("audio-device");
        AudioInputDevice devices(input, *defaults);
        QVERIFY(devices.selectedCaptureDevice("ctx"));
        QCOMPARE(logs.lines(), QStringList { "[ctx] capture device set to 'USB Mic' (uid usb, hardware 0 Hz)" });
    }

    void missingDeviceIsUsedAgainOnceBack()
    {
        defaults->setValue("mic.deviceID", "bt2");
        AudioInputDevice devices(input, *defaults);
        QVERIFY(!devices.selectedCaptureDevice("ctx"));
        // The same AudioInputDevice finds the device now, so the list is read anew on each call
        // and not kept from construction.
        input.setDevices({ builtIn, FakeAudioInput::makeDevice("bt2", "Second Headset", AudioTransport::bluetooth) });
        QCOMPARE(devices.selectedCaptureDevice("ctx")->uniqueID, QString("bt2"));
    }

    void noDefaultIsUnknown()
    {
        // Without a default id no other device's name is put in its place, although the list is
        // not empty.
        input.setDefaultID("");
        LogCapture logs("audio-device");
        AudioInputDevice(input, *defaults).selectedCaptureDevice("ctx");
        QCOMPARE(logs.lines(), QStringList { "[ctx] using system default input: unknown" });
    }

    void selectStoresEmptyForDefault()
    {
        LogCapture logs("audio-device");
        AudioInputDevice devices(input, *defaults);
        devices.select("");
        // Choosing the default stores an empty string and does not remove the key. stringValue()
        // alone might not show the difference, hence the contains() check.
        QVERIFY(defaults->contains("mic.deviceID"));
        QCOMPARE(defaults->stringValue("mic.deviceID"), QString(""));
        devices.select("usb");
        QCOMPARE(devices.selectedUniqueID(), QString("usb"));
        QCOMPARE(logs.lines(),
            (QStringList {
                "Microphone selection changed to 'system default'", "Microphone selection changed to 'usb'" }));
    }

    // The rows fix the order of choice: the saved device, then the system default, then the
    // built-in one, then the first in the list that is not Bluetooth. The excluded id is passed
    // over at each step.
    void currentCaptureDevice_data()
    {
        QTest::addColumn<QList<AudioInputDeviceInfo>>("devices");
        QTest::addColumn<QString>("defaultID");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<QString>("expected");
        const QList<AudioInputDeviceInfo> all { usb, builtIn, headset, leBuds };
        // "new" is not in the list, so excluding it changes nothing and the saved device is taken
        // over the default.
        QTest::newRow("saved device wins") << all << "builtin"
                                           << "usb"
                                           << "new"
                                           << "usb";
        QTest::newRow("saved is the excluded one: default") << all << "builtin"
                                                            << "usb"
                                                            << "usb"
                                                            << "builtin";
        // Bluetooth is avoided when falling back, not when it is the system default.
        QTest::newRow("a Bluetooth default is kept") << all << "bt"
                                                     << ""
                                                     << "new"
                                                     << "bt";
        // The default is excluded and nothing is saved. The USB device comes first in the list,
        // but built-in has priority over position.
        QTest::newRow("default excluded: built-in over earlier USB") << all << "bt"
                                                                     << ""
                                                                     << "bt"
                                                                     << "builtin";
        QTest::newRow("saved and default excluded: built-in") << all << "usb"
                                                              << "usb"
                                                              << "usb"
                                                              << "builtin";
        // The headset is excluded and no built-in device exists, so list order decides: "odd"
        // stands before "usb", and an unknown transport does not disqualify it.
        QTest::newRow("without built-in: first in order")
            << QList<AudioInputDeviceInfo> { headset, unknown, usb } << "bt"
            << ""
            << "bt"
            << "odd";
        // With the USB device excluded, a classic and a low-energy Bluetooth device remain. Both
        // are passed over, and the answer is no device at all.
        QTest::newRow("only Bluetooth left") << QList<AudioInputDeviceInfo> { headset, leBuds, usb } << "usb"
                                             << ""
                                             << "usb"
                                             << "";
    }
    void currentCaptureDevice()
    {
        QFETCH(QList<AudioInputDeviceInfo>, devices);
        QFETCH(QString, defaultID);
        QFETCH(QString, saved);
        QFETCH(QString, excluded);
        QFETCH(QString, expected);
        input.setDevices(devices);
        input.setDefaultID(defaultID);
        defaults->setValue("mic.deviceID", saved);
        LogCapture logs("audio-device");
        const auto found = AudioInputDevice(input, *defaults).currentCaptureDevice(excluded);
        QCOMPARE(found ? found->uniqueID : QString(), expected);
        // Unlike selectedCaptureDevice(), this lookup has to stay silent.
        QVERIFY(logs.lines().isEmpty());
    }

    void preferredSystemDeviceNeverTakesUnknownTransportForBuiltIn()
    {
        input.setDevices({ unknown, usb });
        // With no default the choice falls through to the list, where neither device is built-in,
        // so the first one is taken.
        input.setDefaultID("");
        AudioInputDevice devices(input, *defaults);
        QCOMPARE(devices.preferredSystemCaptureDevice("x")->uniqueID, QString("odd")); // first, not "built-in"
        input.setDevices({ builtIn, usb });
        input.setDefaultID("usb");
        // The built-in device is present and first, yet it is just a fallback for when there is no
        // usable default.
        QCOMPARE(devices.preferredSystemCaptureDevice("x")->uniqueID, QString("usb")); // the default wins
        input.setDefaultID("");
        // The list now holds the built-in and the USB device, so neither this device nor the one
        // below is connected.
        QVERIFY(!devices.isBluetooth(unknown));
        QVERIFY(devices.isBluetooth(leBuds) == false); // not connected: nothing can be read
        // The same description gives true as soon as the device is listed. The answer comes from
        // the connected devices, not from the transport in the argument.
        input.setDevices({ leBuds });
        QVERIFY(devices.isBluetooth(leBuds));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_AudioInputDevice)

} // namespace AudioInputDeviceTests

#include "tst_AudioInputDevice.moc"
