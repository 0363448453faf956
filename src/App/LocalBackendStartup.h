#pragma once

#include "Shell/LocalBackendError.h"
#include "Shell/LocalBackendRunner.h"
#include "Shell/LocalBackendService.h"

#include <QMessageBox>
#include <QPointer>

#include <memory>
#include <optional>

namespace quorvik {

// The program's own backend when none is configured: before any service reads the
// backend's address, the local backend (started, or found running) becomes the
// program's, as though its address had been set in the environment. A failure is
// logged, and shown on screen once the program is up; the program starts either way,
// signed-out work and settings still usable. What it started stops when it goes.
class LocalBackendStartup {
public:
    // Qt adds " — Quorvik" on screen.
    static constexpr char windowTitle[] = "Local backend";

    explicit LocalBackendStartup(std::unique_ptr<LocalBackendRunner> runner,
        quint16 port = LocalBackendService::configuredPort(),
        QString recordFolder = LocalBackendService::defaultRecordFolder());

    // Does nothing when a backend is configured.
    void prepare();
    const std::optional<LocalBackendError>& failure() const { return m_failure; }
    // The failure in a window of its own, in front, if there was one; it closes itself.
    // The program shows it after the first window its launch opens, which would cover it.
    QMessageBox* showFailure();
    LocalBackendService& service() { return m_service; }

private:
    std::unique_ptr<LocalBackendRunner> m_runner;
    LocalBackendService m_service;
    std::optional<LocalBackendError> m_failure;
    QPointer<QMessageBox> m_box;
};

} // namespace quorvik
