#pragma once

#include "OnDevice/Parakeet/ParakeetCancelFlag.h"
#include "OnDevice/Parakeet/ParakeetModelFiles.h"

#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <vector>

namespace quorvik {

// One loaded Parakeet model in the speech library: it turns a whole recording into text.
class ParakeetRecognizer {
public:
    virtual ~ParakeetRecognizer() = default;
    // 16 kHz mono float samples of one whole recording, decoded from a fresh decoder
    // state (nothing carries over from an earlier call); the library's text as it came,
    // or its failure. Blocks; never on the main thread. Gives up early, as a failure,
    // when `cancel` is raised and the library lets it.
    [[nodiscard]] virtual tl::expected<QString, QString> transcribe(
        const std::vector<float>& samples, const ParakeetCancelFlag& cancel)
        = 0;
};

// The on-device speech library behind the Parakeet engine.
class ParakeetRuntime {
public:
    virtual ~ParakeetRuntime() = default;
    // Whether the library can run here; fixed for the process.
    virtual bool isAvailable() const = 0;
    // Creates a recogniser over the model files, with the library's default decoding
    // (greedy search on the CPU). Blocks; never on the main thread. The files must have
    // been checked first: a damaged model file may bring the library down.
    [[nodiscard]] virtual tl::expected<std::shared_ptr<ParakeetRecognizer>, QString> load(
        const ParakeetModelFiles& files)
        = 0;
};

} // namespace quorvik
