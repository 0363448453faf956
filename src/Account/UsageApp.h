#pragma once

#include <QString>

#include <optional>

namespace quorvik {

// The usage totals of one target application.
struct UsageApp {
    std::optional<QString> appBundleID; // absent when the server does not know it
    qint64 transcriptions = 0;
    qint64 words = 0;
    qint64 seconds = 0;

    bool operator==(const UsageApp&) const = default;
};

} // namespace quorvik
