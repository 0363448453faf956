#pragma once

#include <QString>

namespace quorvik {

// Why the local backend could not be had: it is not installed beside the program, its
// port is held by a program that is not this user's local backend, or it did not come
// up. `detail` is for the log (an exit status, a path), never user text.
struct LocalBackendError {
    enum class Kind { notInstalled, portTaken, didNotStart };

    Kind kind = Kind::didNotStart;
    quint16 port = 0;
    QString detail;

    // What the user is told, on screen.
    QString description() const;
    QString logCode() const;
};

} // namespace quorvik
