#pragma once

#include "Hotkeys/RecordingMode.h"
#include "Pipeline/RecordingPipeline.h"

#include "Config/SettingsKeys.h"
#include "support/FakeDictationRecorder.h"
#include "support/FakeWorkspace.h"
#include "support/ManualContinuousTimer.h"
#include "support/PipelineFakes.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <optional>

namespace quorvik::test {

// Where the pipeline's tests differ: how the pipeline starts, the roles it runs
// without, and the parts that take the place of the harness's own fakes.
struct PipelineOptions {
    // Written to the settings first; the settings' own when unset.
    std::optional<RecordingMode> mode = RecordingMode::toggle;
    // The hotkey callbacks connected and the hotkeys registered, as the program does;
    // tests that drive the roads themselves start without.
    bool wiredUp = true;
    // "org.example.Editor" (window 7) is frontmost when a capture starts.
    bool editorInFront = true;
    // The clock (`now`) and the double-tap wait (`tapTimer`) in the test's hands; the
    // real ones when unset.
    bool manualClock = true;
    // Without these the pipeline runs as the program does when they are missing.
    bool pendingQueue = true;
    bool askAndRewrite = true; // the rewrite, the assistant and its action executor

    // In the place of the harness's fakes, when set.
    UserDefaults* defaults = nullptr;
    HotkeyHandling* hotkeys = nullptr;
    Transcribing* transcription = nullptr;
    CleanupFormatting* cleanup = nullptr;
    Pasting* paste = nullptr;
    ClipboardHistoring* history = nullptr;
    PendingTranscribing* pending = nullptr;
};

// A recording pipeline over every fake, in toggle mode, with the clock in the test's
// hands; wired up, so the hotkey callbacks reach it as they do in the program. The
// fakes that only record what they are told (quality reports, edit watching, uploads,
// Ask history, usage refreshes, summaries) are always connected.
struct PipelineHarness {
    std::unique_ptr<UserDefaults> ownDefaults;
    UserDefaults* defaults; // `ownDefaults` unless the options bring other settings
    FakeDictationRecorder recorder;
    FakeTranscribing transcription;
    FakeCleanupFormatting cleanup;
    FakeRewriting rewrite;
    FakeIndicator indicator;
    FakeAuthenticating auth;
    FakeHotkeyHandling hotkeys;
    SilentSoundPlayer player;
    RecordingSounds sounds { *defaults, player };
    FakeQualityReporter quality;
    FakeEditWatcher editWatcher;
    FakeWorkspace workspace;
    FakePasting paste;
    FakeHistory history;
    FakeUploader uploader;
    FakeAssistant assistant;
    FakeActionExecutor actionExecutor;
    FakeAskHistory askHistory;
    FakePending pending;
    int usageRefreshes = 0;
    ContinuousInstant now { std::chrono::seconds(100) };
    ManualContinuousTimer* tapTimer = nullptr; // the double-tap wait, once the pipeline made it
    QStringList summaries;
    std::unique_ptr<RecordingPipeline> pipeline;

    explicit PipelineHarness(const PipelineOptions& options = {})
        : ownDefaults(options.defaults ? nullptr : UserDefaults::makeTemporary())
        , defaults(options.defaults ? options.defaults : ownDefaults.get())
    {
        if (options.mode)
            setMode(*options.mode);
        if (options.editorInFront)
            workspace.frontmost
                = Workspace::FrontmostApplication { QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 7 };
        RecordingPipeline::Collaborators c;
        c.recorder = &recorder;
        c.transcription = options.transcription ? options.transcription : &transcription;
        c.cleanupFormatter = options.cleanup ? options.cleanup : &cleanup;
        c.indicator = &indicator;
        c.auth = &auth;
        c.hotkeys = options.hotkeys ? options.hotkeys : &hotkeys;
        c.sounds = &sounds;
        c.workspace = &workspace;
        c.defaults = defaults;
        c.quality = &quality;
        c.editWatcher = &editWatcher;
        c.paste = options.paste ? options.paste : &paste;
        c.history = options.history ? options.history : &history;
        c.uploader = &uploader;
        c.askHistory = &askHistory;
        if (options.pending)
            c.pending = options.pending;
        else if (options.pendingQueue)
            c.pending = &pending;
        if (options.askAndRewrite) {
            c.rewrite = &rewrite;
            c.assistant = &assistant;
            c.actionExecutor = &actionExecutor;
        }
        c.scheduleUsageRefresh = [this] { ++usageRefreshes; };
        RecordingPipeline::Timing timing;
        if (options.manualClock) {
            timing.now = [this] { return now; };
            timing.makeTapTimer = [this] {
                auto timer = std::make_unique<ManualContinuousTimer>();
                tapTimer = timer.get();
                return timer;
            };
        }
        pipeline = std::make_unique<RecordingPipeline>(std::move(c), std::move(timing));
        pipeline->onSummary = [this](const QString& s) { summaries << s; };
        if (options.wiredUp)
            pipeline->wireUp();
    }

    void setMode(RecordingMode mode)
    {
        defaults->setValue(SettingsKeys::recordingMode, RecordingModes::rawValue(mode));
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Runs a callback of the hotkey service and lets the queued operation run.
    static void fire(const std::function<void()>& callback)
    {
        callback();
        settle();
    }
    // The record key pressed, released; the cancel key pressed.
    void press() { fire(hotkeys.onToggleRecord); }
    void release() { fire(hotkeys.onToggleRecordReleased); }
    void cancel() { fire(hotkeys.onCancelRecord); }
    void startRecording()
    {
        press();
        if (pipeline->holdSubState() == RecordingPipeline::HoldSubState::armed)
            release(); // hands-free needs the double tap; a plain press is enough in toggle mode
        QCOMPARE(pipeline->state(), RecordingPipeline::PipelineState::recording);
    }
    QList<IndicatorState> states() const
    {
        QList<IndicatorState> out;
        for (const auto& s : indicator.shown)
            out << s.state;
        return out;
    }
    std::optional<IndicatorState> lastShown() const { return indicator.last(); }
    std::optional<SoundFeedback::Cue> lastCue() const
    {
        return sounds.cues.isEmpty() ? std::nullopt : std::optional<SoundFeedback::Cue>(sounds.cues.last());
    }
};

} // namespace quorvik::test
