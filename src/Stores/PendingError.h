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
    // For a file-system error: the folder the capture was to go to, and whether its disk
    // had no room left for it.
    QString folder;
    bool diskFull = false;

    bool operator==(const PendingError&) const = default;

    static PendingError noActiveUser() { return { Kind::noActiveUser, {} }; }
    static PendingError fileSystem(QString message, QString folder = {}, bool diskFull = false)
    {
        return { Kind::fileSystem, std::move(message), std::move(folder), diskFull };
    }

    QString description() const;
    QString logCode() const;
};

} // namespace quorvik
