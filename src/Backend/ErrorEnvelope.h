#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorvik {

// The shape in which the backend says why it refused a request: a JSON object with
// an optional string under "error". A failed status shows the user that string and
// nothing else of the body: a gateway's HTML page or a stack trace is not a message,
// and no body reaches the user unbounded.
struct ErrorEnvelope {
    // The longest message taken from a body, in characters; a longer one is cut and
    // ends with "…".
    static constexpr qsizetype maxMessageLength = 300;

    // The "error" string of a body that is a JSON object holding one (an empty string
    // included), unbounded; nothing for any other body.
    static std::optional<QString> decode(const QByteArray& body);

    // The message of a failed status: the body's "error" string when it has one,
    // otherwise `fallback` (the status's own wording); at most maxMessageLength long.
    static QString message(const QByteArray& body, const QString& fallback);

    // The body's own "error" string, trimmed and bounded, when it holds one that says
    // something; nothing otherwise. The words to show where the backend explains itself.
    static std::optional<QString> said(const QByteArray& body);

    // The whole body as UTF-8 text; empty when it is not valid UTF-8.
    static QString bodyText(const QByteArray& body);

    // `text` cut to at most maxMessageLength characters, never inside a surrogate pair.
    static QString bounded(const QString& text);
};

} // namespace quorvik
