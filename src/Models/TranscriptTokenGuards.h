#pragma once

#include <QStringList>

// Tokens whose meaning a clean-up must never remove or replace: negations (also as a
// split contraction, don followed by t), anything holding a number, a clock suffix
// after digits, and tokens made with symbols.
namespace quorvik::TranscriptEditAlignment {

// Whether tokens[index] is guarded; index must lie within the list.
bool isGuarded(const QStringList& tokens, qsizetype index);

// General category Nd, Nl or No.
bool isNumberScalar(char32_t scalar);

} // namespace quorvik::TranscriptEditAlignment
