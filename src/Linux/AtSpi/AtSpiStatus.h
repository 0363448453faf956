#pragma once

#include <optional>

namespace quorvik::AtSpiStatus {

// The session's switch for assistive technologies (org.a11y.Status on the AT-SPI bus
// launcher): while it is on, toolkits expose their accessibility trees, which the focus
// reader needs. Absent when the session has no AT-SPI bus.
std::optional<bool> isEnabled();
// Turns the switch on, as screen readers do; false when the bus refused or is absent.
bool enable();

} // namespace quorvik::AtSpiStatus
