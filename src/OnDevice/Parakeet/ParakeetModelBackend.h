#pragma once

#include "OnDevice/Parakeet/ParakeetDownloadProgressRelay.h"
#include "OnDevice/Parakeet/ParakeetModelError.h"
#include "OnDevice/Parakeet/ParakeetRuntime.h"
#include "OnDevice/Parakeet/ParakeetTranscriber.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace quorvik {

class BackendHTTP;

// The three things the model manager does with the model's files: check they are
// there, fetch them into the model's folder with progress, load them into a warmed-up
// transcriber. The folder is always the manager's; the backend never chooses it.
// Copyable; the operations may be shared between threads.
struct ParakeetModelBackend {
    using Transcriber = std::shared_ptr<ParakeetTranscriber>;
    using DownloadResult = tl::expected<void, ParakeetModelError>;
    using LoadResult = tl::expected<Transcriber, ParakeetModelError>;

    // Cheap and synchronous.
    std::function<bool(const QString& modelFolder)> modelsExist;
    // Both resume on the caller's thread; their work runs away from it.
    std::function<QCoro::Task<DownloadResult>(
        QString modelFolder, std::shared_ptr<ParakeetDownloadProgressRelay> progress)>
        download;
    std::function<QCoro::Task<LoadResult>(QString modelFolder)> load;

    // Where the archive comes from, as the build set it (an environment variable of the
    // same name overrides each): QUORVIK_PARAKEET_MODEL_URL, and QUORVIK_PARAKEET_SHA256,
    // the archive's digest when the build pins one.
    struct Source {
        QUrl archive;
        QByteArray sha256; // lower-case hex, or empty
        static Source fromBuild();
    };

    // The program's backend: the archive over `http` (BackendHTTP::shared() when absent),
    // written to "<archive name>.part" beside the model's folder and resumed from there,
    // checked, unpacked with its manifest; loads check every file against the manifest
    // before the runtime sees it.
    static ParakeetModelBackend speechPackage(
        std::shared_ptr<ParakeetRuntime> runtime, Source source, QPointer<BackendHTTP> http = {});
};

} // namespace quorvik
