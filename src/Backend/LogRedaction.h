#pragma once

#include "Backend/NetworkError.h"
#include "Utilities/JsonDecoding.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <optional>

namespace quorvik {

// Errors that carry their own log-safe code.
template <typename E>
concept HasLogCode = requires(const E& e)
{
    {
        e.logCode()
        } -> std::convertible_to<QString>;
};

// Turns errors and server bodies into short codes that are safe to log: 1 to 64
// characters of "a"-"z", "0"-"9" and "_", or a fixed word. Messages, bodies and
// URLs never pass through.
namespace LogRedaction {

std::optional<QString> code(const std::optional<QString>& text);
QString codeField(const std::optional<QString>& text);
std::optional<QString> serverErrorCode(const QByteArray& body);
QString bodySummary(const QByteArray& body);
// A short word the server sent (an engine name, a reason): unchanged when it is 1 to
// 64 ASCII letters, digits, "_", ".", ":" or "-"; "other" when it is anything else.
QString serverWord(const QString& text);

QString errorCode(const NetworkError& error);
QString errorCode(const CancellationError&);
QString errorCode(const DecodingError&);
template <HasLogCode E> QString errorCode(const E& error)
{
    return error.logCode();
}

QString decodingFailure(const DecodingError& error);
template <typename E> QString decodingFailure(const E& error)
{
    return errorCode(error);
}

QString path(const CodingPath& path);

} // namespace LogRedaction
} // namespace quorvik
