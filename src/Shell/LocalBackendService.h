#pragma once

#include "Shell/LocalBackendError.h"
#include "Shell/LocalBackendRunner.h"

#include <QString>
#include <QUrl>

#include <optional>

#include <tl/expected.hpp>

namespace quorvik {

// The local backend the program uses when no backend is configured: one of this
// user's already answering on its port is used as it is (a backend this program's
// earlier start left running after a crash is taken over, and stopped at quit like
// one started now); otherwise the backend is started as the program's child. The
// child's process id is recorded in the per-user runtime folder, so that the next
// start finds it. Main thread only.
class LocalBackendService {
public:
    // A fixed port, so that addresses the program keeps (the avatar's) hold across runs.
    static constexpr quint16 defaultPort = 45822;
    // The port of QUORVIK_LOCAL_BACKEND_PORT, else the default one.
    static quint16 configuredPort();
    // The per-user runtime folder the program's records live in.
    static QString defaultRecordFolder();
    static QUrl urlOf(quint16 port);

    LocalBackendService(LocalBackendRunner& runner, quint16 port, QString recordFolder);
    // Stops the backend it started or took over.
    ~LocalBackendService();
    LocalBackendService(const LocalBackendService&) = delete;
    LocalBackendService& operator=(const LocalBackendService&) = delete;

    // The backend's address, started when none of this user's answers on the port.
    [[nodiscard]] tl::expected<QUrl, LocalBackendError> ensureRunning();
    // Stops the backend this program started or took over; one it found running
    // otherwise (started by hand, say) is left running.
    void stop();

    // The process stopped at quit, if any.
    std::optional<qint64> ownedProcess() const { return m_owned; }
    QString recordPath() const;

private:
    std::optional<qint64> recordedProcess() const;
    bool record(qint64 pid) const;
    void forgetRecord() const;

    LocalBackendRunner& m_runner;
    quint16 m_port;
    QString m_recordFolder;
    std::optional<qint64> m_owned;
};

} // namespace quorvik
