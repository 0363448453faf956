#include "Vocabulary/VocabularyError.h"

#include "Backend/BackendErrorText.h"

namespace quorvik {

QString VocabularyError::description() const
{
    switch (kind) {
    case Kind::invalid:
        return QStringLiteral("Couldn't save that: ") + message;
    case Kind::decodingFailed:
        return BackendErrorText::decoding(message);
    case Kind::network:
        return BackendErrorText::network(message);
    case Kind::unexpectedStatus:
        return BackendErrorText::unexpectedStatus(status);
    case Kind::notAuthenticated:
        return BackendErrorText::notSignedIn();
    case Kind::unauthorized:
        return BackendErrorText::sessionExpired();
    case Kind::forbidden:
        return QStringLiteral("That term belongs to another account");
    case Kind::missingTable:
        return QStringLiteral("Vocabulary isn't available yet");
    case Kind::duplicate:
        return QStringLiteral("That word is already in your Dictionary");
    case Kind::empty:
        return QStringLiteral("Type a word to add");
    }
    return {};
}

QString VocabularyError::logCode() const
{
    switch (kind) {
    case Kind::invalid:
        return QStringLiteral("rejected (4xx)");
    case Kind::decodingFailed:
        return QStringLiteral("decoding failed");
    case Kind::network:
        return QStringLiteral("network error");
    case Kind::unexpectedStatus:
        return QStringLiteral("status ") + QString::number(status);
    case Kind::notAuthenticated:
        return QStringLiteral("not signed in");
    case Kind::unauthorized:
        return QStringLiteral("401");
    case Kind::forbidden:
        return QStringLiteral("403");
    case Kind::missingTable:
        return QStringLiteral("404");
    case Kind::duplicate:
        return QStringLiteral("409 duplicate");
    case Kind::empty:
        return QStringLiteral("empty term");
    }
    return {};
}

} // namespace quorvik
