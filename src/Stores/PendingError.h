#pragma once

#include <QString>

namespace quorvik {

// Why the pending queue could not keep a capture.
struct PendingError {
    enum class Kind {
        noActiveUser,
        fileSystem, // message: what failed, without the path
    };

    Kind kind = Kind::noActiveUser;
    QString message;

    bool operator==(const PendingError&) const = default;

    static PendingError noActiveUser() { return { Kind::noActiveUser, {} }; }
    static PendingError fileSystem(QString message) { return { Kind::fileSystem, std::move(message) }; }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik
