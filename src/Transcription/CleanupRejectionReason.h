#pragma once

#include <QString>

namespace quorvik {

// Why a clean-up answer with status 200 was refused (CleanupResponseValidation).
enum class CleanupRejectionReason { aiProofMissing, rawMismatch, integrity };

namespace CleanupRejectionReasons {
// "ai_proof_missing", "raw_mismatch", "integrity".
QString rawValue(CleanupRejectionReason reason);
} // namespace CleanupRejectionReasons

} // namespace quorvik
