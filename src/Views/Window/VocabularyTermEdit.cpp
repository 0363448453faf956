/*
 * Fills the editor's request from a stored entry, turning a missing replacement into empty text.
 */
#include "Views/Window/VocabularyTermEdit.h"

#include "Vocabulary/VocabularyTerm.h"

namespace quorvik {

VocabularyTermEdit VocabularyTermEdit::of(const VocabularyTerm& entry)
{
    return { entry.id, entry.term, entry.expansion().value_or(QString()) };
}

} // namespace quorvik
