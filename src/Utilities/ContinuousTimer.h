#pragma once

#include <QObject>

#include <chrono>
#include <memory>

class QSocketNotifier;

namespace quorvik {

// A single-shot timer on the clock that keeps counting while the computer sleeps
// (ContinuousClock), so a long period ends on time after a suspend rather than the
// time slept too late. Lives on the thread that created it; tests replace it.
class ContinuousTimer : public QObject {
    Q_OBJECT
public:
    explicit ContinuousTimer(QObject* parent = nullptr);
    ~ContinuousTimer() override;

    // (Re)starts the timer: `timeout` fires once, `interval` from now.
    virtual void start(std::chrono::milliseconds interval);
    virtual void stop();
    virtual bool isActive() const;

signals:
    void timeout();

private:
    void expired();

    int m_fd = -1;
    bool m_active = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvik
