#pragma once

namespace quorvik {

// What the test-microphone level monitor is doing.
enum class MicState { idle, running, denied, error };

} // namespace quorvik
