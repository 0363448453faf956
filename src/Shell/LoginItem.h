#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace quorvik {

// The system's record of whether the program starts when the user logs in.
class LoginItem {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };

    virtual ~LoginItem() = default;

    virtual Status status() = 0;
    // The error is a description for the log.
    [[nodiscard]] virtual tl::expected<void, QString> registerItem() = 0;
    [[nodiscard]] virtual tl::expected<void, QString> unregisterItem() = 0;
};

} // namespace quorvik
