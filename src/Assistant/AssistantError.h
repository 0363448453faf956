#pragma once

#include <QString>

namespace quorvik {

// The failures of one Ask. Descriptions only: the pipeline logs its own codes.
struct AssistantError {
    enum class Kind {
        decodingFailed, // detail
        network, // detail
        unexpectedStatus, // status, body (carried, not shown)
        notAuthenticated,
        unauthorized,
        usageLimitReached,
        emptyQuery,
        emptyResponse,
    };

    Kind kind = Kind::network;
    QString detail; // the detail, or the body of an unexpected status
    int status = 0;

    bool operator==(const AssistantError&) const = default;

    static AssistantError decodingFailed(QString d) { return { Kind::decodingFailed, std::move(d), 0 }; }
    static AssistantError network(QString d) { return { Kind::network, std::move(d), 0 }; }
    static AssistantError unexpectedStatus(int s, QString body)
    {
        return { Kind::unexpectedStatus, std::move(body), s };
    }
    static AssistantError notAuthenticated() { return { Kind::notAuthenticated, {}, 0 }; }
    static AssistantError unauthorized() { return { Kind::unauthorized, {}, 0 }; }
    static AssistantError usageLimitReached() { return { Kind::usageLimitReached, {}, 0 }; }
    static AssistantError emptyQuery() { return { Kind::emptyQuery, {}, 0 }; }
    static AssistantError emptyResponse() { return { Kind::emptyResponse, {}, 0 }; }

    QString description() const;
};

} // namespace quorvik
