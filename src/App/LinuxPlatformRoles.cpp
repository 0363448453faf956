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
#include "Linux/Speech/PocketSphinxModelInventory.h"
#include "Linux/Speech/PocketSphinxRecognizer.h"
#include "Linux/Speech/SherpaOnnxRuntime.h"
#include "Linux/X11/QtPasteboard.h"
#include "Linux/X11/X11AccessibilityStatus.h"
#include "Linux/X11/X11GlobalHotkeys.h"
#include "Linux/X11/X11IndicatorPanel.h"
#include "Linux/X11/X11KeyEventTap.h"
#include "Linux/X11/X11KeystrokeSender.h"
#include "Stores/TranscoderRecordingEncoding.h"

#include <QVersionNumber>

namespace quorvik {

PlatformRoles makeLinuxPlatformRoles()
{
    PlatformRoles roles;
    roles.workspace = std::make_unique<DesktopWorkspace>();
    roles.audioInput = std::make_unique<PulseAudioInput>();
    roles.microphoneAccess = std::make_shared<AudioServerMicrophoneAccess>(*roles.audioInput);
    roles.accessibilityStatus = [] { return X11AccessibilityStatus::current(); };
    roles.promptAccessibility = [] { AtSpiStatus::enable(); };
    roles.keychain = std::make_unique<KeychainStore>();
    roles.accessibilityReader = std::make_unique<AtSpiAccessibilityReader>();
    roles.pasteboard = std::make_unique<QtPasteboard>();
    roles.keystrokes = std::make_unique<X11KeystrokeSender>();
    roles.recordingEncoding = std::make_shared<TranscoderRecordingEncoding>();
    roles.openAudioPlayer = [](const QString& path) { return QtAudioPlayer::open(path); };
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
