#pragma once

#include <QStringList>

namespace quorvik {

class UserDefaults;

// The user's filler-word switch ("fillerWords.enabled", off when unset) and word list
// ("fillerWords.list": compact JSON array of strings stored as data; the 19 default
// words while nothing usable is stored). Keeps no copy: every read goes to the defaults.
namespace FillerWordsSettings {

const QStringList& defaultWords();

bool isEnabled(const UserDefaults& defaults);
// The stored list as stored, or the default list when it is missing, unreadable or empty.
QStringList words(const UserDefaults& defaults);
// The order of saved lists: by the code points of the canonically composed forms (not
// UTF-16 units, which order differently above U+FFFF; not the locale's collation).
bool codePointLess(const QString& a, const QString& b);
// Stores the list trimmed, lower-cased, without blanks or duplicates, sorted by code
// point; duplicates and order are judged on the canonically composed forms. An empty
// result removes the key.
void saveWords(const QStringList& words, UserDefaults& defaults);
// Forgets the stored list, so that the default list comes back.
void resetWords(UserDefaults& defaults);

} // namespace FillerWordsSettings
} // namespace quorvik
