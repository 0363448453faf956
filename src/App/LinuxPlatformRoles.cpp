#include "App/LinuxPlatformRoles.h"

#include "BuildSettings.h"
#include "Config/AppConstants.h"
#include "Linux/AtSpi/AtSpiAccessibilityReader.h"
#include "Linux/AtSpi/AtSpiStatus.h"
#include "Linux/Audio/AudioServerMicrophoneAccess.h"
#include "Linux/Audio/PulseAudioInput.h"
#include "Linux/Audio/QtAudioPlayer.h"
#include "Linux/Audio/QtSoundPlayer.h"
#include "Linux/Desktop/DesktopWorkspace.h"
#include "Linux/Desktop/FeedUpdater.h"
#include "Linux/Desktop/KeychainStore.h"
#include "Linux/Desktop/LinuxSession.h"
#include "Linux/Desktop/SystemSpellChecker.h"
#include "Linux/Desktop/XdgAutostartLoginItem.h"
#include "Linux/Portal/DesktopPortalProbe.h"
#include "Linux/Portal/PortalGlobalShortcuts.h"
#include "Linux/Portal/PortalRemoteDesktopKeystrokes.h"
#include "Linux/Speech/PocketSphinxModelInventory.h"
#include "Linux/Speech/PocketSphinxRecognizer.h"
#include "Linux/Speech/SherpaOnnxRuntime.h"
#include "Linux/Wayland/ClipboardOnlyKeystrokes.h"
#include "Linux/Wayland/WaylandConnection.h"
#include "Linux/Wayland/WaylandDataControlPasteboard.h"
#include "Linux/Wayland/WaylandVirtualKeystrokeSender.h"
#include "Linux/X11/X11AccessibilityStatus.h"
#include "Linux/X11/X11GlobalHotkeys.h"
#include "Linux/X11/X11IndicatorPanel.h"
#include "Linux/X11/X11KeyEventTap.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Linux/X11/X11Pasteboard.h"
#include "Logging/Logger.h"
#include "Stores/TranscoderRecordingEncoding.h"

#include <QVersionNumber>

#include <algorithm>

