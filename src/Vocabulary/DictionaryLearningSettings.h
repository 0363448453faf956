#pragma once

namespace quorvik {

class UserDefaults;

// Whether the dictionary learns from the user's corrections: "dictionary.learnFromEdits",
// on when the key holds no value.
namespace DictionaryLearningSettings {

bool learnFromEdits(const UserDefaults& defaults);

} // namespace DictionaryLearningSettings
} // namespace quorvik
