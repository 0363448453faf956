#pragma once

#include "Integrity/TranscriptEditCost.h"
#include "Integrity/TranscriptGateTokens.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Whether a cleaned-up, transcribed or live-final text may stand in for its raw
// transcript: the cheapest admissible edit between them is measured in word edits
// and disfluency edits and held to budgets that grow with the raw length.
//
// vocabulary holds the dictionary keyterms sent with the request: a term, or a term
// and its replacement joined by "->". ignoredWords are filler words or phrases.
namespace quorvik::TranscriptIntegrity {

// Nothing when the cleaned text cannot be an edit of the raw one at all: text out of
// nothing, nothing out of more than fillers, far more cleaned than raw tokens, or no
// admissible alignment.
std::optional<TranscriptEditCost> measureEdit(const QString& raw, const QString& cleaned,
    const QStringList& ignoredWords, const QStringList& vocabulary, bool allowsWordCorrections);

// measureEdit gives a cost and that cost is within its budgets.
bool preservesContent(const QString& raw, const QString& cleaned, const QStringList& ignoredWords,
    const QStringList& vocabulary, bool allowsWordCorrections);

// From the dictionary's outputs, as ids into a check's string table: every gate token
// (raw tokens the alignment may not replace), and the gate token of every output that
// is a single token (the terms a run of raw tokens may merge into).
struct VocabularyTerms {
    QSet<int> guard;
    QSet<int> mergeTerms;
};
VocabularyTerms vocabularyTerms(const QStringList& vocabulary, StringInterner& strings);

namespace detail {
// The raw text's scanned tokens with the dictionary's "x -> y" rewrites applied
// (longest source first), and per token whether only whitespace came before it.
FlaggedTokenIds expandedTokens(const QString& text, const QStringList& vocabulary, StringInterner& strings);
// Those tokens made canonical: the raw side of the comparison.
FlaggedTokenIds rawGateTokens(const QString& text, const QStringList& vocabulary, StringInterner& strings);
// The gate tokens of each ignored word that has any, longest phrase first.
std::vector<std::vector<int>> fillerPhrases(const QStringList& ignoredWords, StringInterner& strings);
// The token list with every filler phrase (longest first) taken out.
std::vector<int> removing(const std::vector<std::vector<int>>& phrases, const std::vector<int>& tokens);
// The text each distinct entry stands for: the replacement, or the term itself.
QStringList vocabularyOutputs(const QStringList& vocabulary);
} // namespace detail

} // namespace quorvik::TranscriptIntegrity
