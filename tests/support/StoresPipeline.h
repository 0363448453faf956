#pragma once

#include "Pipeline/RecordingPipeline.h"
#include "Stores/ClipboardHistory.h"
#include "Stores/PendingTranscriptions.h"
#include "Transcription/CleanupService.h"
#include "Transcription/TranscriptionService.h"

#include "support/FakeDictationRecorder.h"
#include "support/FakeRecordingEncoding.h"
#include "support/FakeTokenSource.h"
#include "support/FakeWorkspace.h"
#include "support/PipelineFakes.h"
#include "support/TestBackend.h"

#include <memory>
#include <optional>

namespace quorvik::test {

// The pipeline over the real History and pending queue and the real transcription and
// clean-up clients talking to a test backend; the desktop's parts are fakes. The stores
// are those of one folder ("pending" and "clipboard.sqlite" in it), or start detached
// and follow switchTo() as the container switches them, below the data folder.
struct StoresPipeline {
    static inline const QString transcribePath = QStringLiteral("/functions/v1/transcribe");
    static inline const QString cleanupPath = QStringLiteral("/functions/v1/cleanup");

    TestBackend backend;
    FakeTokenSource tokens;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeTemporary();
    TranscriptionService transcription { backend.url(transcribePath), tokens };
    CleanupService cleanup { backend.url(cleanupPath), tokens };
    PendingTranscriptions pending;
    ClipboardHistory history;
    FakeDictationRecorder recorder;
    FakeRewriting rewrite;
    FakeIndicator indicator;
    FakeAuthenticating auth;
    FakeHotkeyHandling hotkeys;
    SilentSoundPlayer player;
    RecordingSounds sounds { *defaults, player };
    FakeWorkspace workspace;
    FakePasting paste;
    FakeAssistant assistant;
    FakeActionExecutor actionExecutor;
    std::unique_ptr<RecordingPipeline> pipeline;

    explicit StoresPipeline(const std::optional<QString>& storesFolder = std::nullopt)
        : pending(storesFolder ? std::optional(*storesFolder + QStringLiteral("/pending")) : std::nullopt)
        , history(*defaults, std::make_shared<FakeRecordingEncoding>(),
              storesFolder ? std::optional(*storesFolder + QStringLiteral("/clipboard.sqlite")) : std::nullopt)
    {
        RecordingPipeline::Collaborators c;
        c.recorder = &recorder;
        c.transcription = &transcription;
        c.cleanupFormatter = &cleanup;
        c.rewrite = &rewrite;
        c.paste = &paste;
        c.history = &history;
        c.indicator = &indicator;
        c.auth = &auth;
        c.hotkeys = &hotkeys;
        c.sounds = &sounds;
        c.pending = &pending;
        c.assistant = &assistant;
        c.actionExecutor = &actionExecutor;
        c.workspace = &workspace;
        c.defaults = defaults.get();
        pipeline = std::make_unique<RecordingPipeline>(std::move(c));
    }

    // As the container does on a change of the signed-in user.
    void switchTo(const std::optional<QString>& user)
    {
        history.switchTo(user);
        pending.switchTo(user);
        pending.rescan();
    }
};

} // namespace quorvik::test
