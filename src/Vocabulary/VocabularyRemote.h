#pragma once

#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"
#include "Vocabulary/VocabularyError.h"
#include "Vocabulary/VocabularyTerm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <tl/expected.hpp>

#include <optional>
#include <utility>

namespace quorvik {

class TokenSource;

// The client of the backend's REST table of dictionary entries: list, insert, update
// (PATCH) and delete, each failure a VocabularyError. Keeps no state between calls and
// never retries. Every request carries the anonymous API key and the user's access
// token; without a token nothing is sent.
//
// A call's coroutine reads the client's fields after it resumes, so the caller keeps
// the client alive until the call ends (the service holds it in a shared_ptr and each
// operation keeps a copy). `tokens` and `http` must outlive every call.
class VocabularyRemote {
public:
    template <typename T> using Result = tl::expected<T, VocabularyError>;

    VocabularyRemote(QUrl endpoint, QString apiKey, TokenSource& tokens, BackendHTTP& http);

    // Every row the token may see, favourites first, in the order received.
    QCoro::Task<Result<QList<VocabularyTerm>>> fetchAll(HttpCancellation cancellation = {});
    // A new row (never a favourite); `source` is sent only for a learned term.
    QCoro::Task<Result<VocabularyTerm>> insert(
        QString term, std::optional<QString> replacement, QString userID, VocabularyTermSource source);
    // Changes only the fields that are set; a replacement set to nothing clears it.
    QCoro::Task<Result<VocabularyTerm>> update(QUuid id, std::optional<QString> term,
        std::optional<std::optional<QString>> replacement, std::optional<bool> isFavorite);
    // Succeeds on 204 whether or not a row matched.
    QCoro::Task<Result<void>> deleteTerm(QUuid id);

    // "id" = "eq." + the UUID in lower case; only ever built from a parsed UUID.
    static std::pair<QString, QString> idFilter(const QUuid& id);
    // The "code" of a JSON error body.
    static std::optional<QString> parseErrorCode(const QByteArray& body);
    // A JSON error body's "message", else "error", else "details", cut to
    // ErrorEnvelope::maxMessageLength; nothing for any other body.
    static std::optional<QString> parseErrorMessage(const QByteArray& body);
    // The answer's rows; a row without a valid "created_at" gets `now`.
    [[nodiscard]] static tl::expected<QList<VocabularyTerm>, DecodingError> decodeRows(
        const QByteArray& body, const QDateTime& now);

    static constexpr std::chrono::milliseconds requestTimeout { 20'000 };

private:
    QCoro::Task<Result<HttpRequest>> makeRequest(QByteArray method, QList<std::pair<QString, QString>> query);
    QCoro::Task<Result<QByteArray>> send(HttpRequest request, int expectedStatus, HttpCancellation cancellation = {});
    Result<QList<VocabularyTerm>> rows(const QByteArray& body) const;
    VocabularyError statusError(int status, const QByteArray& body) const;

    Logger m_log { LogCategory::vocabularyRemote };
    QUrl m_endpoint;
    QString m_apiKey;
    TokenSource& m_tokens;
    BackendHTTP& m_http;
};

} // namespace quorvik
