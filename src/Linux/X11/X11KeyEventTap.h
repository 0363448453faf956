#pragma once

#include "Hotkeys/KeyEventTap.h"
#include "Linux/X11/X11SyntheticKeys.h"

#include <QByteArray>

#include <atomic>
#include <bitset>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

class QThread;

namespace quorvik {

// The keyboard of the whole X display, from a connection and a thread of its own.
//
// Every key press and release arrives as an XInput2 raw event on the root window,
// whoever has the focus. Raw events cannot be withheld from anyone, so each declared
// grab is also a passive key grab in synchronous mode: the server freezes the
// keyboard and hands us the event. We either keep it, and then see every following
// key event the same way until the grabbed key is released, or replay it to the
// window it was meant for, which also ends the grab. The raw copy and the grabbed
// copy of one event carry the same server time, so each event is decided once.
//
// A connection that breaks is made again, with growing pauses, until stop().
class X11KeyEventTap : public KeyEventTap {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11KeyEventTap(QByteArray displayName = {},
        std::chrono::milliseconds grabRetryDelay = std::chrono::milliseconds(100),
        std::chrono::milliseconds reconnectDelay = std::chrono::milliseconds(250));
    ~X11KeyEventTap() override;

    void start(const QString& threadName, QList<Grab> grabs, Handler handler, StatusHandler statusHandler) override;
    void setGrabs(QList<Grab> grabs) override;
    void stop() override;
    Status status() const override { return m_status.load(); }
    bool suppressing() const override { return m_suppressing.load(); }

    // Cuts the display connection from our side, as a server that went away would.
    void dropConnection();

private:
    struct Decision {
        bool valid = false;
        std::uint8_t keycode = 0;
        bool press = false;
        std::uint32_t time = 0;
        bool consume = false;
    };
    struct XGrab {
        std::uint8_t keycode;
        std::uint16_t mask;
    };

    void run();
    bool connectDisplay();
    void disconnectDisplay();
    bool installGrabs();
    bool tryGrabs(bool keepPartial);
    void releaseGrabs();
    void process(xcb_generic_event_t* event);
    bool decide(std::uint8_t keycode, bool press, std::uint32_t time, bool fromGrab, bool repeatHint);
    void setStatus(Status status);
    bool waitForWake(std::chrono::milliseconds timeout);
    void readWake();

    const QByteArray m_displayName;
    const std::chrono::milliseconds m_grabRetryDelay;
    const std::chrono::milliseconds m_reconnectDelay;

    QThread* m_thread = nullptr;
    int m_wakeFd = -1;
    std::atomic<Status> m_status { Status::stopped };
    std::atomic<bool> m_suppressing { false };

    // Commands from the main thread.
    std::mutex m_commandMutex;
    bool m_stopRequested = false;
    bool m_dropRequested = false;
    std::optional<QList<Grab>> m_pendingGrabs;

    // Owned by the tap thread while it runs.
    Handler m_handler;
    StatusHandler m_statusHandler;
    QList<Grab> m_grabs;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_xiOpcode = 0;
    std::vector<XGrab> m_xgrabs;
    std::bitset<256> m_pressed;
    Decision m_pending; // the latest raw event's decision, until its grabbed copy comes
    std::optional<std::uint8_t> m_grabbingKey; // the key whose press started the grab holding the keyboard
    X11SyntheticKeys::Reader m_synthetic;
};

} // namespace quorvik
