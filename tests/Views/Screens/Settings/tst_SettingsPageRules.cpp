/*
 * Checks the texts, fallbacks and small calculations behind the settings pages: shortcuts,
 * recordings, microphone, filler words, setup and about. Many checks call static functions on
 * plain values. The rest build a page over a temporary settings store, and where hotkeys matter
 * over a HotkeyService with a fake display and fake key taps, then change the page or service and
 * read the page again. Signal spies confirm that the page announces such changes. The store is
 * declared before the service and the service before the page, so they are destroyed in the
 * reverse order and the page never outlives what it points to.
 */
#include "Audio/AudioInput.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Views/Screens/Settings/AboutSettings.h"
#include "Views/Screens/Settings/FillerWordFlowLayout.h"
#include "Views/Screens/Settings/FillerWordsSettingsSection.h"
#include "Views/Screens/Settings/GeneralSettings.h"
#include "Views/Screens/Settings/MicrophoneSettings.h"
#include "Views/Screens/Settings/OnboardingSettings.h"
#include "Views/Screens/Settings/ShortcutsSettings.h"

#include "support/FakeGlobalHotkeys.h"
#include "support/FakeKeyEventTap.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace SettingsPageRulesTests {

using namespace quorvik;
using namespace quorvik::test;
using Kind = MicrophoneSettings::Row::Kind;

namespace {

// Builds a service that touches no real display or keyboard; the two listeners each get a fake tap
// of their own. The store stays the caller's, so a test can look into it after the service has
// written there.
std::unique_ptr<HotkeyService> hotkeysOver(UserDefaults& defaults)
{
    return std::make_unique<HotkeyService>(defaults, std::make_unique<FakeGlobalHotkeys>(),
        std::make_unique<AskHotkeyListener>(std::make_unique<FakeKeyEventTap>()),
        std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()));
}

// Flattens the rows into one string so that a whole list compares at once. Brackets appear when a
// row has an id to select, even an empty one: "System default[]" can be chosen, while "No
// microphones found" can't.
QString rowsText(const QList<MicrophoneSettings::Row>& rows)
{
    QStringList out;
    // The parentheses around each conditional matter, since + binds tighter than ?: and would
    // otherwise take the label into the condition.
    for (const MicrophoneSettings::Row& r : rows)
        out << r.label + (r.selectID ? QStringLiteral("[") + *r.selectID + QStringLiteral("]") : QString())
                + (r.isLast ? QStringLiteral(" last") : QString());
    return out.join(QStringLiteral(" | "));
}

} // namespace

