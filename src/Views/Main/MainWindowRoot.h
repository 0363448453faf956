#pragma once

#include "Utilities/ContinuousClock.h"
#include "Views/Components/AppNotificationCenter.h"
#include "Views/Components/ProfileAvatarModel.h"
#include "Views/Components/WindowEnvironment.h"
#include "Views/Main/AppCommands.h"
#include "Views/Main/NavigationModel.h"
#include "Views/Main/OnboardingDismissal.h"
#include "Views/Main/PipelineStateSource.h"
#include "Views/Main/RecordingStatusPill.h"
#include "Views/Main/SidebarModel.h"
#include "Views/Modals/EditVocabularyTermModel.h"
#include "Views/Modals/ModalKind.h"
#include "Views/Modals/RebindModel.h"
#include "Views/Modals/TestMicModel.h"
#include "Views/Screens/Ask/AskScreenModel.h"
#include "Views/Screens/Dictionary/DictionaryScreenModel.h"
#include "Views/Screens/History/HistoryScreenModel.h"
#include "Views/Screens/Home/HomeScreenModel.h"
#include "Views/Screens/Logs/LogsScreenModel.h"
#include "Views/Screens/Onboarding/OnboardingModel.h"
#include "Views/Screens/Settings/AboutSettings.h"
#include "Views/Screens/Settings/AccountSettings.h"
#include "Views/Screens/Settings/GeneralSettings.h"
#include "Views/Screens/Settings/MicrophoneSettings.h"
#include "Views/Screens/Settings/OnboardingSettings.h"
#include "Views/Screens/Settings/ShortcutsSettings.h"
#include "Views/Screens/SignInModel.h"
#include "Views/Screens/Stats/StatsScreenModel.h"
#include "Views/Screens/Transforms/TransformsScreenModel.h"
#include "Views/Screens/VoiceEngine/VoiceEngineScreenModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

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
class HotkeyService;
class IndicatorController;
class LaunchAtLoginService;
class UpdateService;
class MicLevelMonitor;
class MicPermission;
class ParakeetEnginePolicy;
class ParakeetModelManager;
class PermissionsService;
class ClipboardHistory;
class DictionaryLearningAnalyzing;
class FilePicker;
class Pasteboard;
class PendingTranscriptions;
class ThemeService;
class TransformService;
class UsageService;
class UserDefaults;
class VocabularyManaging;
class Workspace;
class VoiceEngineChoice;
class VocabularyService;

// The root of the main window: which phase it shows (sign-in, onboarding, or the ready
// layout), the window's navigation model, banner centre and borrowed commands, the
// onboarding rules, the four requests other parts of the program post to the window,
// and its modal host: the one modal shown, built by the QML from its kind, and what
// the modals' saves do. It lives exactly as long as the window. Main thread only.
class MainWindowRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(quorvik::NavigationModel* nav READ nav CONSTANT)
    Q_PROPERTY(quorvik::SidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(quorvik::RecordingStatusPill* statusPill READ statusPill CONSTANT)
    Q_PROPERTY(quorvik::AppCommands* commands READ commands CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString activeModalName READ activeModalName NOTIFY activeModalChanged)
    Q_PROPERTY(QString activeModalID READ activeModalID NOTIFY activeModalChanged)
    Q_PROPERTY(bool modalShown READ modalShown NOTIFY activeModalChanged)
    Q_PROPERTY(bool routedInFront READ routedInFront NOTIFY frontChanged)
    Q_PROPERTY(bool popoverInFront READ popoverInFront NOTIFY frontChanged)
    Q_PROPERTY(bool settingsPopoverOpen READ settingsPopoverOpen NOTIFY settingsPopoverOpenChanged)
    Q_PROPERTY(bool showOnboarding READ showOnboarding WRITE setShowOnboarding NOTIFY showOnboardingChanged)
    Q_PROPERTY(bool showOnboardingReminder READ showOnboardingReminder NOTIFY onboardingChanged)
    Q_PROPERTY(int resumeStep READ resumeStep NOTIFY onboardingChanged)
    Q_PROPERTY(quorvik::SignInModel* signIn READ signIn NOTIFY phaseChanged)
    Q_PROPERTY(bool hasVoiceEngineScreen READ hasVoiceEngineScreen CONSTANT)
    Q_PROPERTY(QString freePlanLine READ freePlanLine CONSTANT)
    Q_PROPERTY(QString retentionLine READ retentionLine CONSTANT)
    Q_PROPERTY(bool dictionaryAvailable READ dictionaryAvailable CONSTANT)
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY accountChanged)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY accountChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY accountChanged)
    Q_PROPERTY(QString userInitials READ userInitials NOTIFY accountChanged)
    Q_PROPERTY(quorvik::ProfileAvatarModel* avatar READ avatar CONSTANT)
    Q_PROPERTY(bool hasTransforms READ hasTransforms CONSTANT)
    Q_PROPERTY(bool hasBanner READ hasBanner NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerID READ bannerID NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerTitle READ bannerTitle NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerMessage READ bannerMessage NOTIFY bannerChanged)
    Q_PROPERTY(QString bannerIcon READ bannerIcon NOTIFY bannerChanged)
    Q_PROPERTY(int bannerAccent READ bannerAccent NOTIFY bannerChanged)
