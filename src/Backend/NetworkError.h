#pragma once

#include <QString>

namespace quorvik {

// A request that got no HTTP answer. The codes are the ones our messages and logs
// print for each kind of transport failure; the description is our own text and
// never carries the URL.
struct NetworkError {
    enum Code : int {
        Unknown = -1,
        InvalidRequest = -1000, // refused before sending: a header would split its line
        Cancelled = -999,
        TimedOut = -1001,
        UnsupportedURL = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        NotConnectedToInternet = -1009,
        BadServerResponse = -1011,
        SecureConnectionRequired = -1022,
        SecureConnectionFailed = -1200,
    };

    int code = Unknown;
    QString description;

    bool operator==(const NetworkError&) const = default;

    static QString describe(int code);
    static NetworkError make(int code) { return { code, describe(code) }; }
};

// The error of work that was cancelled before it finished.
struct CancellationError {
    bool operator==(const CancellationError&) const = default;
};

} // namespace quorvik
