#pragma once

#include "Hotkeys/KeyboardLayout.h"

#include <QByteArray>

#include <mutex>

struct xcb_connection_t;

namespace quorvik {

// Key names from the X server's current keymap and active layout group, read afresh
// on every call so names follow a layout switch at once.
class X11KeyboardLayout : public KeyboardLayout {
public:
    // `displayName` empty means $DISPLAY.
    explicit X11KeyboardLayout(QByteArray displayName = {});
    ~X11KeyboardLayout() override;

    std::optional<QString> characterForKey(std::uint16_t keyCode) const override;

private:
    bool ensureConnection() const;
    void disconnect() const;

    QByteArray m_displayName;
    mutable std::mutex m_mutex;
    mutable xcb_connection_t* m_connection = nullptr;
    mutable std::int32_t m_deviceId = -1;
};

} // namespace quorvik