public:
    enum class Phase { signIn, onboarding, ready };
    Q_ENUM(Phase)

    static constexpr const char* toggleSidebarNotification = "quorvik.toggleSidebar";
    static constexpr std::chrono::seconds bannerDuration { 5 };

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
        SidebarModel::Now now;
        // The History rows' ages are measured to this (the wall clock when unset).
        std::function<QDateTime()> historyNow;
        std::function<std::unique_ptr<ContinuousTimer>()> makeTimer;
        // Tests: the Logs screen's two-second tick.
        std::function<std::unique_ptr<ContinuousTimer>()> logsTimer;
    };

    explicit MainWindowRoot(Services services, QObject* parent = nullptr);
    ~MainWindowRoot() override;

    // Sign-in while no token is held; onboarding until it was completed; else ready.
    static Phase phaseFor(bool signedIn, bool onboardingCompleted);
    static int clampStep(int step);

    Phase phase() const;
    NavigationModel* nav() const { return m_nav; }
    SidebarModel* sidebar() const { return m_sidebar; }
    RecordingStatusPill* statusPill() const { return m_statusPill; }
    AppCommands* commands() const { return m_commands; }
    AppNotificationCenter& notifications() const { return *m_notifications; }
    // What the window's view models are built with.
    const WindowEnvironment& environment() const { return m_environment; }
    QString version() const;

    const std::optional<ModalKind>& activeModal() const { return m_activeModal; }
    // A kind shows its modal in place of the one shown (built anew even for an equal
    // kind's replacement); none closes it.
    void presentModal(const std::optional<ModalKind>& modal);
    Q_INVOKABLE void closeModal() { presentModal(std::nullopt); }
    // The shown kind's case ("rebind", "vocabularyTerm", "testMic"), "" for none.
    QString activeModalName() const;
    QString activeModalID() const;
    bool modalShown() const { return m_activeModal.has_value(); }
    // Whether the routed screen is in front (the ready layout with nothing over it), and
    // whether the settings popover is: only then may their pages lend commands, since a
    // command slot holds one entry and a modal's would otherwise strand theirs.
    bool routedInFront() const;
    bool popoverInFront() const;
    // The editor of the `vocabularyTerm` modal shown, owned by `owner` (its view); null
    // while another modal shows.
    Q_INVOKABLE quorvik::EditVocabularyTermModel* makeVocabularyTermEditor(QObject* owner);
    // The same for the `rebind` modal (its save goes to the target's service) and the
    // `testMic` modal. While a rebind modal is shown the record hotkey and every grab
    // are held off, until it goes however it goes.
    Q_INVOKABLE quorvik::RebindModel* makeRebindEditor(QObject* owner);
    Q_INVOKABLE quorvik::TestMicModel* makeTestMic(QObject* owner);
    bool settingsPopoverOpen() const;
    bool showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool show);
    bool onboardingReminderDismissed() const { return m_reminderDismissed; }
    // Onboarding was skipped and the reminder not dismissed since the window opened.
    bool showOnboardingReminder() const;
    // Where a reopened walkthrough starts: the stored step (clamped) after a skip, else 0.
    int resumeStep() const;
    // Whether the Previous and Next Sidebar Item commands are offered now.
    bool sidebarCommandsAvailable() const;

    // The sign-in gate's model, made afresh each time the gate is entered; null in the
    // other phases.
    SignInModel* signIn() const { return m_signIn; }
    QString freePlanLine() const;
    QString retentionLine() const;

    // A new account page's model, owned by `page` (the page's item). `dialogPicker` is
    // the page's DialogFilePicker, used unless the services name a picker.
    Q_INVOKABLE quorvik::AccountSettings* makeAccountSettings(QObject* page, QObject* dialogPicker);
    // The other settings pages' new models, each owned by `page` (the page's item);
    // `compact` is the popover's form.
    Q_INVOKABLE quorvik::ShortcutsSettings* makeShortcutsSettings(QObject* page, bool compact);
    Q_INVOKABLE quorvik::MicrophoneSettings* makeMicrophoneSettings(QObject* page, bool compact);
    Q_INVOKABLE quorvik::GeneralSettings* makeGeneralSettings(QObject* page, bool compact);
    Q_INVOKABLE quorvik::OnboardingSettings* makeOnboardingSettings(QObject* page);
    Q_INVOKABLE quorvik::AboutSettings* makeAboutSettings(QObject* page, bool compact);
    // A new Logs screen's model, owned by `page`; it starts reading at once.
    Q_INVOKABLE quorvik::LogsScreenModel* makeLogsScreen(QObject* page);
    // A new Transforms screen's model, owned by `page`; null without the catalogue.
    Q_INVOKABLE quorvik::TransformsScreenModel* makeTransformsScreen(QObject* page);
    bool hasTransforms() const { return m_services.transforms != nullptr; }
    // A new Stats screen's model, owned by `page`.
    Q_INVOKABLE quorvik::StatsScreenModel* makeStatsScreen(QObject* page);
    // A new voice-engine page's model, owned by `page`; null without its services.
    Q_INVOKABLE quorvik::VoiceEngineScreenModel* makeVoiceEngineScreen(QObject* page);
    bool hasVoiceEngineScreen() const;
    // A new Ask screen's model, owned by `page` (the screen's item).
    Q_INVOKABLE quorvik::AskScreenModel* makeAskScreen(QObject* page);
    // Whether the Dictionary screen can be built (it needs the dictionary service and
    // the defaults); a new one's model, owned by `page`, null without them.
    bool dictionaryAvailable() const { return m_services.vocabularyService && m_services.defaults; }
    Q_INVOKABLE quorvik::DictionaryScreenModel* makeDictionaryScreen(QObject* page);
    // A new walkthrough's model, owned by `overlay`: in the first-run gate from step 0,
    // over the ready layout from resumeStep(). Its end goes through skipOnboarding and
    // finishOnboarding.
    Q_INVOKABLE quorvik::OnboardingModel* makeOnboarding(QObject* overlay);
    // A new History screen's model, owned by `page`; null without the services it needs.
    Q_INVOKABLE quorvik::HistoryScreenModel* makeHistoryScreen(QObject* page);
    // A new Home screen's model, owned by `page`.
    Q_INVOKABLE quorvik::HomeScreenModel* makeHomeScreen(QObject* page);

    bool isSignedIn() const;
    bool hasUser() const;
    QString userEmail() const;
    QString userInitials() const;
    // The signed-in user's picture (the initials while nobody is).
    ProfileAvatarModel* avatar() const { return m_avatar; }

    bool hasBanner() const;
    QString bannerID() const;
    QString bannerTitle() const;
    QString bannerMessage() const;
    QString bannerIcon() const;
    int bannerAccent() const; // a Tokens::Color

    // How onboarding ended in the gate (every skip marks it skipped) and over the ready
    // layout (a skip counts only when it was skipped before).
    void endOnboardingInGate(OnboardingDismissal dismissal);
    void endOnboardingInReady(OnboardingDismissal dismissal);
    Q_INVOKABLE void skipOnboarding(int step);
    Q_INVOKABLE void finishOnboarding();

    // Closes the popover and shows the walkthrough over the ready layout.
    Q_INVOKABLE void openOnboardingFromSettings();
    Q_INVOKABLE void continueOnboarding();
    Q_INVOKABLE void dismissOnboardingReminder();
    // The account button: sign-in without tokens, else the Account tab.
    Q_INVOKABLE void clickAccount();
    Q_INVOKABLE void openAccountSettings();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void startSignIn();

    // The window's keyboard commands that are not borrowed.
    Q_INVOKABLE void commandToggleSidebar();
    Q_INVOKABLE void commandSettings();
    Q_INVOKABLE void commandQuit();

    // One request to the window; handled only in the ready phase, lost otherwise.
    void handleRequest(const QString& name, const QVariant& object);

