#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_interface;
class QSocketNotifier;

namespace quorvik {

// A connection of the program's own to the Wayland compositor ($WAYLAND_DISPLAY), apart
// from Qt's: the clipboard and the keyboard roles speak protocols Qt does not, and an
// unfocused client's requests on Qt's connection are refused. Its events are read and
// dispatched on the main thread as they come. One per role that needs it.
class WaylandConnection : public QObject {
    Q_OBJECT
public:
    struct Global {
        std::uint32_t name = 0;
        QString interface;
        std::uint32_t version = 0;
    };

    // Connects and lists the compositor's globals; `isConnected()` says whether it could.
    // `socket` empty means $WAYLAND_DISPLAY.
    explicit WaylandConnection(const QString& socket = {}, QObject* parent = nullptr);
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    bool isConnected() const { return m_display != nullptr && !m_broken; }
    wl_display* display() const { return m_display; }
    const QList<Global>& globals() const { return m_globals; }
    // The offered version of that interface, 0 when it is not offered.
    std::uint32_t versionOf(const char* interface) const;
    // Binds the global of that interface at the lower of `version` and the offered one;
    // null when it is not offered.
    void* bind(const wl_interface* interface, std::uint32_t version) const;
    // The first seat, bound once; null without one.
    wl_seat* seat();

    // Sends what was asked and waits until the compositor has answered all of it,
    // dispatching the events that come back; false once the connection broke.
    bool roundtrip();
    // Sends what was asked without waiting.
    void flush();
    // Reads and dispatches whatever events have come (the main loop does it by itself).
    void dispatchPending();

    // "wl_seat 8, zwlr_data_control_manager_v1 2, ...", for the start-up log.
    QString describeGlobals() const;

signals:
    // The compositor went away or the connection broke; every role on it stops.
    void disconnected();

private:
    static void onGlobal(
        void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void readEvents();
    void breakDown();

    wl_display* m_display = nullptr;
    bool m_broken = false;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    QList<Global> m_globals;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvik
