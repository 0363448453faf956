#pragma once

#include "Audio/AudioInput.h"
#include "Shell/MicrophoneAccess.h"

namespace quorvik {

// The microphone permission as Linux has it: no consent prompt; access is there when
// the audio server answers and offers a microphone (monitors of outputs do not count).
// A request asks nobody and answers with the same test.
class AudioServerMicrophoneAccess : public MicrophoneAccess {
public:
    explicit AudioServerMicrophoneAccess(const AudioInput& input)
        : m_input(input)
    {
    }

    Status status() override;
    QCoro::Task<bool> requestAccess() override;

private:
    const AudioInput& m_input;
};

} // namespace quorvik
