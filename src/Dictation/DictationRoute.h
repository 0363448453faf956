#pragma once

namespace quorvik {

// The route one capture takes: the system's on-device recogniser, Parakeet, or the
// cloud (live streaming with batch fallback).
enum class DictationRoute { appleSpeech, parakeet, cloud };

} // namespace quorvik
