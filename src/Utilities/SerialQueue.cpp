/*
 * Runs work on a private thread by posting it to m_context, an object living there, whose event
 * queue keeps the order.
 */
#include "Utilities/SerialQueue.h"

namespace quorvik {

SerialQueue::SerialQueue(const QString& label)
    : SerialQueue(label, nullptr)
{
}

SerialQueue::SerialQueue(const QString& label, QAbstractEventDispatcher* dispatcher)
    : m_label(label)
    , m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(label); // names the system thread too
    if (dispatcher)
        m_thread->setEventDispatcher(dispatcher);
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_context, &QObject::deleteLater);
    m_thread->start(QThread::HighPriority);
}

SerialQueue::~SerialQueue()
{
    // Events run in order, so once this empty item returns, all work queued earlier has run;
    // quit() alone could leave some undone.
    sync([] {});
    m_thread->quit();
    m_thread->wait();
}

void SerialQueue::async(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void SerialQueue::sync(const std::function<void()>& work)
{
    Q_ASSERT(!isCurrent());
    // Blocking on the queue's own thread would deadlock.
    QMetaObject::invokeMethod(m_context, work, Qt::BlockingQueuedConnection);
}

} // namespace quorvik
