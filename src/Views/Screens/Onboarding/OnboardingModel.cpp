/*
 * Drives the walkthrough: the current step and its texts, the models of two panes, and the way
 * out. A model is ready only after start, reached from build or from the constructor that takes
 * inputs. While on screen it holds permission polling and the hotkey capture suppression, taken in
 * comeOnScreen and given back in leaveScreen. Finishing and skipping both end in close, which
 * gives these back, reports the outcome, asks for the window to be hidden and later rewinds to the
 * first step.
 */
#include "Views/Screens/Onboarding/OnboardingModel.h"

#include "Config/AppConstants.h"

#include "Shell/MicPermission.h"

#include "Audio/Meters/MicLevelMeter.h"
#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Hotkeys/HotkeyService.h"
#include "Hotkeys/RecordingMode.h"
#include "Shell/PermissionsService.h"

#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>
#include <array>

namespace quorvik {

namespace {

// The table is built on first use and then kept, so the reference stays valid. Its rows are
// indexed by step, so their order is the order of the walkthrough.
const std::array<OnboardingModel::StepText, OnboardingModel::stepCount>& steps()
{
    static const std::array<OnboardingModel::StepText, OnboardingModel::stepCount> table { {
        { QStringLiteral("Quorvik keys."), QStringLiteral("One voice."),
            QStringLiteral("A keystroke-fast way to dictate anywhere on Linux. Press, speak, release. Your words land "
                           "at the cursor.") },
        { QStringLiteral("Pick your"), QStringLiteral("binding."),
            QStringLiteral("Most people hold the Right Ctrl key. Pick whatever feels natural \u2014 you can change it "
                           "any time.") },
        { QStringLiteral("Test the"), QStringLiteral("microphone."),
            QStringLiteral("Say a few words. We'll check the input level and confirm the model is decoding "
                           "cleanly.") },
        { QStringLiteral("Cloud-fast."), QStringLiteral("Gone in 30 days."),
            QStringLiteral("Your recordings and transcripts are stored securely for up to 30 days so we can check "
                           "transcription quality, then deleted automatically. A playback copy stays on your "
                           "computer \u2014 turn that off in Settings.") },
        { QStringLiteral("Ask anything."), QStringLiteral("Act in two keys."),
            QStringLiteral("Press Right Ctrl + Space, speak a question or action, then tap Right Ctrl once. Answers "
                           "stay in a readable card; supported actions open safely.") },
        { QStringLiteral("You're"), QStringLiteral("ready."),
            QStringLiteral("The window goes to your system tray. Press your binding from anywhere to start "
                           "dictating.") },
    } };
    return table;
}

} // namespace

// Leaves the inputs unset; build supplies them from the window's services.
OnboardingModel::OnboardingModel(QObject* parent)
    : ScreenModel(parent)
{
}

OnboardingModel::OnboardingModel(Services inputs, int initialStep, QObject* parent)
    : ScreenModel(parent)
{
    start(std::move(inputs), initialStep);
}

void OnboardingModel::build(const WindowServices& window)
{
    const quorvik::Services& app = window.services();
    Services inputs;
    inputs.permissions = app.permissions;
    inputs.hotkeys = app.hotkeys;
    inputs.defaults = app.defaults;
    inputs.keyCodeOf = app.keyCode;
    inputs.onDismiss = window.onboarding().end;
    inputs.hide = window.onboarding().hide;
    // Without an audio input or defaults the factory stays empty, and makeMicCheck then returns
    // null.
    if (app.audioInput && app.defaults) {
        AudioInput* input = app.audioInput;
        UserDefaults* defaults = app.defaults;
        QPointer<MicPermission> permission(app.micPermission);
        std::function<void()> activate = app.openMainWindow;
        // The factory captures copies and never touches this model. The input and the defaults are
        // plain pointers dereferenced on each call, so they must outlive it; the permission is
        // weak, and once it is gone a meter is made without a requester.
        inputs.makeMeter = [input, defaults, permission, activate] {
            MicLevelMeter::Collaborators collaborators;
            if (permission)
                collaborators.requestMicAccessOnce = permission->requester();
            collaborators.activateApplication = activate;
            return std::make_shared<MicLevelMeter>(*input, *defaults, std::move(collaborators));
        };
    }
    start(std::move(inputs), window.onboarding().startStep ? window.onboarding().startStep() : 0);
}

void OnboardingModel::start(Services inputs, int initialStep)
{
    m_inputs = std::move(inputs);
    m_step = clampStep(initialStep);
    // The model is the timer's context in close, so a rewind still pending when the model is
    // destroyed does not run.
    if (!m_inputs.after) {
        m_inputs.after = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            QTimer::singleShot(delay, context, std::move(work));
        };
    }
    if (PermissionsService* p = m_inputs.permissions) {
        connect(p, &PermissionsService::microphoneChanged, this, &OnboardingModel::permissionsChanged);
        connect(p, &PermissionsService::accessibilityChanged, this, &OnboardingModel::permissionsChanged);
    }
}

OnboardingModel::~OnboardingModel()
{
    // The first-run presenter removes the walkthrough by changing the window's phase:
    // nothing it took may outlive it.
    leaveScreen();
}

// Keeps a step inside the text table: -1 becomes 0 and 9 becomes 5. The bound is the last index of
// the six rows written out, so it has to change together with them.
int OnboardingModel::clampStep(int step)
{
    return std::clamp(step, 0, 5);
}

// Steps count from 0 in the code and from 1 on screen: step 2 of 6 reads "Step 03 / 06".
QString OnboardingModel::stepLabel(int step, int total)
{
    return QString::asprintf("Step %02d / %02d", step + 1, total);
}

// Only the privacy step's words depend on the deployment. It is matched after clamping, as in the
// table lookup, so both agree on which step is meant.
OnboardingModel::StepText OnboardingModel::stepText(int step, BackendDeployment deployment)
{
    constexpr int privacyStep = 3;
    if (deployment == BackendDeployment::local && clampStep(step) == privacyStep)
        return { QStringLiteral("On this computer."), QStringLiteral("No server copy."),
            QStringLiteral("The local backend transcribes your recordings with PocketSphinx right here and keeps no "
                           "copy of them. A playback copy stays on your computer \u2014 turn that off in Settings.") };
    return steps().at(static_cast<size_t>(clampStep(step)));
}

// With step 2 current, 0 and 1 are done and 3 onwards are to come.
OnboardingModel::RailFill OnboardingModel::railFill(int index, int current)
{
    if (index < current)
        return RailFill::done;
    return index == current ? RailFill::current : RailFill::toCome;
}

OnboardingStepTexts OnboardingModel::stepTexts(int step) const
{
    const StepText text = stepText(step);
    // stepLabel formats whatever it is given, so the step is clamped here; stepText clamps its
    // own.
    return { .label = stepLabel(clampStep(step), stepCount),
        .titleLine1 = text.titleLine1,
        .titleLine2 = text.titleLine2,
        .body = text.body };
}

QList<OnboardingModel::RailFill> OnboardingModel::railFills() const
{
    QList<RailFill> out;
    for (int i = 0; i < stepCount; ++i)
        out << railFill(i, m_step);
    return out;
}

bool OnboardingModel::showsBack(int step)
{
    return step >= 1;
}

// The last step is total - 1, the same bound at which goForward closes instead of advancing, so
// the title matches the action.
QString OnboardingModel::primaryTitle(int step, int total)
{
    return step < total - 1 ? QStringLiteral("Continue \u2192") : QStringLiteral("Open Quorvik");
}

// Does not clamp; goBack and goForward check the bounds before they call it.
void OnboardingModel::setStep(int step)
{
    if (step == m_step)
        return;
    m_step = step;
    emit stepChanged();
}

void OnboardingModel::setOnScreen(bool onScreen)
{
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    if (onScreen)
        comeOnScreen();
    else
        leaveScreen();
    emit onScreenChanged();
}

// Takes both holds together, and the flag stops a second taking that a single leaveScreen could
// not balance.
void OnboardingModel::comeOnScreen()
{
    if (m_holdsEffects)
        return;
    m_holdsEffects = true;
    if (m_inputs.permissions)
        m_inputs.permissions->startPolling();
    // The service reconfigures the Ask listener itself when the suppression changes.
    if (m_inputs.hotkeys)
        m_inputs.hotkeys->beginCaptureSuppression();
}

// Can be reached from close, setOnScreen and the destructor for the same showing. The flag, kept
// apart from m_onScreen, lets the first of them release the holds and turns the others into
// no-ops.
void OnboardingModel::leaveScreen()
{
    if (!m_holdsEffects)
        return;
    m_holdsEffects = false;
    if (m_inputs.permissions)
        m_inputs.permissions->stopPolling();
    if (m_inputs.hotkeys)
        m_inputs.hotkeys->endCaptureSuppression();
}

// The first two rows follow the permissions as they are now, with a missing service counting as
// not granted. The others have fixed marks, and the third takes its text from the deployment.
QList<OnboardingPrivacyRow> OnboardingModel::privacyRows() const
{
    const bool microphone = m_inputs.permissions && m_inputs.permissions->microphone() == PermissionStatus::granted;
    return {
        { QStringLiteral("microphone \u2014 system permission"), microphone },
        { QStringLiteral("accessibility \u2014 global hotkey & paste"), accessibilityGranted() },
        { transcriptionRow(AppConstants::backendDeployment()), true },
        { QStringLiteral("transcripts \u2014 on this computer (sqlite)"), true },
        { QStringLiteral("diagnostics \u2014 off"), false },
    };
}

QString OnboardingModel::transcriptionRow(BackendDeployment deployment)
{
    return deployment == BackendDeployment::local
        ? QStringLiteral("pocketsphinx \u2014 on this computer, no server copy")
        : QStringLiteral("deepgram nova-3 \u2014 server-side");
}

bool OnboardingModel::accessibilityGranted() const
{
    return m_inputs.permissions && m_inputs.permissions->accessibility() == PermissionStatus::granted;
}

BindingPreviewModel* OnboardingModel::makeBindingPreview(QObject* pane)
{
    BindingPreviewModel::Services inputs;
    inputs.permissions = m_inputs.permissions;
    inputs.keyCodeOf = m_inputs.keyCodeOf;
    inputs.after = m_inputs.after;
    // The preview may belong to a pane and outlive this model, so its callback holds the model
    // weakly.
    QPointer<OnboardingModel> self(this);
    inputs.onBindingConfirmed = [self] {
        if (self)
            self->confirmBinding();
    };
    auto* model = new BindingPreviewModel(std::move(inputs), pane ? pane : this);
    // The parent decides when the preview dies: the pane, or this model when there is none. C++
    // ownership keeps the QML engine's garbage collector from deleting it as well.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

// Returns null when there is no factory or it yields no meter, so a caller has to cope with having
// no model. The empty third argument selects the default clock.
MicCheckModel* OnboardingModel::makeMicCheck(QObject* pane)
{
    std::shared_ptr<MicLevelMeter> meter = m_inputs.makeMeter ? m_inputs.makeMeter() : nullptr;
    if (!meter)
        return nullptr;
    auto* model = new MicCheckModel(std::move(meter), m_inputs.permissions, {}, pane ? pane : this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

void OnboardingModel::goBack()
{
    if (m_step < 1)
        return;
    setStep(m_step - 1);
}

void OnboardingModel::goForward()
{
    if (m_step >= stepCount - 1) {
        close(OnboardingDismissal::finished());
        return;
    }
    setStep(m_step + 1);
}

void OnboardingModel::skip()
{
    close(OnboardingDismissal::skipped(m_step));
}

// A hold that completes after the user has left step 1 must neither change the binding nor skip
// another step. A missing service only loses its own setting; the walkthrough still moves on.
void OnboardingModel::confirmBinding()
{
    if (m_step != 1)
        return;
    if (m_inputs.hotkeys)
        m_inputs.hotkeys->updateRecordBinding(HotkeyBinding { fnKeyCode, 0 });
    if (m_inputs.defaults)
        m_inputs.defaults->setValue(
            SettingsKeys::recordingMode, RecordingModes::rawValue(RecordingMode::holdOrDoubleTap));
    goForward();
}

void OnboardingModel::close(OnboardingDismissal dismissal)
{
    // The holds are given back first, while the model certainly still exists, and without waiting
    // for the view to report it off screen.
    leaveScreen();
    // The presenter stores the outcome before anything fades; the stored outcome may
    // take the first-run gate, and this model with it, away.
    QPointer<OnboardingModel> self(this);
    if (m_inputs.onDismiss)
        m_inputs.onDismiss(dismissal);
    // Either callback may destroy this model, so the guard is tested after each; going on would
    // read m_inputs from a deleted object.
    if (!self)
        return;
    if (m_inputs.hide)
        m_inputs.hide();
    if (!self)
        return;
    // Rewinding at once could show the first step in a window that is still fading. After the
    // delay, a walkthrough shown again begins at step 0.
    m_inputs.after(resetDelay, this, [this] { setStep(0); });
}

} // namespace quorvik
