#pragma once

#include "Vocabulary/VocabularyTerm.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvik {

class UserDefaults;

// The per-user copy of the dictionary ("vocabulary.terms." + the user id, the JSON
// array of the terms' cached form) and the one active keyterm snapshot
// ("vocabulary.keyterms.active") that every dictation request sends. The vocabulary
// service is the only writer; readers of the snapshot need neither it nor the network.
namespace VocabularyLocalStore {

// Replaces the user's copy; a list that cannot be encoded leaves the old copy.
void save(const QList<VocabularyTerm>& terms, const QString& userID, UserDefaults& defaults);
// The user's copy in stored order; empty when there is none or it cannot be read (the
// bytes stay until the next save).
QList<VocabularyTerm> load(const QString& userID, const UserDefaults& defaults);
// The keyterms of the list; an empty keyterm list removes the key.
void publishSnapshot(const QList<VocabularyTerm>& terms, UserDefaults& defaults);
void clearSnapshot(UserDefaults& defaults);
// The snapshot, or an empty list.
QStringList keyterms(const UserDefaults& defaults);
// The snapshot in the program's own settings file.
QStringList keytermsForDictation();

// "vocabulary.terms." + the user id. A UUID-shaped id (what the backend hands out)
// stands as it is; any other character than letters, digits, "-", "_" and "." is
// percent-encoded, so that an id can never reach another key or make a settings group.
QString termsKey(const QString& userID);

} // namespace VocabularyLocalStore
} // namespace quorvik
