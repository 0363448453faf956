#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Finds, in the user's correction of a dictated text, the phrases worth learning as
// dictionary terms: misheard words replaced by names, acronyms and special spellings,
// never rewrites, changes of capitals, changes of mind or private details. Pure; any
// thread.
namespace quorvik::CorrectionLearner {

inline constexpr qsizetype maxPhrases = 3;
inline constexpr qsizetype maxPhraseWords = 3;
inline constexpr qsizetype maxPhraseLength = 80; // characters
inline constexpr qsizetype maxHunkTokens = 3;
inline constexpr qsizetype rewriteHunks = 4;

// At most three phrases in the edited text's order and spelling, none equal apart from
// capitals to a member of `existing` or to an earlier phrase. `isKnownWord` is only
// asked about spellings that `lookupWords` returns for the same texts.
QStringList learnedTerms(const QString& original, const QString& edited,
    const std::function<bool(const QString&)>& isKnownWord, const QSet<QString>& existing);

// Every spelling `learnedTerms` may ask its predicate about, composed; empty when the
// edit holds no correction worth learning from.
QSet<QString> lookupWords(const QString& original, const QString& edited);

} // namespace quorvik::CorrectionLearner
