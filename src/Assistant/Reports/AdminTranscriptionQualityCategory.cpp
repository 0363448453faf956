/*
 * Maps categories to their wire strings and back, with the spelling kept in one switch that both
 * directions use.
 */
#include "Assistant/Reports/AdminTranscriptionQualityCategory.h"

namespace quorvik {

QString rawValue(AdminTranscriptionQualityCategory category)
{
    switch (category) {
    case AdminTranscriptionQualityCategory::success:
        return QStringLiteral("success");
    case AdminTranscriptionQualityCategory::error:
        return QStringLiteral("error");
    case AdminTranscriptionQualityCategory::accuracyIssue:
        return QStringLiteral("accuracy_issue");
    case AdminTranscriptionQualityCategory::noSpeech:
        return QStringLiteral("no_speech");
    }
    return {};
}

std::optional<AdminTranscriptionQualityCategory> adminTranscriptionQualityCategory(const QString& raw)
{
    // Each listed category is spelled out and compared with the input, so a new one must be added
    // here as well to be recognised. Case matters: "Success" matches nothing.
    for (auto c : { AdminTranscriptionQualityCategory::success, AdminTranscriptionQualityCategory::error,
             AdminTranscriptionQualityCategory::accuracyIssue, AdminTranscriptionQualityCategory::noSpeech })
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

} // namespace quorvik
