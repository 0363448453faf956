#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace quorvik {

// A thread of its own that runs work items one after another, in the order they were
// queued. Objects created by a work item live on this thread, so their events and
// timers are handled here too, in the same order as the queued work.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    // Runs everything queued so far, then ends the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    void async(std::function<void()> work);
    // Waits for the work to run; never call it from the queue itself.
    void sync(const std::function<void()>& work);
    bool isCurrent() const { return QThread::currentThread() == m_thread.get(); }
    QThread* thread() const { return m_thread.get(); }

private:
    QString m_label;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr; // lives on m_thread
};

} // namespace quorvik
