#pragma once

#include <QString>

namespace quorvik {

// The failures of the personal dictionary: its backend table client and its service.
struct VocabularyError {
    enum class Kind {
        invalid, // message: the backend refused the row (400, 422, a 409 that is no duplicate)
        decodingFailed, // message
        network, // message
        unexpectedStatus, // status, body
        notAuthenticated,
        unauthorized,
        forbidden,
        missingTable,
        duplicate,
        empty, // a blank term; raised by the service, never sent
    };

    Kind kind = Kind::network;
    QString message; // the detail, or the body for unexpectedStatus
    int status = 0;

    bool operator==(const VocabularyError&) const = default;

    static VocabularyError invalid(QString m) { return { Kind::invalid, std::move(m), 0 }; }
    static VocabularyError decodingFailed(QString m) { return { Kind::decodingFailed, std::move(m), 0 }; }
    static VocabularyError network(QString m) { return { Kind::network, std::move(m), 0 }; }
    static VocabularyError unexpectedStatus(int s, QString body)
    {
        return { Kind::unexpectedStatus, std::move(body), s };
    }
    static VocabularyError of(Kind k) { return { k, {}, 0 }; }

    // The user-facing text; the body of an unexpected status is never shown.
    QString description() const;
    // A short log-safe label ("409 duplicate", "status 500", ...).
    QString logCode() const;
};

} // namespace quorvik
