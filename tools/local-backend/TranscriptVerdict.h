#pragma once

#include "RuleCleanup.h"

#include <QJsonObject>

namespace quorvik::localbackend {

// What a transcription answers about its text, in the fields the program checks
// before it trusts a text: the recogniser's words (keyterms applied) as "raw", and,
// when clean-up was asked for, the rule-based clean-up as "text" with the proof of a
// complete clean-up; nothing heard is a verified "no_speech", only filler words a
// verified "no_content". Batch answers and live finals share it.
namespace TranscriptVerdict {

QJsonObject of(const QString& recognised, bool cleanupRequested, RuleCleanup::Request cleanup);

} // namespace TranscriptVerdict
} // namespace quorvik::localbackend
