#pragma once

#include "Account/UsageStats.h"

#include <QString>

#include <optional>

namespace quorvik {

// The two facts of the Home usage card: this month's words and the account's
// allowance. A plan block of a limited tier (anything but "paid" and "admin") carries
// the monthly limit the backend enforces, so its card says so instead of
// "Unlimited"; without figures or a plan block nothing is known of a limit.
struct HomeUsageSummary {
    struct Allowance {
        enum class Kind { unlimited, limited };
        Kind kind = Kind::unlimited;
        bool isAdmin = false;
        qint64 limit = 0; // words a month, for `limited`

        static Allowance unlimited(bool isAdmin) { return { Kind::unlimited, isAdmin, 0 }; }
        static Allowance limited(qint64 limit) { return { Kind::limited, false, limit }; }
        bool operator==(const Allowance&) const = default;
    };

    qint64 used = 0;
    Allowance allowance = Allowance::unlimited(false);
    // What follows the number: "words this month", or the limit's "of 2,000 words
    // this month".
    QString suffix;

    explicit HomeUsageSummary(const std::optional<UsageStats>& stats);
    bool operator==(const HomeUsageSummary&) const = default;

    // The card's texts; `timeSaved` is the panel's, shown verbatim.
    QString headline() const;
    QString caption(const QString& timeSaved) const;
};

} // namespace quorvik
