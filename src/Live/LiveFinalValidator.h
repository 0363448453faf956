#pragma once

#include "Live/LiveFinalEnvelope.h"
#include "Live/LiveValidatedFinal.h"

#include <QStringList>

#include <optional>

namespace quorvik {

// Whether a live final may be used: nothing unless it covers exactly the audio streamed
// and its text is either the server's clean-up, proved by the server and by our own
// integrity check, or the provider's raw transcript (a raw fallback).
namespace LiveFinalValidator {

std::optional<LiveValidatedFinal> validate(const LiveFinalEnvelope& envelope, qint64 expectedAudioBytes,
    bool cleanupRequested, const QStringList& fillerWords, const QStringList& vocabulary,
    std::optional<qint64> finalAfterFinalizeMs);

} // namespace LiveFinalValidator

// The speech still worth keeping for the history when no final arrived.
namespace LiveTimeoutSpeech {

// The first of raw, text and partial that is not blank, trimmed; nothing when all are.
std::optional<QString> select(
    const std::optional<QString>& raw, const std::optional<QString>& text, const std::optional<QString>& partial);

} // namespace LiveTimeoutSpeech

} // namespace quorvik
