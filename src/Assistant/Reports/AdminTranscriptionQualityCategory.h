#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// How a capture's transcription went, as the backend's quality statistics count it.
enum class AdminTranscriptionQualityCategory { success, error, accuracyIssue, noSpeech };

// "success", "error", "accuracy_issue", "no_speech".
QString rawValue(AdminTranscriptionQualityCategory category);
std::optional<AdminTranscriptionQualityCategory> adminTranscriptionQualityCategory(const QString& raw);

} // namespace quorvik
