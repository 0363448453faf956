/*
 * Gives each rejection reason the fixed text that CleanupCallOutcome::logValue() appends after
 * "rejected:".
 */
#include "Transcription/CleanupRejectionReason.h"

namespace quorvik::CleanupRejectionReasons {

QString rawValue(CleanupRejectionReason reason)
{
    switch (reason) {
    case CleanupRejectionReason::aiProofMissing:
        return QStringLiteral("ai_proof_missing");
    case CleanupRejectionReason::rawMismatch:
        return QStringLiteral("raw_mismatch");
    case CleanupRejectionReason::integrity:
        return QStringLiteral("integrity");
    }
    return {};
}

} // namespace quorvik::CleanupRejectionReasons
