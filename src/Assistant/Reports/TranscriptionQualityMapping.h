#pragma once

#include "Assistant/Reports/AdminTranscriptionQualityCategory.h"
#include "Transcription/TranscriptionError.h"

#include <QString>

#include <optional>

namespace quorvik {

// A quality report's category and reason code ("empty_transcript", "partial_transcript",
// "repeated_words", "paste_failed", "no_ai_reframe", "network", "api_failure").
struct TranscriptionQualityReport {
    AdminTranscriptionQualityCategory category = AdminTranscriptionQualityCategory::success;
    QString reason;

    bool operator==(const TranscriptionQualityReport&) const = default;
};

// The rules that turn a capture's outcome into a report, or into nothing to report.
// Pure; any thread. Durations in milliseconds.
namespace TranscriptionQualityMapping {

std::optional<TranscriptionQualityReport> classifyCompleted(const QString& text, std::optional<qint64> durationMs);
bool isLikelyMissingWords(qsizetype wordCount, std::optional<qint64> durationMs);
bool isLikelyIncorrect(const QString& text);
std::optional<TranscriptionQualityReport> deliveryOutcome(
    bool eventPosted, bool cleanupRequested, bool aiProcessed, const QString& text, std::optional<qint64> durationMs);
// Nothing for the account's own refusals (not signed in, session expired, usage limit).
std::optional<TranscriptionQualityReport> report(const TranscriptionError& error);

} // namespace TranscriptionQualityMapping

} // namespace quorvik
