#pragma once

#include <QString>

namespace quorvik {

// The two failures of the on-device clean-up. They never leave LocalCleanupService,
// which falls back to the cloud on either.
enum class LocalCleanupError {
    timedOut,
    incompleteOutput,
};

QString description(LocalCleanupError error);

} // namespace quorvik
