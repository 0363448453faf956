// The Shortcuts, Microphone, General, Onboarding and About pages on the real main window:
// the real hotkey service with its X grabs, the real indicator panel, the session's audio
// server with pipe sources, the login item in a folder of the test's own, the update feed
// on the test backend, XTest input on an X server of the test's own with openbox, and the
// accessibility tree read over AT-SPI. With QUORVIK_SCREENSHOT_DIR set, each page is kept
// as a full page in both themes (the popover's tabs are kept by the modal host's test).
#include "Linux/Desktop/FeedUpdater.h"
#include "Linux/X11/X11IndicatorPanel.h"
#include "Shell/MicPermission.h"
#include "Shell/PermissionsService.h"
#include "Shell/UpdateService.h"
#include "Views/Modals/RebindWindow.h"
#include "Views/Screens/Settings/MicrophoneSettings.h"
#include "Views/Screens/Settings/ShortcutsSettings.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeWorkspace.h"
#include "support/FocusedXWindow.h"
#include "support/LogCapture.h"
#include "support/ManualContinuousTimer.h"
#include "support/RunProgram.h"
#include "support/TestEntry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

namespace SettingsPagesTests {

using namespace quorvik;
using namespace quorvik::test;
using Route = NavigationModel::Route;

namespace {

constexpr std::uint32_t ctrlAlt = HotkeyBinding::controlMask | HotkeyBinding::optionMask;
const QString usagePath = QStringLiteral("/functions/v1/usage");

// The window over the real hotkeys (rewrite on Ctrl+Alt+R, Ask moved to Ctrl+Alt+A),
// the real indicator panel, a microphone permission the test answers, and an updater
// over `feed` (none: it can never check).
struct Pages : RebindWindow {
    X11IndicatorPanel* panel = nullptr;
    std::unique_ptr<IndicatorController> indicator;
    std::shared_ptr<FakeMicrophoneAccess> access = std::make_shared<FakeMicrophoneAccess>();
    std::unique_ptr<MicPermission> micPermission;
    FakeWorkspace workspace;
    std::unique_ptr<PermissionsService> permissions;
    std::unique_ptr<FeedUpdater> updater;
    std::unique_ptr<UpdateService> updates;

    explicit Pages(bool dark = false, std::unique_ptr<AudioInput> source = nullptr, const QString& feed = {})
        : RebindWindow(dark, std::move(source))
    {
        hotkeys->updateRewriteBinding(HotkeyBinding { 15, ctrlAlt }); // R
        hotkeys->onRewriteSelection = [this] { fired << QStringLiteral("rewrite"); };
        auto owned = std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize);
        panel = owned.get();
        indicator = std::make_unique<IndicatorController>(*f.defaults, std::move(owned));
        micPermission = std::make_unique<MicPermission>(access);
        permissions = std::make_unique<PermissionsService>(
            PermissionsService::Providers { {}, [] { return PermissionStatus::denied; }, {} }, *micPermission,
            workspace, std::make_unique<ManualContinuousTimer>());
        permissions->refreshNow();
        updater = std::make_unique<FeedUpdater>(
            feed.isEmpty() ? QUrl() : f.auth.backend.url(feed), QVersionNumber(0, 9, 1), workspace);
        updates = std::make_unique<UpdateService>(*updater);
        f.addServices = [this, base = f.addServices](Services& s) {
            base(s);
            s.indicator = indicator.get();
            s.permissions = permissions.get();
            s.micPermission = micPermission.get();
            s.audioInput = audio.get();
            s.updates = updates.get();
        };
    }

    // The window goes first: its pages and walkthrough use the services below.
    ~Pages()
    {
        QuorvikAppDelegate::setHost(nullptr);
        f.host.reset();
    }