class tst_SettingsPageRules : public QObject {
    Q_OBJECT

private slots:
    // The stored strings of the Shortcuts page, read as cases: unknown strings fall back.
    void storedChoices_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // "-" for none
        QTest::addColumn<QString>("shown");
        QTest::newRow("mode, none") << QString(SettingsKeys::recordingMode) << "-"
                                    << "toggle";
        // Two different stored strings, "holdToTalk" and "doubleTap", are read as the single mode
        // holdOrDoubleTap.
        QTest::newRow("mode, holdToTalk") << QString(SettingsKeys::recordingMode) << "holdToTalk"
                                          << "holdOrDoubleTap";
        QTest::newRow("mode, doubleTap") << QString(SettingsKeys::recordingMode) << "doubleTap"
                                         << "holdOrDoubleTap";
        QTest::newRow("mode, unknown") << QString(SettingsKeys::recordingMode) << "sometimes"
                                       << "toggle";
        QTest::newRow("position, none") << QString(SettingsKeys::indicatorPosition) << "-"
                                        << "bottomMiddle";
        QTest::newRow("position, top") << QString(SettingsKeys::indicatorPosition) << "topMiddle"
                                       << "topMiddle";
        QTest::newRow("position, unknown") << QString(SettingsKeys::indicatorPosition) << "left"
                                           << "bottomMiddle";
        QTest::newRow("style, wave") << QString(SettingsKeys::waveformStyle) << "wave"
                                     << "wave";
        // Matching is case-sensitive: "Wave" is not "wave" and falls back to bars.
        QTest::newRow("style, unknown") << QString(SettingsKeys::waveformStyle) << "Wave"
                                        << "bars";
    }
    void storedChoices()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        auto defaults = UserDefaults::makeTemporary();
        // For "-" the key is left absent, which tests the default itself rather than the handling
        // of an odd string.
        if (stored != QLatin1String("-"))
            defaults->setValue(key, stored);
        // Built after the value is stored, so this covers what a new page reads, not how an open
        // one follows a change.
        ShortcutsSettings page(nullptr, nullptr, defaults.get(), {}, true);
        // Picks the getter that belongs to the row's key and turns its enum back into the stored
        // spelling. Any key other than the first two ends up at the waveform style, so rows for
        // another setting need a branch here.
        const QString read = key == SettingsKeys::recordingMode ? RecordingModes::rawValue(page.recordingMode())
            : key == SettingsKeys::indicatorPosition            ? rawValue(page.position())
                                                                : rawValue(page.waveformStyle());
        QCOMPARE(read, shown);
        // No row stores anything about visibility, so this is the answer without a saved choice.
        QVERIFY(page.alwaysVisible());
    }

    // Keep Recordings speaks of the hosted service's 30-day copy only where there is one.
    void keepRecordingsSaysWhatTheBackendKeeps()
    {
        // Just the closing words are compared, as they are the part that depends on the
        // deployment; the text before them may change freely.
        QVERIFY(GeneralSettings::keepRecordingsDescription(BackendDeployment::hosted)
                    .endsWith(QStringLiteral("it does not affect the 30-day copy on our servers.")));
        QVERIFY(GeneralSettings::keepRecordingsDescription(BackendDeployment::local)
                    .endsWith(QStringLiteral("the local backend keeps none of its own.")));
    }

    // The Record row says how the chosen mode uses the key, and follows a change of it.
    void recordDescriptionFollowsTheMode()
    {
        auto defaults = UserDefaults::makeTemporary();
        ShortcutsSettings page(nullptr, nullptr, defaults.get(), {}, true);
        QCOMPARE(page.recordDescription(), QStringLiteral("Press to start, press again to stop and transcribe"));
        // A spy records only what is emitted after it is made, so it has to exist before setMode.
        QSignalSpy changed(&page, &ShortcutsSettings::changed);
        page.setMode(ShortcutsSettings::Mode::holdOrDoubleTap);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(page.recordDescription(),
            QStringLiteral("Hold to speak and release to transcribe, or double-tap for hands-free"));
        // Going back shows that the text is worked out from the current mode and not changed just
        // once.
        page.setMode(ShortcutsSettings::Mode::toggle);
        QCOMPARE(page.recordDescription(), QStringLiteral("Press to start, press again to stop and transcribe"));
    }

    // The first row is the ask shortcut's reset value, so no reset is offered. The second changes
    // only the key and the third only the modifiers, which shows that either difference is enough
    // to offer it.
    void resetAndAsk_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("askReset");
        QTest::addColumn<QString>("askText");
        const QString fn = QStringLiteral("Speak a question, then press Right Ctrl once to submit it");
        const QString super = QStringLiteral("Speak a question, then press Super to submit it");
        QTest::newRow("Right Ctrl + Space") << 49 << 0x10000 << false << fn;
        // The ask text depends on the modifiers, not the key: key 40 with 0x10000 still reads
        // "Right Ctrl", while Space with 0x1000 reads "Super".
        QTest::newRow("another key with fn") << 40 << 0x10000 << true << fn;
        QTest::newRow("Space with Ctrl") << 49 << 0x1000 << true << super;
    }
    void resetAndAsk()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(bool, askReset);
        QFETCH(QString, askText);
        const HotkeyBinding b { std::uint16_t(keyCode), std::uint32_t(modifiers) };
        QCOMPARE(ShortcutsSettings::resetOffered(b, ShortcutsSettings::askReset), askReset);
        QCOMPARE(ShortcutsSettings::askDescription(b), askText);
        // These two don't use the row: the cancel shortcut has a reset value of its own, key 53
        // without modifiers, and adding a modifier to the same key makes the reset available.
        QVERIFY(!ShortcutsSettings::resetOffered({ 53, 0 }, ShortcutsSettings::cancelReset));
        QVERIFY(ShortcutsSettings::resetOffered({ 53, 0x200 }, ShortcutsSettings::cancelReset));
    }

    // The record binding the display did not take shows beside it as the tray shows
    // it, for each reason; a binding that takes clears it, and the page hears of both.
    void recordRefusal_data()
    {
        using K = GlobalHotkeyError::Kind;
        // The kind travels as a plain int and is cast back to the enum in the test.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("detail");
        QTest::newRow("held by another program") << int(K::refused) << "In use by another program"
                                                 << "Another program already uses this shortcut";
        QTest::newRow("the program's own keys") << int(K::reserved) << "Reserved by Quorvik"
                                                << "Quorvik uses these keys itself (another shortcut, copy or paste)";
        QTest::newRow("no such key") << int(K::unsupportedKey) << "Key not available"
                                     << "This key can't be used for a global shortcut";
        QTest::newRow("no display") << int(K::unavailable) << "Not available"
                                    << "Global shortcuts need an X11 session";
    }
    void recordRefusal()
    {
        QFETCH(int, kind);
        auto defaults = UserDefaults::makeTemporary();
        auto globals = std::make_unique<FakeGlobalHotkeys>();
        // Taken before the pointer is moved away. The service then owns the fake, and this
        // reference reaches the same object for as long as the service lives.
        FakeGlobalHotkeys& display = *globals;
        HotkeyService hotkeys(*defaults, std::move(globals),
            std::make_unique<AskHotkeyListener>(std::make_unique<FakeKeyEventTap>()),
            std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()));
        const GlobalHotkeyError refusal { GlobalHotkeyError::Kind(kind), 10 };
        // The refusal must be arranged before the binding is tried. It covers this one
        // combination, so the binding tried at the end, with key 40, is accepted.
        display.refuse(38, 0x1800, refusal);
        ShortcutsSettings page(&hotkeys, nullptr, defaults.get(), {}, true);
        // Nothing has been refused yet, so the note is empty although the fake is ready to refuse.
        QCOMPARE(page.recordRefusal(), QString());
        QSignalSpy changed(&page, &ShortcutsSettings::changed);
        hotkeys.updateRecordBinding(HotkeyBinding { 38, 0x1800 });
        // The service keeps the whole error as the display gave it, number included; the page
        // turns its kind into the short note and the longer detail.
        QCOMPARE(hotkeys.recordRefusal(), std::optional(refusal));
        QTEST(page.recordRefusal(), "note");
        QTEST(page.recordRefusalDetail(), "detail");
        // At least one signal is asked for, not an exact count, so the page may announce a single
        // change more than once.
        QVERIFY(changed.count() >= 1);

        // Without this the signals from the refusal would satisfy the count below, even if
        // clearing the note went unannounced.
        changed.clear();
        hotkeys.updateRecordBinding(HotkeyBinding { 40, 0x1800 });
        QCOMPARE(page.recordRefusal(), QString());
        QCOMPARE(page.recordRefusalDetail(), QString());
        QVERIFY(changed.count() >= 1);
    }

    // Where the desktop decides the keys the page says so above them, and follows the
    // desktop taking or giving up its shortcuts.
    void desktopNote()
    {
        using Road = HotkeyService::KeysRoad;
        // The static function maps a road to its text; the page's own function, without an
        // argument, gives the text for the service's current road.
        QCOMPARE(ShortcutsSettings::desktopNote(Road::displayGrabs), QString());
        QVERIFY(ShortcutsSettings::desktopNote(Road::desktopShortcuts).contains(QStringLiteral("desktop holds")));
        QVERIFY(ShortcutsSettings::desktopNote(Road::desktopCommand)
                    .contains(QStringLiteral("quorvik --toggle-recording")));
        auto defaults = UserDefaults::makeTemporary();
        HotkeyService hotkeys(*defaults, std::make_unique<FakeGlobalHotkeys>(),
            std::make_unique<AskHotkeyListener>(std::make_unique<FakeKeyEventTap>()),
            std::make_unique<BareModifierListener>(std::make_unique<FakeKeyEventTap>()));
        ShortcutsSettings page(&hotkeys, nullptr, defaults.get(), {}, true);
        // A new service starts on a road that needs no note, so setting desktopShortcuts below is
        // a real change.
        QCOMPARE(page.desktopNote(), QString());
        QSignalSpy changed(&page, &ShortcutsSettings::changed);
        hotkeys.setKeysRoad(Road::desktopShortcuts);
        QCOMPARE(page.desktopNote(), ShortcutsSettings::desktopNote(Road::desktopShortcuts));
        hotkeys.setKeysRoad(Road::desktopCommand);
        QCOMPARE(page.desktopNote(), ShortcutsSettings::desktopNote(Road::desktopCommand));
        // Exactly one signal for each of the two changes; making and reading the page adds none.
        QCOMPARE(changed.count(), 2);
    }

    // Clear: the rewrite binding goes, its key is removed, the page shows it unbound.
    void clearRewrite()
    {
        auto defaults = UserDefaults::makeTemporary();
        auto hotkeys = hotkeysOver(*defaults);
        hotkeys->updateRewriteBinding(HotkeyBinding { 15, 0x1800 });
        ShortcutsSettings page(hotkeys.get(), nullptr, defaults.get(), {}, true);
        // Both views of the binding are checked before clearing, so that the false results
        // afterwards show something was removed.
        QVERIFY(page.hasRewrite());
        QVERIFY(page.bindings().hasRewrite);
        page.clearRewrite();
        QVERIFY(!page.hasRewrite());
        // The key itself must be gone from the store, not left behind with an empty value.
        QVERIFY(!defaults->contains(SettingsKeys::hotkeyRewrite));
        QVERIFY(!page.bindings().hasRewrite);
    }

    void deviceRows_data()
    {
        QTest::addColumn<QStringList>("devices"); // "id:label:subtitle"
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("rows");
        QTest::newRow("none") << QStringList() << ""
                              << "System default[] | No microphones found last";
        // A saved id that matches no device adds a closing row without an id of its own, even when
        // there are no devices. That row then takes over the "last" mark.
        QTest::newRow("none, a saved id")
            << QStringList() << "gone"
            << "System default[] | No microphones found | Saved microphone unavailable last";
        QTest::newRow("two devices") << QStringList { "a:Desk:Acme", "b:Buds:usb" } << "b"
                                     << "System default[] | Desk[a] | Buds[b] last";
        // The device that is present stays selectable; the missing one is listed after it and not
        // silently replaced by the default.
        QTest::newRow("a missing saved id") << QStringList { "a:Desk:Acme" } << "gone"
                                            << "System default[] | Desk[a] | Saved microphone unavailable last";
    }
    void deviceRows()
    {
        QFETCH(QStringList, devices);
        QFETCH(QString, selected);
        QFETCH(QString, rows);
        QList<MicrophoneSettings::DeviceEntry> entries;
        for (const QString& d : devices) {
            // Entries are cut at every colon into id, label and subtitle, so none of the three may
            // contain one, and all three must be given.
            const QStringList p = d.split(QLatin1Char(':'));
            entries.append({ p[0], p[1], p[2] });
        }
        // The subtitles don't appear in this text; they are checked in deviceSubtitles.
        QCOMPARE(rowsText(MicrophoneSettings::rows(entries, std::nullopt, selected)), rows);
    }

    void deviceSubtitles()
    {
        AudioInputDeviceInfo device;
        device.uniqueID = QStringLiteral("alsa_input.usb");
        device.name = QStringLiteral("USB Mic");
        device.typeIdentifier = QStringLiteral("webcam");
        // With no manufacturer known, the device type serves as the subtitle. Once a manufacturer
        // is set below, it takes precedence over the type.
        QCOMPARE(MicrophoneSettings::entry(device).subtitle, QStringLiteral("webcam"));
        device.manufacturer = QStringLiteral("Acme");
        QCOMPARE(MicrophoneSettings::entry(device).subtitle, QStringLiteral("Acme"));
        QCOMPARE(MicrophoneSettings::systemDefaultSubtitle(QStringLiteral("Desk Mic")),
            QStringLiteral("Follows the system sound settings — currently Desk Mic."));
        // Without a device name the sentence is worded differently, rather than leaving a gap
        // after "currently".
        QCOMPARE(MicrophoneSettings::systemDefaultSubtitle(std::nullopt),
            QStringLiteral("Follows the input device chosen in the system sound settings."));
    }

    void fillerWords()
    {
        auto defaults = UserDefaults::makeTemporary();
        FillerWordsSettingsSection block(*defaults);
        QVERIFY(!block.isEnabled());
        // With nothing stored the block offers its 19 built-in words.
        QCOMPARE(block.words().size(), 19);
        // The word is trimmed and lowercased when added, giving "basically".
        block.setNewWord(QStringLiteral("  Basically "));
        QVERIFY(!block.addDisabled());
        block.addWord();
        // Twenty entries: the 19 built-in words and the new one, in alphabetical order. Adding
        // sorts the whole list, whereas the built-in list starts with "um".
        const QStringList sorted { "ah", "ahh", "basically", "eh", "ehh", "er", "erm", "err", "hm", "hmm", "like", "mm",
            "mmm", "ugh", "uh", "uhh", "um", "umm", "urm", "you know" };
        QCOMPARE(block.words(), sorted);
        QCOMPARE(block.newWord(), QString());
        block.reload();
        QCOMPARE(block.words(), sorted); // the same list was stored

        // Lowercased, this equals an entry already there. The list stays as it was, but the input
        // is still cleared, as after a successful add.
        block.setNewWord(QStringLiteral("You Know"));
        block.addWord();
        QCOMPARE(block.words(), sorted);
        QCOMPARE(block.newWord(), QString());
        // Blank input counts as nothing to add once trimmed.
        block.setNewWord(QStringLiteral("   "));
        QVERIFY(block.addDisabled());

        // Loops over the test's own list, so removing words from the block doesn't disturb the
        // iteration.
        for (const QString& word : sorted)
            block.removeWord(word);
        // An emptied list is not kept: the built-in words return in their own order and the stored
        // key is removed, as if nothing had ever been saved.
        QCOMPARE(block.words().size(), 19);
        QCOMPARE(block.words().first(), QStringLiteral("um"));
        QVERIFY(!defaults->contains(SettingsKeys::fillerWordsList));
    }

    void lineBreaker_data()
    {
        QTest::addColumn<int>("chips");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("secondX");
        // Two chips and the gap need 47 + 6 + 47 = 100 points. In 99 the second wraps to x 0 and
        // the height is 20 + 6 + 20 = 46. The decimal point keeps each sum a qreal, which the
        // column's type requires.
        QTest::newRow("two 47-point chips in 99") << 2 << 99.0 << 20 + 6 + 20.0 << 0.0;
        // An exact fit stays on one line, with the second chip at 47 + 6 = 53.
        QTest::newRow("two 47-point chips in 100") << 2 << 100.0 << 20.0 << 53.0;
        // A width of 50 holds one chip per line: five lines and four gaps make 124.
        QTest::newRow("five lines") << 5 << 50.0 << 5 * 20 + 4 * 6.0 << 0.0;
        // No chips take no height, not even that of one line. The -1 says there is no second chip
        // to look at.
        QTest::newRow("none") << 0 << 100.0 << 0.0 << -1.0;
        QTest::newRow("unlimited") << 5 << FillerWordFlowLayout::unlimited << 20.0 << 53.0;
    }
    void lineBreaker()
    {
        QFETCH(int, chips);
        QFETCH(qreal, width);
        QFETCH(qreal, height);
        QFETCH(qreal, secondX);
        const QList<QSizeF> sizes(chips, QSizeF(47, 20));
        // Both 6s are spacings, between chips and between lines. Measuring and placing get the
        // same values, so their results can be compared.
        QCOMPARE(FillerWordFlowLayout::measure(sizes, width, 6, 6), height);
        const QList<QPointF> placed = FillerWordFlowLayout::place(sizes, width, 6, 6);
        // Starting from 0 gives the right answer for an empty list too; otherwise this finds the
        // lowest bottom edge, a chip being 20 high.
        qreal bottom = 0;
        for (const QPointF& p : placed)
            bottom = std::max(bottom, p.y() + 20);
        QCOMPARE(bottom, height); // placed as measured
        // Read only when the row expects a second chip, as at(1) must not be called on an empty
        // list.
        if (secondX >= 0)
            QCOMPARE(placed.at(1).x(), secondX);
    }

    // The stored step counts from 0 and the text from 1, so 3 reads "step 4 of 6". Values outside
    // 0 to 5 are brought into that range first: -2 reads as step 1 and 9 as step 6.
    void setupDetail_data()
    {
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QString>("detail");
        // When setup wasn't skipped, the step is ignored and the general description is shown.
        QTest::newRow("not skipped") << false << qint64(3) << "six-step walkthrough";
        QTest::newRow("-2") << true << qint64(-2) << "resume at step 1 of 6";
        QTest::newRow("0") << true << qint64(0) << "resume at step 1 of 6";
        QTest::newRow("3") << true << qint64(3) << "resume at step 4 of 6";
        QTest::newRow("5") << true << qint64(5) << "resume at step 6 of 6";
        QTest::newRow("9") << true << qint64(9) << "resume at step 6 of 6";
    }
    void setupDetail()
    {
        QFETCH(bool, skipped);
        QFETCH(qint64, step);
        QFETCH(QString, detail);
        QCOMPARE(OnboardingSettings::setupDetail(skipped, step), detail);
    }

    void aboutStrings()
    {
        AboutSettings about(nullptr, nullptr, QStringLiteral("1.4.0"), QString(), true);
        QCOMPARE(about.version(), QStringLiteral("1.4.0"));
        // An empty build number is shown as a dash, so the row doesn't look blank.
        QCOMPARE(about.buildNumber(), QStringLiteral("—"));
        QCOMPARE(AboutSettings::channel(), QStringLiteral("beta"));
        QCOMPARE(AboutSettings::credit(), QStringLiteral("Made by Quorvik"));
        QVERIFY(!about.canCheckForUpdates());
        // The version gets the same dash, independently of the build number, which is given here.
        QCOMPARE(
            AboutSettings(nullptr, nullptr, QString(), QStringLiteral("812"), false).version(), QStringLiteral("—"));
    }
};

QUORVIK_TEST_MAIN(tst_SettingsPageRules)

} // namespace SettingsPageRulesTests

#include "tst_SettingsPageRules.moc"
