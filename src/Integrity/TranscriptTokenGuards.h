#pragma once

#include <QStringList>

// Tokens whose meaning a clean-up must never remove or replace: negations (also as a
// split contraction, don followed by t), anything holding a number, a clock suffix
// after digits, and tokens made with symbols.
namespace quorvik::TranscriptEditAlignment {

// Whether tokens[index] is guarded; index must lie within the list.
bool isGuarded(const QStringList& tokens, qsizetype index);
// The same for a token between its neighbours (null at either end of the list).
bool isGuarded(const QString& token, const QString* before, const QString* after);

// The rules that read the token alone: a negation, or any scalar that is not a letter
// or a mark (digits and other numbers, symbols). isGuarded adds the rules that read a
// neighbour: the pieces of a split contraction and a clock suffix after digits.
bool isGuardedAlone(const QString& token);
// Whether the token's last character is the letter n.
bool endsWithLetterN(const QString& token);

// General category Nd, Nl or No.
bool isNumberScalar(char32_t scalar);

} // namespace quorvik::TranscriptEditAlignment
