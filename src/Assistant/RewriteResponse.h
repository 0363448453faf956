#pragma once

#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// A 200 answer of the rewrite function: the required string "text"; other keys ignored.
struct RewriteResponse {
    QString text;

    bool operator==(const RewriteResponse&) const = default;

    [[nodiscard]] static tl::expected<RewriteResponse, DecodingError> decode(const QByteArray& body);
};

} // namespace quorvik
