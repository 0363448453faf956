#pragma once

#include <QString>

namespace quorvik::TimeFormatting {

// The short time-saved text of the Home panel: "59s", "1m 1s", "1h 1m", "1d 1h".
QString timeSaved(double seconds);

} // namespace quorvik::TimeFormatting
