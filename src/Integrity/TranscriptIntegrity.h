#pragma once

#include "Integrity/TranscriptEditCost.h"
#include "Integrity/TranscriptGateTokens.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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

// Every gate token of every dictionary output: raw tokens the alignment may not replace.
QSet<QString> vocabularyGuardTokens(const QStringList& vocabulary);
// The gate token of every dictionary output that is a single token.
QSet<QString> vocabularyMergeTerms(const QStringList& vocabulary);

namespace detail {
// The raw text's scanned tokens with the dictionary's "x -> y" rewrites applied
// (longest source first), and per token whether only whitespace came before it.
FlaggedTokens expandedTokens(const QString& text, const QStringList& vocabulary);
// Those tokens made canonical: the raw side of the comparison.
FlaggedTokens rawGateTokens(const QString& text, const QStringList& vocabulary);
// The token list with every filler phrase (longest first) taken out.
QStringList removing(const QList<QStringList>& phrases, const QStringList& tokens);
// The text each distinct entry stands for: the replacement, or the term itself.
QStringList vocabularyOutputs(const QStringList& vocabulary);
} // namespace detail

} // namespace quorvik::TranscriptIntegrity
