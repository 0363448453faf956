#pragma once

#include "Vocabulary/CorrectionAlignment.h"

#include <QList>
#include <QSet>
#include <QString>

// Word-level shape tests of correction learning: what makes a word look like a
// product spelling, an acronym, a drawn-out interjection or a private detail.
// Characters are user-perceived characters. Pure; any thread.
namespace quorvik::CorrectionWordShape {

// Compared case-sensitively with the whole word: "OK", "AM", "PM".
const QSet<QString>& acronymStoplist();
// Weekday and month names and their short forms, lower case; "may" is not among them.
const QSet<QString>& calendarWords();

// Some run of letters and numbers holds a lowercase character and, after its first
// character, an uppercase one (iPhone, PhD, macOS; not Hello, NASA, Hello-World).
bool hasInternalCapital(const QString& word);
// At least two letters, no number, every letter uppercase, not stop-listed.
bool isAcronymShaped(const QString& word);
// An e-mail, link, host or path marker in the raw piece, a word of more than 40
// characters, or a word more than half made of numbers.
bool looksPrivate(const CorrectionAlignment::Token& token);
// The tokens' words run together, lower-cased, letters and numbers only.
QString skeleton(const QList<CorrectionAlignment::Token>& tokens);
// 1 − edit distance ÷ the longer length; 1 for two empty strings.
double similarity(const QString& a, const QString& b);
// Three equal letters in a row, ignoring case (sooo, Hmmm).
bool isStretched(const QString& word);
// Starts with a letter and holds a number (GPT4, B2B; not 4K).
bool isLetterLedAlphanumeric(const QString& word);
QString lettersOnly(const QString& text);
// The lower-cased string with its first character upper-cased.
QString capitalized(const QString& text);

} // namespace quorvik::CorrectionWordShape