    // The full page of the route, once its model is there.
    QQuickItem* showPage(Route route, const QString& page) { return f.showRoute(route, page) ? f.item(page) : nullptr; }
    template <typename Model> Model* model(const QString& page) const { return f.screenModel<Model>(page); }
    // Scrolls the page so the item shows, and gives its centre once the page has stopped
    // moving it: a block just shown lays the column out at the next polish, and what it
    // holds may size itself a frame later still, so a position read after one frame can
    // be below the page's end. A null point when it never settled in view.
    QPoint reveal(QQuickItem* item)
    {
        if (!item)
            return {};
        QQuickItem* scroller = item->parentItem();
        while (scroller && scroller->objectName() != QLatin1String("settings.scroller"))
            scroller = scroller->parentItem();
        QRectF last;
        const bool settled = QTest::qWaitFor([&] {
            nextFrame();
            if (scroller) {
                auto* content = scroller->property("contentItem").value<QQuickItem*>();
                const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
                const qreal most = std::max(0.0, scroller->property("contentHeight").toReal() - scroller->height());
                scroller->setProperty("contentY", std::clamp(y - 40, 0.0, most));
                nextFrame();
            }
            const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            const bool still = now == last;
            last = now;
            const QRectF shown = scroller
                ? scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()))
                : QRectF(QPointF(0, 0), QSizeF(w->size()));
            return still && shown.contains(now);
        });
        if (!settled)
            return {};
        return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void nextFrame() { nextFrameDrawn(w); }
    bool press(QQuickItem* item)
    {
        const QPoint at = reveal(item);
        return !at.isNull() && clickIn(input, w, at);
    }
    bool press(const QString& name) { return press(f.item(name)); }
    // A segment of one of the page's pickers.
    QQuickItem* segment(const QString& picker, int index) const
    {
        QQuickItem* p = f.item(picker);
        return p ? findItem(p, QStringLiteral("segment.") + QString::number(index)) : nullptr;
    }
    QQuickItem* rowSwitch(const QString& row) const
    {
        QQuickItem* r = f.item(row);
        return r ? findItem(r, QStringLiteral("row.switch")) : nullptr;
    }
    bool shownNow(const QString& name) const
    {
        QQuickItem* i = f.item(name);
        return i && i->isVisible();
    }
    int usageRequests() const { return int(f.auth.backend.requests("GET", usagePath).size()); }
};

xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t keysym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

QStringList rowLabels(const QList<MicrophoneDeviceRow>& rows)
{
    QStringList out;
    for (const MicrophoneDeviceRow& r : rows)
        out << r.label;
    return out;
}

} // namespace

