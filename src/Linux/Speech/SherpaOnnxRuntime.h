#pragma once

#include "Logging/Logger.h"
#include "OnDevice/Parakeet/ParakeetRuntime.h"

#include <QString>

#include <memory>
#include <mutex>

namespace quorvik {

// The Parakeet engine's speech library: sherpa-onnx's shared library, opened at run time
// from a folder of the program's own (never the system's library path). It is probed
// once, the first time anything asks about it (from any thread), never when made: the
// library and the ONNX runtime under it cost a launch tens of milliseconds, and most
// launches never use the engine. It serves only when it opens, has every function the
// adapter uses, and reports exactly the pinned version; otherwise it is unavailable for
// the whole process, with one log line saying why.
class SherpaOnnxRuntime : public ParakeetRuntime {
public:
    static constexpr char libraryName[] = "libsherpa-onnx-c-api.so";

    // The folder beside the program that holds the library: "sherpa-onnx" next to the
    // executable (the build tree), else "sherpa-onnx" in the program's own library folder
    // (installed: AppConstants::privateLibraryFolder()).
    static QString defaultFolder();
    // The version this build declares its functions for.
    static QString pinnedVersion();

    static std::shared_ptr<SherpaOnnxRuntime> probe(
        const QString& folder = defaultFolder(), const QString& version = pinnedVersion());
    ~SherpaOnnxRuntime() override;

    bool isAvailable() const override;
    QString unavailableReason() const;
    QString version() const;

    tl::expected<std::shared_ptr<ParakeetRecognizer>, QString> load(const ParakeetModelFiles& files) override;

    // The opened library; opaque outside the adapter.
    struct Library;

private:
    SherpaOnnxRuntime();
    void open() const;
    void openOnce() const;

    const Logger m_log { LogCategory::parakeetRuntime };
    QString m_folder;
    QString m_version;
    mutable std::once_flag m_opened;
    // Set once, inside `m_opened`, and only read after it.
    mutable std::shared_ptr<Library> m_library;
    mutable QString m_unavailableReason;
};

} // namespace quorvik
