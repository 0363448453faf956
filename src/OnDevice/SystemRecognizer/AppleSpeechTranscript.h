#pragma once

#include <QString>

namespace quorvik {

// The two text rules of the on-device recognisers' results. White space is Unicode's
// (spaces, tabs, line breaks, no-break and ideographic spaces, ...), judged per
// user-perceived character by its first code point. Pure; any thread.
namespace AppleSpeechTranscript {

// b appended to a: with one space between them unless either already has white space
// at the seam, and nothing added when either is empty.
QString join(const QString& a, const QString& b);

// Every run of white space becomes one space, and none is left at either end.
QString normalized(const QString& text);

} // namespace AppleSpeechTranscript
} // namespace quorvik