class tst_SettingsPages : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QuorvikAppDelegate::setHost(nullptr); }

    // Reset brings Ask back to Right Ctrl + Space; Clear unbinds the rewrite hotkey, so
    // its chord reaches the focused window instead of the grab.
    void shortcutsResetAndClear_data() { themes(); }
    void shortcutsResetAndClear()
    {
        QFETCH(bool, dark);
        Pages t(dark);
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::shortcuts, QStringLiteral("settings.shortcuts")));
        QVERIFY(t.shownNow(QStringLiteral("settings.shortcuts.ask.reset")));
        QVERIFY(!t.shownNow(QStringLiteral("settings.shortcuts.cancel.reset")));
        QVERIFY(t.shownNow(QStringLiteral("settings.shortcuts.rewrite.clear")));
        QQuickItem* rewriteKeys = t.f.item(QStringLiteral("settings.shortcuts.rewrite.keys"));
        QCOMPARE(rewriteKeys->property("keyCode").toInt(), 15);
        QCOMPARE(rewriteKeys->property("modifiers").toUInt(), ctrlAlt);
        QCOMPARE(t.text(QStringLiteral("settings.shortcuts.modeDescription")),
            QStringLiteral("Press the hotkey once to start, again to stop and transcribe."));
        t.keep(QStringLiteral("settings-shortcuts"), dark);

        QVERIFY(t.press(QStringLiteral("settings.shortcuts.ask.reset")));
        QTRY_COMPARE(t.hotkeys->askBinding(), HotkeyService::defaultAskBinding);
        QTRY_VERIFY(!t.shownNow(QStringLiteral("settings.shortcuts.ask.reset")));

        QVERIFY(t.press(QStringLiteral("settings.shortcuts.rewrite.clear")));
        QTRY_VERIFY(!t.hotkeys->rewriteBinding());
        QVERIFY(!t.f.defaults->contains(SettingsKeys::hotkeyRewrite));
        QTRY_VERIFY(t.shownNow(QStringLiteral("settings.shortcuts.rewrite.unbound")));
        QCOMPARE(t.f.item(QStringLiteral("settings.shortcuts.rewrite.change"))->property("title").toString(),
            QStringLiteral("Set"));
        QVERIFY(!t.shownNow(QStringLiteral("settings.shortcuts.rewrite.clear")));
        t.keep(QStringLiteral("settings-shortcuts-unbound"), dark);

        FocusedXWindow other(qgetenv("DISPLAY"));
        QVERIFY(other.focus());
        t.input.keys({ XK_Control_L, XK_Alt_L, XK_r });
        const QString r = QString::number(keycodeOf(other.connection(), XK_r));
        QTRY_VERIFY(other.received().contains(r + QLatin1Char('+')));
        QVERIFY(!t.fired.contains(QStringLiteral("rewrite")));
    }

    // Another program holds the record chord (Ctrl+Alt+J): the page says so beside the
    // binding, as the tray does, for the eye and over AT-SPI; a binding the display
    // takes clears it.
    void shortcutsShowARefusedRecordBinding_data() { themes(); }
    void shortcutsShowARefusedRecordBinding()
    {
        QFETCH(bool, dark);
        Pages t(dark);
        const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> holder(
            xcb_connect(nullptr, nullptr), &xcb_disconnect);
        xcb_connection_t* other = holder.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        QVERIFY(!xcb_request_check(other,
            xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, keycodeOf(other, XK_j),
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::shortcuts, QStringLiteral("settings.shortcuts")));
        QVERIFY(!t.shownNow(QStringLiteral("settings.shortcuts.record.refusal")));

        t.hotkeys->updateRecordBinding(HotkeyBinding { 38, ctrlAlt }); // J
        QVERIFY(t.hotkeys->recordRefusal());
        QTRY_VERIFY(t.shownNow(QStringLiteral("settings.shortcuts.record.refusal")));
        QCOMPARE(
            t.text(QStringLiteral("settings.shortcuts.record.refusal")), QStringLiteral("In use by another program"));
        t.keep(QStringLiteral("settings-shortcuts-refused"), dark);
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
            { QStringLiteral("label\tIn use by another program\tAnother program already uses this shortcut") });
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        t.hotkeys->updateRecordBinding(HotkeyBinding { 40, ctrlAlt }); // K
        QVERIFY(!t.hotkeys->recordRefusal());
        QTRY_VERIFY(!t.shownNow(QStringLiteral("settings.shortcuts.record.refusal")));
    }

    // On a Wayland session the page says who holds the keys above them: the desktop's
    // own shortcuts, or the command to bind where it has none; readable over AT-SPI.
    void shortcutsOnAWaylandSession_data() { themes(); }
    void shortcutsOnAWaylandSession()
    {
        QFETCH(bool, dark);
        Pages t(dark);
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::shortcuts, QStringLiteral("settings.shortcuts")));
        QVERIFY(!t.shownNow(QStringLiteral("settings.shortcuts.desktopNote")));

        t.hotkeys->setKeysRoad(HotkeyService::KeysRoad::desktopCommand);
        QTRY_VERIFY(t.shownNow(QStringLiteral("settings.shortcuts.desktopNote")));
        QVERIFY(t.text(QStringLiteral("settings.shortcuts.desktopNote"))
                    .contains(QStringLiteral("quorvik --toggle-recording")));
        t.keep(QStringLiteral("settings-shortcuts-wayland-command"), dark);
        const QString missing = missingFromOwnAtSpiTree(QStringLiteral(QUORVIK_ATSPI_TREE),
            { QStringLiteral("label\t") + ShortcutsSettings::desktopNote(HotkeyService::KeysRoad::desktopCommand) });
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        t.hotkeys->setKeysRoad(HotkeyService::KeysRoad::desktopShortcuts);
        QTRY_COMPARE(t.text(QStringLiteral("settings.shortcuts.desktopNote")),
            ShortcutsSettings::desktopNote(HotkeyService::KeysRoad::desktopShortcuts));
        t.keep(QStringLiteral("settings-shortcuts-wayland-desktop"), dark);
    }

    // Top moves the real indicator panel to the top of the screen at once.
    void indicatorTop()
    {
        Pages t;
        QVERIFY(t.open());
        QTRY_VERIFY(t.panel->window().isVisible());
        QTRY_VERIFY(t.panel->window().y() > 450);
        QVERIFY(t.showPage(Route::shortcuts, QStringLiteral("settings.shortcuts")));
        QVERIFY(t.press(t.segment(QStringLiteral("settings.shortcuts.position"), 0)));
        QTRY_COMPARE(t.f.defaults->stringValue(SettingsKeys::indicatorPosition), QStringLiteral("topMiddle"));
        QTRY_VERIFY(t.panel->window().y() < 100);
        QCOMPARE(t.segment(QStringLiteral("settings.shortcuts.position"), 0)->property("selected").toBool(), true);
    }

    // The session's sources in the server's order, a pipe source with a maker after the
    // null source; the saved one unloaded adds the unavailable row last, and Use system
    // default empties the choice.
    void microphoneDevices_data() { themes(); }
    void microphoneDevices()
    {
        QFETCH(bool, dark);
        PipeSources sources;
        sources.load(QStringLiteral("quorvik_desk"), QStringLiteral("s16le"), 16000, 1,
            QStringLiteral("device.vendor.name=Acme"));
        sources.load(QStringLiteral("quorvik_spare"), QStringLiteral("s16le"), 16000, 1);
        Pages t(dark, std::make_unique<PulseAudioInput>());
        t.f.defaults->setValue(SettingsKeys::micDeviceID, QStringLiteral("quorvik_spare"));
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::microphone, QStringLiteral("settings.microphone")));
        auto* model = t.model<MicrophoneSettings>(QStringLiteral("settings.microphone"));
        QVERIFY(model);
        auto ids = [&] {
            QStringList out;
            for (const MicrophoneDeviceRow& r : model->rows())
                out << r.id;
            return out;
        };
        QTRY_VERIFY(ids().contains(QStringLiteral("quorvik_spare")));
        const QStringList listed = ids();
        QVERIFY(listed.indexOf(QStringLiteral("quorvik_test_source")) > 0);
        QVERIFY(listed.indexOf(QStringLiteral("quorvik_desk")) > listed.indexOf(QStringLiteral("quorvik_test_source")));
        const MicrophoneDeviceRow desk = model->rows().at(listed.indexOf(QStringLiteral("quorvik_desk")));
        QCOMPARE(desk.subtitle, QStringLiteral("Acme"));
        const MicrophoneDeviceRow spare = model->rows().at(listed.indexOf(QStringLiteral("quorvik_spare")));
        QVERIFY(spare.selected);
        QVERIFY(!rowLabels(model->rows()).contains(QStringLiteral("Saved microphone unavailable")));
        t.keep(QStringLiteral("settings-microphone"), dark);

        // Unplugged while the page shows, the list stays; shown again, it follows.
        sources.unloadLast();
        QTRY_VERIFY(!qtSees(QStringLiteral("quorvik_spare")));
        QVERIFY(ids().contains(QStringLiteral("quorvik_spare")));
        t.root().nav()->select(Route::home);
        QTRY_VERIFY(!t.f.item(QStringLiteral("settings.microphone")));
        QVERIFY(t.showPage(Route::microphone, QStringLiteral("settings.microphone")));
        model = t.model<MicrophoneSettings>(QStringLiteral("settings.microphone"));
        QTRY_COMPARE(
            rowLabels(model->rows()).value(model->rows().size() - 1), QStringLiteral("Saved microphone unavailable"));
        QVERIFY(!ids().contains(QStringLiteral("quorvik_spare")));
        QVERIFY(model->rows().last().isLast);
        t.keep(QStringLiteral("settings-microphone-unavailable"), dark);

        QVERIFY(t.press(QStringLiteral("settings.microphone.useSystemDefault")));
        QTRY_COMPARE(t.f.defaults->stringValue(SettingsKeys::micDeviceID).value_or(QString()), QString());
        QTRY_VERIFY(!rowLabels(model->rows()).contains(QStringLiteral("Saved microphone unavailable")));
        QVERIFY(model->rows().first().selected);
    }

    // The login item in the fixture's folder: created valid and removed again; where the
    // folder cannot be made the switch comes back off and the failure is logged.
    void launchAtLogin_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("writable") << false;
        QTest::newRow("a file where the folder goes") << true;
    }
    void launchAtLogin()
    {
        QFETCH(bool, blocked);
        Pages t;
        const QString folder = t.f.autostartDir.filePath(QStringLiteral("autostart"));
        if (blocked) {
            // The tests run as root, whom a read-only folder does not stop.
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::general, QStringLiteral("settings.general")));
        QQuickItem* toggle = t.rowSwitch(QStringLiteral("settings.general.launchAtLogin"));
        QVERIFY(toggle);
        QVERIFY(!toggle->property("checked").toBool());
        const LogCapture log(QStringLiteral("launch-at-login"));
        QVERIFY(t.press(toggle));
        if (blocked) {
            QTRY_VERIFY(!log.matching(QStringLiteral("Toggle failed: ")).isEmpty());
            QVERIFY(!t.f.launchAtLogin->isEnabled());
            QVERIFY(!toggle->property("checked").toBool());
            return;
        }
        QTRY_VERIFY(toggle->property("checked").toBool());
        QVERIFY(QFile::exists(t.f.loginItem->filePath()));
        QCOMPARE(runProgram(QStringLiteral("desktop-file-validate"), { t.f.loginItem->filePath() }), QString());
        QVERIFY(t.press(toggle));
        QTRY_VERIFY(!toggle->property("checked").toBool());
        QVERIFY(!QFile::exists(t.f.loginItem->filePath()));
        QVERIFY(log.matching(QStringLiteral("Toggle failed")).isEmpty());
    }

    // The General page in both themes, then the filler words switched on: their chips
    // and the add field.
    void generalPage_data() { themes(); }
    void generalPage()
    {
        QFETCH(bool, dark);
        Pages t(dark);
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::general, QStringLiteral("settings.general")));
        QCOMPARE(t.rowSwitch(QStringLiteral("settings.general.sounds"))->property("checked").toBool(), true);
        QCOMPARE(t.rowSwitch(QStringLiteral("settings.general.copyToClipboard"))->property("checked").toBool(), false);
        t.keep(QStringLiteral("settings-general"), dark);
        QVERIFY(t.press(QStringLiteral("settings.fillerWords.switch")));
        QTRY_VERIFY(t.shownNow(QStringLiteral("settings.fillerWords.chip.you know")));
        QVERIFY(t.f.defaults->boolValue(SettingsKeys::fillerWordsEnabled, false));
        QVERIFY(t.press(QStringLiteral("settings.fillerWords.field")));
        for (const xcb_keysym_t k : { XK_s, XK_o })
            t.input.keys({ k });
        QTRY_COMPARE(t.text(QStringLiteral("settings.fillerWords.field")), QStringLiteral("so"));
        t.input.keys({ XK_Return });
        QTRY_VERIFY(t.shownNow(QStringLiteral("settings.fillerWords.chip.so")));
        QCOMPARE(t.text(QStringLiteral("settings.fillerWords.field")), QString());
        t.reveal(t.f.item(QStringLiteral("settings.fillerWords.chips")));
        t.keep(QStringLiteral("settings-general-filler-words"), dark);
    }

    // Never asked: Request asks once, and the answer shows at once. Open onboarding
    // shows the walkthrough.
    void onboardingPage_data() { themes(); }
    void onboardingPage()
    {
        QFETCH(bool, dark);
        Pages t(dark);
        QVERIFY(t.open());
        QVERIFY(t.showPage(Route::onboarding, QStringLiteral("settings.onboarding.screen")));
        QCOMPARE(t.text(QStringLiteral("settings.onboarding.detail")), QStringLiteral("six-step walkthrough"));
        QCOMPARE(t.f.item(QStringLiteral("settings.onboarding.microphone.status"))->property("text").toString(),
            QStringLiteral("not requested"));
        QCOMPARE(t.f.item(QStringLiteral("settings.onboarding.microphone.action"))->property("title").toString(),
            QStringLiteral("Request"));
        QCOMPARE(t.f.item(QStringLiteral("settings.onboarding.accessibility.status"))->property("text").toString(),
            QStringLiteral("needs access"));
        t.keep(QStringLiteral("settings-onboarding"), dark);
        QVERIFY(t.press(QStringLiteral("settings.onboarding.microphone.action")));
        QTRY_COMPARE(t.access->requests, 1);
        t.access->answer(true);
        QTRY_COMPARE(t.f.item(QStringLiteral("settings.onboarding.microphone.status"))->property("text").toString(),
            QStringLiteral("granted"));
        QCOMPARE(t.f.item(QStringLiteral("settings.onboarding.microphone.action"))->property("title").toString(),
            QStringLiteral("Open Settings"));
        QVERIFY(t.press(QStringLiteral("settings.onboarding.open")));
        QTRY_VERIFY(t.root().onboarding()->isShown());
    }

    // Each showing refreshes the usage once; the button follows the updater.
    void aboutPage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("feed");
        QTest::newRow("light, a feed") << false << QStringLiteral("/feed.json");
        QTest::newRow("dark, a feed") << true << QStringLiteral("/feed.json");
        QTest::newRow("no feed") << false << QString();
    }
    void aboutPage()
    {
        QFETCH(bool, dark);
        QFETCH(QString, feed);
        Pages t(dark, nullptr, feed);
        QVERIFY(t.open());
        // Home, where the window opens, refreshes the usage too: its request is in
        // before the count starts, on a screen that refreshes nothing.
        QTRY_VERIFY(t.usageRequests() > 0 && !t.f.usage->isLoading());
        QVERIFY(t.showPage(Route::ask, QStringLiteral("screen.ask")));
        const int before = t.usageRequests();
        QVERIFY(t.showPage(Route::about, QStringLiteral("settings.about")));
        QTRY_COMPARE(t.usageRequests(), before + 1);
        QCOMPARE(t.text(QStringLiteral("settings.about.build.value")), QStringLiteral("812"));
        QCOMPARE(t.text(QStringLiteral("settings.about.version.value")), QStringLiteral("0.9.1"));
        if (feed.isEmpty()) {
            QVERIFY(!t.shownNow(QStringLiteral("settings.about.checkForUpdates")));
        } else {
            QTRY_VERIFY(t.shownNow(QStringLiteral("settings.about.checkForUpdates")));
            t.keep(QStringLiteral("settings-about"), dark);
        }
        t.root().nav()->select(Route::ask);
        QTRY_VERIFY(!t.f.item(QStringLiteral("settings.about")));
        QVERIFY(t.showPage(Route::about, QStringLiteral("settings.about")));
        QTRY_COMPARE(t.usageRequests(), before + 2);
    }

    // What assistive technology reads of each page: its rows, and which switches are on.
    void readOverAtSpi()
    {
        Pages t;
        QVERIFY(t.open());
        const QString reader = QStringLiteral(QUORVIK_ATSPI_TREE);
        struct Case {
            Route route;
            QString page;
            QStringList names;
        };
        const QList<Case> cases {
            { Route::shortcuts, QStringLiteral("settings.shortcuts"),
                { "Bindings", "Record", "Rewrite selection", "Ask anything", "Cancel recording", "Change", "Clear",
                    "Reset", "Press to toggle", "Position", "Top", "Spectrum", "Always visible" } },
            { Route::microphone, QStringLiteral("settings.microphone"),
                { "Input device", "System default", "Selected", "Test microphone", "Open test" } },
            { Route::general, QStringLiteral("settings.general"),
                { "Theme", "Light", "Launch at login", "Sound feedback", "Copy to Clipboard",
                    "Keep recordings for playback", "Learn words from your edits", "Remove Filler Words" } },
            { Route::onboarding, QStringLiteral("settings.onboarding.screen"),
                { "Learn the Quorvik workflow", "Open onboarding", "six-step walkthrough", "Microphone",
                    "not requested", "Request", "Accessibility", "needs access", "Open Settings" } },
            { Route::about, QStringLiteral("settings.about"),
                { "Quorvik", "version", "0.9.1", "build", "812", "channel", "beta", "Made by Quorvik" } },
        };
        const auto readAll = [&](const QStringList& wanted, const QStringList& already) {
            return ownAtSpiTree(reader, [&](const QStringList& lines) {
                return std::all_of(wanted.begin(), wanted.end(),
                    [&](const QString& n) { return names(lines, n) || names(already, n); });
            });
        };
        for (const Case& c : cases) {
            QQuickItem* page = t.showPage(c.route, c.page);
            QVERIFY(page);
            // What is scrolled out of the page's view is out of the tree: a page taller
            // than its view is read at its top, then again scrolled to its end.
            QQuickItem* scroller = findItem(page, QStringLiteral("settings.scroller"));
            const qreal end = scroller ? scroller->property("contentHeight").toReal() - scroller->height() : 0;
            QStringList tree = readAll(end > 0 ? QStringList { c.names.first() } : c.names, {});
            if (end > 0) {
                scroller->setProperty("contentY", end);
                tree += readAll(c.names, tree);
            }
            for (const QString& n : c.names)
                QVERIFY2(names(tree, n), qPrintable(c.page + QStringLiteral(": ") + n));
        }
        // The General page's switches as they stand: sounds, recordings and learning on.
        QVERIFY(t.showPage(Route::general, QStringLiteral("settings.general")));
        const QStringList on { "check box\tSound feedback", "check box\tKeep recordings for playback",
            "check box\tLearn words from your edits" };
        const QStringList checked = ownAtSpiTree(reader,
            [&](const QStringList& lines) {
                return std::all_of(on.begin(), on.end(), [&](const QString& l) { return lines.contains(l); });
            },
            { QStringLiteral("checked") });
        for (const QString& l : on)
            QVERIFY2(checked.contains(l), qPrintable(l));
        QVERIFY(!checked.contains(QStringLiteral("check box\tCopy to Clipboard")));
        QVERIFY(!checked.contains(QStringLiteral("check box\tLaunch at login")));
        QVERIFY(checked.contains(QStringLiteral("radio button\tLight")));
    }
};

QUORVIK_TEST_CUSTOM_MAIN(tst_SettingsPages, runOnOwnDesktop<tst_SettingsPages>)

} // namespace SettingsPagesTests

#include "tst_SettingsPages.moc"
