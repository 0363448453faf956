#pragma once

#include "Live/DictationProcessingPolicy.h"

namespace quorvik {

class UserDefaults;

// The processing policy of a capture that starts now, from the settings in force:
// clean-up always requested, the filler-word switch and list as stored (the list even
// while removal is off), and the active keyterm snapshot (empty when absent).
namespace DictationPolicySnapshot {

DictationProcessingPolicy snapshot(const UserDefaults& defaults);

} // namespace DictationPolicySnapshot
} // namespace quorvik
