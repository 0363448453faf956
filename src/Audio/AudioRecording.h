#pragma once

#include "Audio/AudioRecorderError.h"
#include "Audio/AudioRecorderState.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <tl/expected.hpp>

#include <optional>

namespace quorvik {

// A recorder of one utterance at a time into a complete audio file.
class AudioRecording {
public:
    virtual ~AudioRecording() = default;

    virtual AudioRecorderState state() const = 0;
    [[nodiscard]] virtual QCoro::Task<tl::expected<void, AudioRecorderError>> start() = 0;
    // The whole file once the recording has stopped, or none.
    virtual QCoro::Task<std::optional<QByteArray>> stop() = 0;
};

} // namespace quorvik
