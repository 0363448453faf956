#pragma once

#include "Shell/LocalBackendError.h"

#include <QtGlobal>

#include <tl/expected.hpp>

namespace quorvik {

// The local backend's process on this computer: started on a loopback port, asked
// whether one of this user's answers on a port, stopped. Every call waits for its
// answer (they run before the event loop, and at quit).
class LocalBackendRunner {
public:
    virtual ~LocalBackendRunner() = default;

    // Starts the backend on 127.0.0.1:`port` and waits until it says it listens; its
    // process id.
    [[nodiscard]] virtual tl::expected<qint64, LocalBackendError> start(quint16 port) = 0;
    // Whether this user's local backend answers on 127.0.0.1:`port`: it answers the
    // health request as the local backend, and the listening socket is this user's.
    [[nodiscard]] virtual bool answers(quint16 port) = 0;
    // Whether the process is a local backend of this user's (a recorded process id
    // may have ended, or have been given to another program since).
    [[nodiscard]] virtual bool isLocalBackend(qint64 pid) = 0;
    // Ends the process and waits for it to end.
    virtual void stop(qint64 pid) = 0;
};

} // namespace quorvik
