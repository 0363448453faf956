#pragma once

#include "Stores/ClipboardHistory.h"
#include "Stores/PendingTranscriptions.h"
#include "Transcription/CleanupService.h"
#include "Transcription/TranscriptionService.h"

#include "support/FakeRecordingEncoding.h"
#include "support/FakeTokenSource.h"
#include "support/PipelineHarness.h"
#include "support/TestBackend.h"

#include <memory>
#include <optional>

namespace quorvik::test {

// The real History and pending queue, and the real transcription and clean-up clients
// talking to a test backend. The stores are those of one folder ("pending" and
// "clipboard.sqlite" in it), or start detached and follow switchTo() as the container
// switches them, below the data folder.
struct RealStores {
    static inline const QString transcribePath = QStringLiteral("/functions/v1/transcribe");
    static inline const QString cleanupPath = QStringLiteral("/functions/v1/cleanup");

    TestBackend backend;
    FakeTokenSource tokens;
    std::unique_ptr<UserDefaults> settings = UserDefaults::makeTemporary();
    TranscriptionService transcription { backend.url(transcribePath), tokens };
    CleanupService cleanup { backend.url(cleanupPath), tokens };
    PendingTranscriptions pending;
    ClipboardHistory history;

    explicit RealStores(const std::optional<QString>& storesFolder)
        : pending(storesFolder ? std::optional(*storesFolder + QStringLiteral("/pending")) : std::nullopt)
        , history(*settings, std::make_shared<FakeRecordingEncoding>(),
              storesFolder ? std::optional(*storesFolder + QStringLiteral("/clipboard.sqlite")) : std::nullopt)
    {
    }
};

// The pipeline over the real stores and services, on the real clock and not wired up;
// the desktop's parts are the harness's fakes.
struct StoresPipeline : RealStores, PipelineHarness {
    using RealStores::cleanup;
    using RealStores::history;
    using RealStores::pending;
    using RealStores::transcription;

    explicit StoresPipeline(const std::optional<QString>& storesFolder = std::nullopt)
        : RealStores(storesFolder)
        , PipelineHarness({ .mode = std::nullopt,
              .wiredUp = false,
              .editorInFront = false,
              .manualClock = false,
              .defaults = settings.get(),
              .transcription = &transcription,
              .cleanup = &cleanup,
              .history = &history,
              .pending = &pending })
    {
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
