#pragma once

namespace quorvik {

// What the onboarding microphone meter is doing. A capture that fails brings the
// meter back to idle: there is no error state.
enum class MeterState { idle, metering, denied };

} // namespace quorvik