namespace quorvik {

namespace {

const Logger& sessionLog()
{
    static const Logger logger(LogCategory::wayland);
    return logger;
}

// What a Wayland session offers, logged once: the compositor's globals and the portal's
// interfaces.
DesktopPortalProbe::Offered probeWaylandSession()
{
    const WaylandConnection probe;
    sessionLog().info("Wayland session; the compositor offers: %1",
        probe.isConnected() ? probe.describeGlobals() : QStringLiteral("nothing (no connection)"));
    const DesktopPortalProbe::Offered portal = DesktopPortalProbe::interfaces();
    sessionLog().info("The desktop portal offers: %1", DesktopPortalProbe::describe(portal));
    return portal;
}

// The frontmost application of a Wayland session, from the accessibility bus: the
// application whose window says it is active.
DesktopWorkspace::FrontmostReader accessibleFrontmost()
{
    auto reader = std::make_shared<AtSpiAccessibilityReader>();
    return [reader]() -> std::optional<Workspace::FrontmostApplication> {
        const auto active = reader->activeApplication();
        if (!active)
            return std::nullopt;
        Workspace::FrontmostApplication front;
        front.id = active->name;
        front.name = active->name;
        front.processID = active->processID;
        return front;
    };
}

// On a Wayland session the clipboard and the paste keystroke take the compositor's
// roads, since X11's reach only XWayland programs there: the data-control clipboard,
// else X11's through XWayland (the text is left there for the user); the virtual
// keyboard, else the remote-desktop portal's (typing the text where there is no
// data-control), else no keystroke (clipboard only). The frontmost application comes from
// the accessibility bus. The hotkeys are the desktop's own shortcuts where the portal
// offers them, else X11's through XWayland.
void addWaylandRoles(PlatformRoles& roles)
{
    const DesktopPortalProbe::Offered portal = probeWaylandSession();
    const auto offers = [&portal](const char* name) {
        return std::any_of(
            portal.cbegin(), portal.cend(), [name](const auto& offered) { return offered.first == name; });
    };
    const bool portalShortcuts = offers("GlobalShortcuts");
    if (portalShortcuts) {
        auto shortcuts = std::make_unique<PortalGlobalShortcuts>(std::make_unique<X11GlobalHotkeys>());
        PortalGlobalShortcuts* portalKeys = shortcuts.get();
        // The container owns the shortcuts (through the hotkey service) and asks only
        // while it lives.
        roles.hotkeysRoad = [portalKeys] {
            return portalKeys->status() == PortalGlobalShortcuts::Status::fellBack
                ? HotkeyService::KeysRoad::desktopCommand
                : HotkeyService::KeysRoad::desktopShortcuts;
        };
        roles.watchHotkeysRoad = [portalKeys](std::function<void()> changed) {
            QObject::connect(portalKeys, &PortalGlobalShortcuts::statusChanged, portalKeys, std::move(changed));
        };
        roles.globalHotkeys = std::move(shortcuts);
    } else {
        roles.hotkeysRoad = [] { return HotkeyService::KeysRoad::desktopCommand; };
    }
    auto pasteboard = std::make_unique<WaylandDataControlPasteboard>();
    const bool dataControl = pasteboard->isAvailable();
    if (dataControl) {
        roles.pasteboard = std::move(pasteboard);
    } else {
        sessionLog().info("No data-control clipboard: dictations are left on the clipboard through XWayland");
        roles.pasteboard = std::make_unique<X11Pasteboard>();
    }
    auto keys = std::make_unique<WaylandVirtualKeystrokeSender>();
    if (keys->isAvailable()) {
        roles.keystrokes = std::move(keys);
    } else if (offers("RemoteDesktop")) {
        // KDE Plasma and GNOME: the portal's keyboard, its session started now and kept.
        // Without data-control (GNOME 43) no other program may read the clipboard the
        // program sets, so the text is typed instead.
        if (dataControl) {
            roles.keystrokes = std::make_unique<PortalRemoteDesktopKeystrokes>();
        } else {
            sessionLog().info("Dictations are typed through the desktop's remote-control keyboard");
            roles.keystrokes
                = std::make_unique<PortalRemoteDesktopKeystrokes>(PortalRemoteDesktopKeystrokes::Paste::typing);
        }
    } else {
        sessionLog().info("No keyboard road into other programs: every paste leaves the text on the clipboard");
        roles.keystrokes = std::make_unique<ClipboardOnlyKeystrokes>();
    }
    // The keystroke roads need no permission of their own here; what they reach is
    // the desktop's to say.
    roles.accessibilityStatus = [] { return PermissionStatus::granted; };
}

} // namespace

PlatformRoles makeLinuxPlatformRoles()
{
    PlatformRoles roles;
    const bool wayland = LinuxSession::isWayland();
    roles.workspace
        = wayland ? std::make_unique<DesktopWorkspace>(accessibleFrontmost()) : std::make_unique<DesktopWorkspace>();
    roles.audioInput = std::make_unique<PulseAudioInput>();
    roles.microphoneAccess = std::make_shared<AudioServerMicrophoneAccess>(*roles.audioInput);
    roles.accessibilityStatus = [] { return X11AccessibilityStatus::current(); };
    roles.promptAccessibility = [] { AtSpiStatus::enable(); };
    roles.keychain = std::make_unique<KeychainStore>();
    roles.accessibilityReader = std::make_unique<AtSpiAccessibilityReader>();
    if (wayland) {
        addWaylandRoles(roles);
    } else {
        roles.pasteboard = std::make_unique<X11Pasteboard>();
        roles.keystrokes = std::make_unique<X11KeystrokeSender>();
    }
    roles.recordingEncoding = std::make_shared<TranscoderRecordingEncoding>();
    roles.openAudioPlayer = [](const QString& path) { return QtAudioPlayer::open(path); };
    if (!roles.globalHotkeys)
        roles.globalHotkeys = std::make_unique<X11GlobalHotkeys>();
    roles.askKeyTap = std::make_unique<X11KeyEventTap>();
    roles.bareModifierKeyTap = std::make_unique<X11KeyEventTap>();
    roles.loginItem = std::make_unique<XdgAutostartLoginItem>();
    roles.soundPlayer = std::make_unique<QtSoundPlayer>();
    roles.updater = std::make_unique<FeedUpdater>(AppConstants::updateFeedURL(),
        QVersionNumber::fromString(QString::fromLatin1(build::kVersion)), *roles.workspace);
    roles.spellChecker = std::make_unique<SystemSpellChecker>();
    roles.speechModels = std::make_unique<PocketSphinxModelInventory>();
    roles.speechRecognizer = std::make_unique<PocketSphinxRecognizer>();
    roles.parakeetRuntime = SherpaOnnxRuntime::probe();
    // The indicator and the notice stay X11 windows, through XWayland on a Wayland
    // session: X11 gives a click-through floating panel at a place of our choosing,
    // which a Wayland client gets only from a layer-shell that GNOME does not offer.
    if (LinuxSession::hasX11Display())
        addX11IndicatorPanels(roles);
    return roles;
}

void addX11IndicatorPanels(PlatformRoles& roles)
{
    // The container owns the panels (through their controllers) and calls these only
    // while it lives.
    auto panel = std::make_unique<X11IndicatorPanel>(IndicatorController::hiddenSize);
    X11IndicatorPanel* x11 = panel.get();
    roles.hostIndicatorView = [x11](QQuickItem* root) { x11->setContent(root); };
    roles.shapeIndicatorPanel = [x11](const QList<QRect>& shape) { x11->setDrawnRects(shape); };
    roles.indicatorPanel = std::move(panel);

    auto notice = std::make_unique<X11IndicatorPanel>(BluetoothMicrophoneNotificationController::panelSize);
    X11IndicatorPanel* noticeX11 = notice.get();
    roles.hostBluetoothNoticeView = [noticeX11](QQuickItem* root) { noticeX11->setContent(root); };
    roles.shapeBluetoothNoticePanel = [noticeX11](const QList<QRect>& shape) { noticeX11->setDrawnRects(shape); };
    roles.bluetoothNoticePanel = std::move(notice);
}

} // namespace quorvik
