#include "Linux/Audio/AudioServerMicrophoneAccess.h"

namespace quorvik {

MicrophoneAccess::Status AudioServerMicrophoneAccess::status()
{
    // The permission is the audio input's own answer. A machine with no microphone
    // plugged in has not refused anything: a capture then fails to start, which the
    // views show as such, instead of sending the user to grant what is granted.
    switch (m_input.authorization()) {
    case MicrophoneAuthorization::notDetermined:
        return Status::notDetermined;
    case MicrophoneAuthorization::restricted:
        return Status::restricted;
    case MicrophoneAuthorization::denied:
        return Status::denied;
    case MicrophoneAuthorization::authorized:
        return Status::authorized;
    }
    return Status::denied;
}

QCoro::Task<bool> AudioServerMicrophoneAccess::requestAccess()
{
    co_return status() == Status::authorized;
}

} // namespace quorvik
