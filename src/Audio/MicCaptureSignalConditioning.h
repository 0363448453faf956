#pragma once

#include <span>

namespace quorvik {

// Evens out a weak or hot microphone: one buffer's peak is brought to 0.9 with at
// most a fourfold boost. Near-silence, and any buffer holding a non-finite sample,
// is left alone.
namespace MicCaptureSignalConditioning {

// Scales the samples in place and returns the gain applied (exactly 1 when untouched).
float apply(std::span<float> samples);

} // namespace MicCaptureSignalConditioning

} // namespace quorvik
