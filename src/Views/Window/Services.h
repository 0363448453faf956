#pragma once

#include "Utilities/ContinuousClock.h"
#include "Utilities/ContinuousSleep.h"
#include "Utilities/ContinuousTimer.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik {

class AppleSpeechModelManager;
class AskHistory;
class AssistantActionExecuting;
class AudioInput;
class AudioPlaybackController;
class AuthService;
class BackendHTTP;
class ClipboardHistory;
class DictionaryLearningAnalyzing;
class FilePicker;
class HotkeyService;
class IndicatorController;
class LaunchAtLoginService;
class LogSource;
class MicLevelMonitor;
class MicPermission;
class ParakeetEnginePolicy;
class ParakeetModelManager;
class Pasteboard;
class PendingTranscriptions;
class PermissionsService;
class PipelineStateSource;
class ThemeService;
class TransformService;
class UpdateService;
class UsageService;
class UserDefaults;
class VocabularyManaging;
class VocabularyService;
class VoiceEngineChoice;
class Workspace;

// What the program gives the main window and its screens, built once by App/ for each
// window it opens: every service a screen or modal reads, each null when the program
// runs without it (that screen or control then does nothing or shows its placeholder).
// The window publishes it to its screens through WindowServices.
struct Services {
    AuthService* auth = nullptr;
    ThemeService* theme = nullptr;
    UserDefaults* defaults = nullptr;
    ClipboardHistory* history = nullptr;
    PendingTranscriptions* pending = nullptr;
    PipelineStateSource* pipeline = nullptr;
    UsageService* usage = nullptr;
    // The personal dictionary the entry editor saves to, which History's edits
    // learn into; outlives the window.
    VocabularyManaging* vocabulary = nullptr;
    // The desktop: the Stats rows' and History's application names, History's
    // Report mail.
    Workspace* workspace = nullptr;
    // History's correction learning. The History screen is offered only with all of
    // history, learning, vocabulary and defaults.
    DictionaryLearningAnalyzing* learning = nullptr;
    // History's and Home's: the re-transcription of an entry their Transcribe awaits.
    std::function<QCoro::Task<>(QUuid id)> onTranscribe;
    // Home's: the saved recordings' player.
    AudioPlaybackController* playback = nullptr;
    // The Report mail's address (AppConstants::supportEmail() when unset).
    std::optional<QString> supportEmail;
    // The same dictionary as the Dictionary screen reads it: its list, load state and
    // last error. The screen is offered only with it and the defaults.
    VocabularyService* vocabularyService = nullptr;
    // The account page's picture chooser; null: the page's own file dialog.
    FilePicker* filePicker = nullptr;
    // Fetches uploaded avatar images; none: the process-wide session.
    BackendHTTP* http = nullptr;
    // The onboarding walkthrough's: the permissions it polls and shows, the hotkeys it
    // holds off and rebinds (Home's stats panel shows their record binding), the
    // microphone its check meters (asking through the launch's one request), and the
    // program's key code of a key event's native scan code (the X keycode here). Each
    // may be missing: that part does nothing.
    PermissionsService* permissions = nullptr;
    // Also the Ask screen's: its shortcut and the wording of its steps.
    HotkeyService* hotkeys = nullptr;
    AudioInput* audioInput = nullptr;
    MicPermission* micPermission = nullptr;
    std::function<std::optional<std::uint16_t>(quint32 nativeScanCode)> keyCode;
    // The rebind modal's: the key event flags a held modifier key sets (by native
    // scan code, 0 for other keys); it edits the hotkeys of `transforms` too.
    std::function<std::uint64_t(quint32 nativeScanCode)> modifierFlags;
    // The microphone test's level monitor; outlives the window.
    MicLevelMonitor* micLevel = nullptr;
    // The settings pages': the indicator the Shortcuts page moves and restyles, the
    // login item of the General page and the updater of the About page (the
    // Microphone page lists `audioInput`'s devices). Each may be missing: that
    // control does nothing.
    IndicatorController* indicator = nullptr;
    LaunchAtLoginService* launchAtLogin = nullptr;
    UpdateService* updates = nullptr;
    // The About page's build number (empty: a dash).
    QString buildNumber;
    // The voice-engine page's: the engine choice, both on-device models and the
    // Parakeet policy. Without all four the page shows its placeholder.
    VoiceEngineChoice* voiceEngine = nullptr;
    AppleSpeechModelManager* appleSpeechModel = nullptr;
    ParakeetModelManager* parakeetModel = nullptr;
    ParakeetEnginePolicy* parakeetPolicy = nullptr;
    // The Ask screen's history and the opener of its links (web addresses only);
    // its answers copy to `pasteboard`. Each may be missing.
    AskHistory* askHistory = nullptr;
    AssistantActionExecuting* actionExecutor = nullptr;
    // The Logs access rule (LogsAccess::isAllowed by default).
    std::function<bool(const std::optional<QString>& email)> logsAccess;
    // What the Logs screen reads (this process's LogStore by default).
    std::shared_ptr<LogSource> logSource;
    // The clipboard the screens (Logs, History, Home, the sign-in card's address)
    // copy to; none: their Copy does nothing.
    Pasteboard* pasteboard = nullptr;
    // The transforms catalogue; none: the Transforms route shows no screen and the
    // rebind modal edits no transform's hotkey.
    TransformService* transforms = nullptr;
    QString version;
    ContinuousInstant processStart {};
    // The window router's open, and sign-in, and quitting the program.
    std::function<void()> openMainWindow;
    std::function<void()> openSignIn;
    std::function<void()> quit;
    // Tests: the banner's sleep, the clock and timer of the sidebar's uptime.
    Sleep bannerSleep;
    std::function<ContinuousInstant()> now;
    // The History rows' ages are measured to this (the wall clock when unset).
    std::function<QDateTime()> historyNow;
    std::function<std::unique_ptr<ContinuousTimer>()> makeTimer;
    // Tests: the Logs screen's two-second tick.
    std::function<std::unique_ptr<ContinuousTimer>()> logsTimer;
};

} // namespace quorvik