signals:
    void phaseChanged();
    void activeModalChanged();
    void frontChanged();
    void settingsPopoverOpenChanged();
    void showOnboardingChanged();
    void onboardingChanged();
    void accountChanged();
    void bannerChanged();

private:
    void userChanged();
    void updatePhase();
    // Follows what is in front: the sidebar commands, and `frontChanged`.
    void updateFront();
    void showModal(const std::optional<ModalKind>& modal, std::optional<QString> error);
    // Takes or releases the window's hold on the hotkeys' capture suppression.
    void holdCaptureSuppression(bool hold);
    std::function<void()> closeIfStill(quint64 generation);
    static QCoro::Task<> saveVocabularyTerm(
        QPointer<MainWindowRoot> self, VocabularyManaging* vocabulary, VocabularyTermEdit edit, VocabularyDraft draft);
    void updateSignIn();
    void refreshProfile();
    bool onboardingSkipped() const;
    std::optional<QString> userID() const;

    Services m_services;
    NavigationModel* m_nav;
    AppCommands* m_commands;
    SidebarModel* m_sidebar;
    RecordingStatusPill* m_statusPill;
    ProfileAvatarModel* m_avatar;
    QPointer<SignInModel> m_signIn;
    std::unique_ptr<AppNotificationCenter> m_notifications;
    WindowEnvironment m_environment;

    Phase m_phase = Phase::signIn;
    std::optional<ModalKind> m_activeModal;
    // Why the last save of the shown editor's texts failed.
    std::optional<QString> m_activeModalError;
    quint64 m_modalGeneration = 0;
    // The hotkey service while the window holds its capture suppression.
    QPointer<HotkeyService> m_captureSuppressionHolder;
    bool m_routedInFront = false;
    bool m_popoverInFront = false;
    bool m_showOnboarding = false;
    bool m_reminderDismissed = false;
    bool m_sidebarCommandsPublished = false;
    std::optional<std::optional<QString>> m_refreshedUserID;
};

} // namespace quorvik
