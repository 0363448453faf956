#pragma once

#include "OnDevice/Parakeet/ParakeetRuntime.h"

#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace quorvik {

// The loaded Parakeet model in usable form, shared by the model manager and every
// capture made while it is loaded. Each call transcribes one whole recording from a
// fresh state; calls from several threads take turns. Never called on the main thread.
class ParakeetTranscriber {
public:
    // The library needs at least 0.3 s at 16 kHz.
    static constexpr std::size_t minimumSamples = 4800;
    static constexpr std::size_t warmUpSamples = 16000;

    explicit ParakeetTranscriber(std::shared_ptr<ParakeetRecognizer> recognizer);

    // Loads the files through the runtime and warms the model up on one second of
    // silence (a failing warm-up is ignored). Blocks.
    [[nodiscard]] static tl::expected<std::shared_ptr<ParakeetTranscriber>, QString> load(
        ParakeetRuntime& runtime, const ParakeetModelFiles& files);

    // Pads a recording shorter than `minimumSamples` with zeros at the end; longer ones
    // pass unchanged. The text comes back exactly as the library gave it.
    [[nodiscard]] tl::expected<QString, QString> transcribe(
        std::vector<float> samples, const ParakeetCancelFlag& cancel = {}) const;

    void warmUp() const;

private:
    std::shared_ptr<ParakeetRecognizer> m_recognizer;
    mutable std::mutex m_turn;
};

} // namespace quorvik
