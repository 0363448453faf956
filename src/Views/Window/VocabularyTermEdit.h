#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

struct VocabularyTerm;

// What the dictionary entry editor opens with: the entry's id (none for a new entry),
// its term as stored and its replacement ("" when it has none). Equal member-wise.
struct VocabularyTermEdit {
    std::optional<QUuid> id;
    QString term;
    QString replacement;

    // The request for a new entry: no id, both texts empty.
    static VocabularyTermEdit newEntry() { return {}; }
    // An existing entry: its id and term, and its replacement trimmed ("" when none).
    static VocabularyTermEdit of(const VocabularyTerm& entry);

    bool operator==(const VocabularyTermEdit&) const = default;
};

// What the editor hands back on save: the trimmed term and, for a correction, the
// trimmed replacement ("" for a plain word).
struct VocabularyDraft {
    QString term;
    QString replacement;

    bool operator==(const VocabularyDraft&) const = default;
};

} // namespace quorvik
