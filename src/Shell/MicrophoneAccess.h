#pragma once

#include <QCoro/QCoroTask>

namespace quorvik {

// The system's say over the microphone: its current authorisation and, where the
// system asks the user, the request. On Linux the audio server decides and nothing
// asks the user; the "not determined" state comes only from tests.
class MicrophoneAccess {
public:
    enum class Status { notDetermined, restricted, denied, authorized };

    virtual ~MicrophoneAccess() = default;

    virtual Status status() = 0;
    // Asks for access; the answer may take as long as the user does.
    virtual QCoro::Task<bool> requestAccess() = 0;
};

} // namespace quorvik
