#pragma once

#include <QString>

namespace quorvik::StatsFigures {

// A number rounded to the nearest integer, halves away from zero, in plain digits.
QString rounded(double value);
// A number cut to its integer part, toward zero, in plain digits.
QString truncated(double value);
// "42%": the share of 1 as a whole percentage, halves away from zero.
QString percent(double share);
// The current locale's decimal style, with digit grouping ("12,345").
QString grouped(qint64 value);
// A compact duration: "2h 2m" from an hour on, else "5m" from a minute on, else "59s".
QString hmString(qint64 seconds);

} // namespace quorvik::StatsFigures
