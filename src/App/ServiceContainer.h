#pragma once

#include "Account/AuthService.h"
#include "Account/SecretStore.h"
#include "Account/UsageService.h"
#include "Assistant/AssistantActionExecutor.h"
#include "Assistant/AssistantService.h"
#include "Assistant/Reports/PasteTargetReporter.h"
#include "Assistant/Reports/TranscriptionQualityReporter.h"
#include "Assistant/RewriteService.h"
#include "Assistant/TransformService.h"
#include "Audio/AudioInput.h"
#include "Audio/AudioPlaybackController.h"
#include "Audio/AudioPlayer.h"
#include "Audio/Meters/BluetoothMicrophoneMonitor.h"
#include "Audio/Meters/MicLevelMonitor.h"
#include "Backend/BackendHTTP.h"
#include "Dictation/StreamingDictationRecorder.h"
#include "Dictation/VoiceEngineSettings.h"
#include "Hotkeys/GlobalHotkeys.h"
#include "Hotkeys/HotkeyService.h"
#include "Hotkeys/KeyEventTap.h"
#include "Indicator/BluetoothMicrophoneNotificationController.h"
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorPanel.h"
#include "Logging/Logger.h"
#include "OnDevice/Parakeet/ParakeetEnginePolicy.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/Parakeet/ParakeetRuntime.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"
#include "OnDevice/SystemRecognizer/SpeechAnalyzer.h"
#include "OnDevice/SystemRecognizer/SpeechAssetInventory.h"
#include "Paste/AccessibilityReader.h"
#include "Paste/FocusedFieldReader.h"
#include "Paste/KeystrokeSender.h"
#include "Paste/PasteService.h"
#include "Paste/PasteTargetTracking.h"
#include "Paste/Pasteboard.h"
#include "Paste/PostPasteEditWatcher.h"
#include "Pipeline/RecordingPipeline.h"
#include "Platform/Workspace.h"
#include "Shell/LaunchAtLoginService.h"
#include "Shell/LoginItem.h"
#include "Shell/MicPermission.h"
#include "Shell/MicrophoneAccess.h"
#include "Shell/PermissionsService.h"
#include "Shell/SoundFeedback.h"
#include "Shell/SoundPlayer.h"
#include "Shell/ThemeService.h"
#include "Shell/UpdateService.h"
#include "Shell/Updater.h"
#include "Stores/AskHistory.h"
#include "Stores/ClipboardHistory.h"
#include "Stores/PendingTranscriptions.h"
#include "Stores/RecordingEncoding.h"
#include "Stores/RecordingUploader.h"
#include "Transcription/CleanupService.h"
#include "Transcription/TranscriptionService.h"
#include "Vocabulary/DictionaryLearningAnalyzer.h"
#include "Vocabulary/KnownWordsChecking.h"
#include "Vocabulary/VocabularyService.h"

#include <QList>
#include <QObject>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace quorvik {

class UserDefaults;

// What the services need of the desktop: the real Linux implementations in the
// program, fakes in tests. The container owns them and outlives none of them.
struct PlatformRoles {
    // Declared before what may refer to them, so they are released after it.
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<AudioInput> audioInput;
    std::shared_ptr<MicrophoneAccess> microphoneAccess;
    std::function<PermissionStatus()> accessibilityStatus;
    std::function<void()> promptAccessibility; // may be empty
    std::unique_ptr<SecretStore> keychain;
    std::unique_ptr<AccessibilityReader> accessibilityReader; // the focused application's fields
    std::unique_ptr<Pasteboard> pasteboard;
    std::unique_ptr<KeystrokeSender> keystrokes;
    std::shared_ptr<const RecordingEncoding> recordingEncoding;
    AudioPlayerFactory openAudioPlayer;
    std::unique_ptr<GlobalHotkeys> globalHotkeys;
    // Where those keys are bound (the display's grabs when empty), and a way to hear of
    // a change (the desktop took or gave up its shortcuts); the function handed over is
    // called on the main thread while the container lives.
    std::function<HotkeyService::KeysRoad()> hotkeysRoad;
    std::function<void(std::function<void()>)> watchHotkeysRoad;
    std::unique_ptr<KeyEventTap> askKeyTap;
    std::unique_ptr<KeyEventTap> bareModifierKeyTap;
    std::unique_ptr<LoginItem> loginItem;
    std::unique_ptr<SoundPlayer> soundPlayer;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<KnownWordsChecking> spellChecker;
    // The system speech recogniser: its model's installation and its analyses.
    std::unique_ptr<SpeechAssetInventory> speechModels;
    std::unique_ptr<SpeechRecognizer> speechRecognizer;
    std::shared_ptr<ParakeetRuntime> parakeetRuntime; // absent: no Parakeet engine here
    // The indicator's floating panel (none: nothing is drawn), how its root view goes
    // into it, and the visible shape the view says it draws.
    std::unique_ptr<IndicatorPanel> indicatorPanel;
    std::function<void(QQuickItem*)> hostIndicatorView;
    std::function<void(const QList<QRect>&)> shapeIndicatorPanel;
    // The same for the Bluetooth-microphone notice beside the indicator.
    std::unique_ptr<IndicatorPanel> bluetoothNoticePanel;
    std::function<void(QQuickItem*)> hostBluetoothNoticeView;
    std::function<void(const QList<QRect>&)> shapeBluetoothNoticePanel;
};

