#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quorvik {

// Where a dictation paste ended, as the paste-target report says it.
enum class PasteTrackingOutcome { verified, unverified, noChange, noTextField, failed };

namespace PasteTrackingOutcomes {
QString rawValue(PasteTrackingOutcome outcome);
std::optional<PasteTrackingOutcome> fromRawValue(const QString& raw);
const QList<PasteTrackingOutcome>& all();
} // namespace PasteTrackingOutcomes

} // namespace quorvik
