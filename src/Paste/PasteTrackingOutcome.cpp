#include "Paste/PasteTrackingOutcome.h"

namespace quorvik::PasteTrackingOutcomes {

QString rawValue(PasteTrackingOutcome outcome)
{
    switch (outcome) {
    case PasteTrackingOutcome::verified:
        return QStringLiteral("verified");
    case PasteTrackingOutcome::unverified:
        return QStringLiteral("unverified");
    case PasteTrackingOutcome::noChange:
        return QStringLiteral("no_change");
    case PasteTrackingOutcome::noTextField:
        return QStringLiteral("no_text_field");
    case PasteTrackingOutcome::failed:
        break;
    }
    return QStringLiteral("failed");
}

std::optional<PasteTrackingOutcome> fromRawValue(const QString& raw)
{
    for (const PasteTrackingOutcome outcome : all()) {
        if (rawValue(outcome) == raw)
            return outcome;
    }
    return std::nullopt;
}

const QList<PasteTrackingOutcome>& all()
{
    static const QList<PasteTrackingOutcome> cases { PasteTrackingOutcome::verified, PasteTrackingOutcome::unverified,
        PasteTrackingOutcome::noChange, PasteTrackingOutcome::noTextField, PasteTrackingOutcome::failed };
    return cases;
}

} // namespace quorvik::PasteTrackingOutcomes