// Builds every long-lived service once, in a fixed order, and is the one place where
// services are connected to each other. Members are declared in the order they are
// built, so they are destroyed in reverse: nothing outlives what it was given.
// Main thread only.
class ServiceContainer : public QObject {
    Q_OBJECT
public:
    // `defaults` must outlive the container.
    ServiceContainer(PlatformRoles roles, UserDefaults& defaults, QObject* parent = nullptr);
    ~ServiceContainer() override;

    UserDefaults& defaults() const { return m_defaults; }
    Workspace& workspace() const { return *m_roles.workspace; }
    Pasteboard& pasteboard() const { return *m_roles.pasteboard; }

    AudioInput& audioInput() const { return *m_roles.audioInput; }
    MicPermission& micPermission() const { return *m_micPermission; }
    PermissionsService& permissions() const { return *m_permissions; }
    BluetoothMicrophoneMonitor& bluetoothMicrophoneMonitor() const { return *m_bluetoothMicrophoneMonitor; }
    MicLevelMonitor& micLevel() const { return *m_micLevel; }
    AuthService& auth() const { return *m_auth; }
    VoiceEngineSettings& voiceEngine() const { return *m_voiceEngine; }
    AppleSpeechModelManager& appleSpeechModel() const { return *m_appleSpeechModel; }
    ParakeetModelManager& parakeetModel() const { return *m_parakeetModel; }
    ParakeetEnginePolicy& parakeetPolicy() const { return *m_parakeetPolicy; }
    StreamingDictationRecorder& dictationRecorder() const { return *m_dictationRecorder; }
    ThemeService& theme() const { return *m_theme; }
    UsageService& usage() const { return *m_usage; }
    TranscriptionService& transcriptionService() const { return *m_transcriptionService; }
    AssistantService& assistantService() const { return *m_assistantService; }
    AssistantActionExecutor& assistantActionExecutor() const { return *m_assistantActionExecutor; }
    CleanupFormatting& cleanupService() const { return *m_cleanupService; }
    RewriteService& rewriteService() const { return *m_rewriteService; }
    VocabularyService& vocabularyService() const { return *m_vocabularyService; }
    PasteService& pasteService() const { return *m_pasteService; }
    ClipboardHistory& clipboardHistory() const { return *m_clipboardHistory; }
    AskHistory& askHistory() const { return *m_askHistory; }
    AudioPlaybackController& audioPlayback() const { return *m_audioPlayback; }
    PendingTranscriptions& pendingTranscriptions() const { return *m_pendingTranscriptions; }
    RecordingUploader& recordingUploader() const { return *m_recordingUploader; }
    HotkeyService& hotkeyService() const { return *m_hotkeyService; }
    IndicatorController& indicator() const { return *m_indicator; }
    // Puts the indicator's root view into its panel, and the view's drawn shape onto
    // the panel; nothing without a panel.
    void hostIndicatorView(QQuickItem* root) const;
    void shapeIndicatorPanel(const QList<QRect>& shape) const;
    BluetoothMicrophoneNotificationController& bluetoothMicrophoneNotificationController() const
    {
        return *m_bluetoothMicrophoneNotificationController;
    }
    // The same for the Bluetooth-microphone notice's panel.
    void hostBluetoothNoticeView(QQuickItem* root) const;
    void shapeBluetoothNoticePanel(const QList<QRect>& shape) const;
    LaunchAtLoginService& launchAtLogin() const { return *m_launchAtLogin; }
    SoundFeedback& sounds() const { return *m_sounds; }
    UpdateService& updateService() const { return *m_updateService; }
    DictionaryLearningAnalyzer& dictionaryLearning() const { return *m_dictionaryLearning; }
    PostPasteEditWatcher& editWatcher() const { return *m_editWatcher; }
    TransformService& transformService() const { return *m_transformService; }
    RecordingPipeline& pipeline() const { return *m_pipeline; }

private:
    void observeAccessibility();
    void observeUser();
    void switchUser(const std::optional<QString>& userID);
    void observeSavedRecordings();

