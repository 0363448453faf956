#pragma once

#include "Assistant/RewriteStyle.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvik {

// One rewrite's JSON body: {"text", "style", "prompt" (left out when absent), "request_id"}.
struct RewriteRequest {
    QString text; // as the caller passed it, untrimmed
    RewriteStyle style = RewriteStyle::natural;
    std::optional<QString> prompt;
    QUuid requestID;

    bool operator==(const RewriteRequest&) const = default;

    // Compact JSON; the request id in upper case.
    QByteArray encoded() const;
};

} // namespace quorvik
