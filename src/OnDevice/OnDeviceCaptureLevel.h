#pragma once

#include "Audio/AudioPCMBuffer.h"

namespace quorvik {

// The level both on-device engines show on the indicator for a microphone buffer.
namespace OnDeviceCaptureLevel {

// RMS of the first channel times 12, clamped to 0 ... 1 (an RMS of 1/12 already shows
// full scale); 0 for a buffer without float samples, an empty one, or one whose sum is
// not a number. Pure; any thread.
float indicatorLevel(const AudioPCMBuffer& buffer);

} // namespace OnDeviceCaptureLevel
} // namespace quorvik