    PlatformRoles m_roles;
    UserDefaults& m_defaults;
    const Logger m_log { LogCategory::container };

    std::unique_ptr<MicPermission> m_micPermission;
    std::unique_ptr<PermissionsService> m_permissions;
    std::unique_ptr<BluetoothMicrophoneMonitor> m_bluetoothMicrophoneMonitor;
    std::unique_ptr<MicLevelMonitor> m_micLevel;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<VoiceEngineSettings> m_voiceEngine;
    std::unique_ptr<AppleSpeechModelManager> m_appleSpeechModel;
    std::unique_ptr<ParakeetModelManager> m_parakeetModel;
    std::unique_ptr<ParakeetEnginePolicy> m_parakeetPolicy;
    std::unique_ptr<StreamingDictationRecorder> m_dictationRecorder;
    std::unique_ptr<ThemeService> m_theme;
    std::unique_ptr<UsageService> m_usage;
    std::unique_ptr<TranscriptionService> m_transcriptionService;
    std::unique_ptr<AssistantService> m_assistantService;
    std::unique_ptr<AssistantActionExecutor> m_assistantActionExecutor;
    std::unique_ptr<CleanupService> m_cleanupService;
    std::unique_ptr<RewriteService> m_rewriteService;
    std::unique_ptr<VocabularyService> m_vocabularyService;
    std::unique_ptr<PasteService> m_pasteService;
    std::unique_ptr<ClipboardHistory> m_clipboardHistory;
    std::unique_ptr<AskHistory> m_askHistory;
    std::unique_ptr<AudioPlaybackController> m_audioPlayback;
    std::unique_ptr<PendingTranscriptions> m_pendingTranscriptions;
    std::unique_ptr<RecordingUploader> m_recordingUploader;
    std::unique_ptr<HotkeyService> m_hotkeyService;
    std::unique_ptr<IndicatorController> m_indicator;
    std::unique_ptr<BluetoothMicrophoneNotificationController> m_bluetoothMicrophoneNotificationController;
    std::unique_ptr<LaunchAtLoginService> m_launchAtLogin;
    std::unique_ptr<SoundFeedback> m_sounds;
    std::unique_ptr<UpdateService> m_updateService;
    // Built here and handed to the recording pipeline, which reports through them.
    std::unique_ptr<TranscriptionQualityReporter> m_qualityReporter;
    std::unique_ptr<PasteTargetReporter> m_pasteTargetReporter;
    // Checks whether each paste reached its field and hands the report to the reporter.
    std::unique_ptr<PasteTargetTracking> m_pasteTargetTracking;
    std::unique_ptr<DictionaryLearningAnalyzer> m_dictionaryLearning;
    // The edit watcher's reads of the focused field, and the watcher, kept here for
    // the recording pipeline to drive.
    std::unique_ptr<FocusedFieldReader> m_focusedFieldReader;
    std::unique_ptr<PostPasteEditWatcher> m_editWatcher;
    std::unique_ptr<RecordingPipeline> m_pipeline;
    std::unique_ptr<TransformService> m_transformService;

    // The user switch: the id it last ran for; empty until its first run.
    std::optional<std::optional<QString>> m_switchedUserID;
};

} // namespace quorvik
