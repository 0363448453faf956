#pragma once

#include "Audio/AudioInput.h"
#include "Shell/MicrophoneAccess.h"

namespace quorvik {

// The microphone permission as Linux has it: no consent prompt; the audio input's own
// authorisation (the audio server grants every local client its sources), whether or
// not a microphone is plugged in. A request asks nobody and answers with the same.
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
