#pragma once

#include "Shell/LocalBackendRunner.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace quorvik::test {

// A computer's local backends as a table: the ports where this user's backend answers
// and the process ids that are local backends. `start` makes one (a new id, answering
// on its port) unless `startError` is set; `stop` ends it. Every start and stop is kept.
class FakeLocalBackendRunner : public LocalBackendRunner {
public:
    QSet<quint16> answering;
    QSet<qint64> backends;
    std::optional<LocalBackendError> startError;
    qint64 nextPid = 4100;
    QList<quint16> started;
    QList<qint64> stopped;

    [[nodiscard]] tl::expected<qint64, LocalBackendError> start(quint16 port) override
    {
        started.append(port);
        if (startError)
            return tl::unexpected(*startError);
        const qint64 pid = nextPid++;
        backends.insert(pid);
        answering.insert(port);
        m_portOf.insert(pid, port);
        return pid;
    }
    [[nodiscard]] bool answers(quint16 port) override { return answering.contains(port); }
    [[nodiscard]] bool isLocalBackend(qint64 pid) override { return backends.contains(pid); }
    void stop(qint64 pid) override
    {
        stopped.append(pid);
        backends.remove(pid);
        answering.remove(m_portOf.take(pid));
    }

    // A backend running already, as another start of the program left it.
    void runAlready(qint64 pid, quint16 port)
    {
        backends.insert(pid);
        answering.insert(port);
        m_portOf.insert(pid, port);
    }

private:
    QHash<qint64, quint16> m_portOf;
};

} // namespace quorvik::test
