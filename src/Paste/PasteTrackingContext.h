#pragma once

#include "Paste/PasteAppIdentity.h"

#include <QUuid>

#include <optional>

namespace quorvik {

// What a paste-target report needs beyond the attempt.
struct PasteTrackingContext {
    QUuid clientRecordingId;
    // The application frontmost when the recording started: an id and a name at most.
    std::optional<PasteAppIdentity> startApp;
    qint64 textLength = 0; // the delivered text's UTF-16 length

    bool operator==(const PasteTrackingContext&) const = default;
};

} // namespace quorvik
