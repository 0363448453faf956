/*
 * Shares one system microphone request among all callers of requestAccessOnce. The first caller
 * asks and emits requestAnswered, callers arriving meanwhile await that signal, and later ones get
 * the remembered answer.
 */
#include "Shell/MicPermission.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace quorvik {

MicPermission::MicPermission(std::shared_ptr<MicrophoneAccess> access, QObject* parent)
    : QObject(parent)
    , m_access(std::move(access))
{
}

MicPermission::~MicPermission() = default;

QCoro::Task<bool> MicPermission::requestAccessOnce()
{
    using Status = MicrophoneAccess::Status;
    // Read afresh on each call, so access granted outside the program wins over a remembered
    // refusal.
    if (m_access->status() == Status::authorized)
        co_return true;
    if (m_pending) {
        // Wait for the answer the first caller is waiting for.
        const bool granted = co_await qCoro(this, &MicPermission::requestAnswered);
        co_return granted;
    }
    if (m_hasRequestedThisLaunch)
        co_return m_lastGranted;
    if (m_access->status() != Status::notDetermined)
        co_return false;

    // Both flags are set before the co_await, because other callers can run while this one is
    // suspended.
    m_hasRequestedThisLaunch = true;
    m_pending = true;
    // This object may be destroyed during the wait: the guarded pointer detects that, and the
    // shared copy keeps the access object alive.
    QPointer<MicPermission> self(this);
    const std::shared_ptr<MicrophoneAccess> access = m_access;
    const bool granted = co_await access->requestAccess();
    if (!self)
        co_return granted;
    m_lastGranted = granted;
    // Cleared before the signal, so its receivers no longer see a pending request.
    m_pending = false;
    emit requestAnswered(granted);
    co_return granted;
}

namespace {

// A free coroutine, so that nothing it needs lives in the callable that started it.
QCoro::Task<bool> requestThrough(QPointer<MicPermission> permission)
{
    if (!permission)
        co_return false;
    const bool granted = co_await permission->requestAccessOnce();
    co_return granted;
}

} // namespace

std::function<QCoro::Task<bool>()> MicPermission::requester()
{
    QPointer<MicPermission> self(this);
    return [self]() { return requestThrough(self); };
}

} // namespace quorvik
