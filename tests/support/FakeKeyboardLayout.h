#pragma once

#include "Hotkeys/KeyboardLayout.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace quorvik::test {

// A keyboard layout that types what its table says; a key not in it types nothing.
class FakeKeyboardLayout : public KeyboardLayout {
public:
    explicit FakeKeyboardLayout(std::map<std::uint16_t, QString> keys)
        : m_keys(std::move(keys))
    {
    }
    std::optional<QString> characterForKey(std::uint16_t keyCode) const override
    {
        const auto it = m_keys.find(keyCode);
        return it == m_keys.end() ? QString() : it->second;
    }

private:
    std::map<std::uint16_t, QString> m_keys;
};

} // namespace quorvik::test
