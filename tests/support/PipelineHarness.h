#pragma once

#include "Hotkeys/RecordingMode.h"
#include "Pipeline/RecordingPipeline.h"

#include "Config/SettingsKeys.h"
#include "support/FakeDictationRecorder.h"
#include "support/FakeWorkspace.h"
#include "support/ManualContinuousTimer.h"
#include "support/PipelineFakes.h"

#include <QCoreApplication>

#include <memory>

namespace quorvik::test {

// A recording pipeline over every fake, in toggle mode, with the clock in the test's
// hands; wired up, so the hotkey callbacks reach it as they do in the program.
struct PipelineHarness {
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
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
    FakeWorkspace workspace;
    FakePasting paste;
    FakeHistory history;
    FakeAssistant assistant;
    FakeActionExecutor actionExecutor;
    FakeAskHistory askHistory;
    FakePending pending;
    int usageRefreshes = 0;
    ContinuousInstant now { std::chrono::seconds(100) };
    QStringList summaries;
    std::unique_ptr<RecordingPipeline> pipeline;

    // `realHistory`, `realTranscription`: the pipeline's instead of the fakes.
    explicit PipelineHarness(ClipboardHistoring* realHistory = nullptr, Transcribing* realTranscription = nullptr)
    {
        defaults->setValue(SettingsKeys::recordingMode, RecordingModes::rawValue(RecordingMode::toggle));
        workspace.frontmost
            = Workspace::FrontmostApplication { QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 7 };
        RecordingPipeline::Collaborators c;
        c.recorder = &recorder;
        c.transcription = realTranscription ? realTranscription : &transcription;
        c.cleanupFormatter = &cleanup;
        c.rewrite = &rewrite;
        c.indicator = &indicator;
        c.auth = &auth;
        c.hotkeys = &hotkeys;
        c.sounds = &sounds;
        c.workspace = &workspace;
        c.defaults = defaults.get();
        c.quality = &quality;
        c.paste = &paste;
        c.history = realHistory ? realHistory : &history;
        c.assistant = &assistant;
        c.actionExecutor = &actionExecutor;
        c.askHistory = &askHistory;
        c.pending = &pending;
        c.scheduleUsageRefresh = [this] { ++usageRefreshes; };
        RecordingPipeline::Timing timing;
        timing.now = [this] { return now; };
        timing.makeTapTimer = [] { return std::make_unique<ManualContinuousTimer>(); };
        pipeline = std::make_unique<RecordingPipeline>(std::move(c), std::move(timing));
        pipeline->onSummary = [this](const QString& s) { summaries << s; };
        pipeline->wireUp();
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
    std::optional<IndicatorState> lastShown() const { return indicator.last(); }
    std::optional<SoundFeedback::Cue> lastCue() const
    {
        return sounds.cues.isEmpty() ? std::nullopt : std::optional<SoundFeedback::Cue>(sounds.cues.last());
    }
};

} // namespace quorvik::test
