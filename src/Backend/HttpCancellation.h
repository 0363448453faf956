#pragma once

#include <QObject>

#include <memory>

namespace quorvik {

class HttpCancellationState : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A handle that cancels the requests it was given to. Copies share one state, so
// the caller keeps a copy and hands another to BackendHTTP::send. Cancelling is
// final: a request sent with a cancelled handle fails at once.
class HttpCancellation {
public:
    HttpCancellation()
        : m_state(std::make_shared<HttpCancellationState>())
    {
    }

    void cancel() const { m_state->cancel(); }
    bool isCancelled() const { return m_state->isCancelled(); }

    // The object whose `cancelled` signal fires once, when cancel() is first called.
    HttpCancellationState* state() const { return m_state.get(); }

private:
    std::shared_ptr<HttpCancellationState> m_state;
};

} // namespace quorvik
