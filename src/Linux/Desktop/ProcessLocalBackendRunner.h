#pragma once

#include "Shell/LocalBackendRunner.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <map>
#include <memory>

namespace quorvik {

// The local backend as a process of its own: `quorvik-local-backend` from the program's
// own library folder (the build tree's when the program runs from there), started as a
// child on 127.0.0.1. Its standard error is the program's; its first line of standard
// output says where it listens. A child outlives a crash of the program, so that the
// next start finds it.
class ProcessLocalBackendRunner : public LocalBackendRunner {
public:
    static constexpr char programName[] = "quorvik-local-backend";
    // The installed backend, else the one of the build tree beside the program.
    static QString defaultProgram();

    explicit ProcessLocalBackendRunner(
        QString program = defaultProgram(), std::chrono::milliseconds startTimeout = std::chrono::seconds(20));
    ~ProcessLocalBackendRunner() override;

    [[nodiscard]] tl::expected<qint64, LocalBackendError> start(quint16 port) override;
    [[nodiscard]] bool answers(quint16 port) override;
    [[nodiscard]] bool isLocalBackend(qint64 pid) override;
    void stop(qint64 pid) override;

    // Whether something listens on 127.0.0.1:`port` already.
    static bool portHeld(quint16 port);

private:
    QString m_program;
    std::chrono::milliseconds m_startTimeout;
    std::map<qint64, std::unique_ptr<QProcess>> m_children;
};

} // namespace quorvik
