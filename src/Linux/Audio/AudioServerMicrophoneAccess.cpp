#include "Linux/Audio/AudioServerMicrophoneAccess.h"

namespace quorvik {

MicrophoneAccess::Status AudioServerMicrophoneAccess::status()
{
    return m_input.devices().isEmpty() ? Status::denied : Status::authorized;
}

QCoro::Task<bool> AudioServerMicrophoneAccess::requestAccess()
{
    co_return status() == Status::authorized;
}

} // namespace quorvik
