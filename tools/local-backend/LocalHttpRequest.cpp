/*
 * Reads the head of an HTTP/1.x request from raw bytes and answers questions about its fields.
 * parse() works on a buffer that may still be growing: it reports incomplete until the blank line
 * is there, and then either builds the whole head or gives one failure reason. The accessors
 * compute their result from the stored headers on each call.
 */
#include "LocalHttpRequest.h"

#include <QUrl>

namespace quorvik::localbackend {

QString LocalHttpRequest::bearerToken() const
{
    // The scheme matches in any case: "BEARER abc" yields "abc". A lone "Bearer " loses its
    // trailing space to the trim, so it fails the prefix test and gives an empty string.
    const QByteArray value = header("Authorization").trimmed();
    if (!value.toLower().startsWith("bearer "))
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}

QByteArray LocalHttpRequest::mediaType() const
{
    QByteArray type = header("Content-Type");
    const qsizetype semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return type.trimmed().toLower();
}

bool LocalHttpRequest::wantsClose() const
{
    return header("Connection").toLower().contains("close");
}

bool LocalHttpRequest::isWebSocketUpgrade() const
{
    return method == "GET" && header("Upgrade").toLower().contains("websocket");
}

namespace {

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

std::optional<LocalHttpHead> LocalHttpHead::parse(const QByteArray& bytes, Failure* failure)
{
    // Writes the reason only on failure; a successful parse leaves `failure` as the caller set it.
    const auto fail = [failure](Failure why) {
        *failure = why;
        return std::nullopt;
    };
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return fail(bytes.size() >= maxHeadBytes ? Failure::tooLarge : Failure::incomplete);
    // The limit counts the blank line: a head of exactly 16384 bytes passes, one of 16385 does
    // not.
    if (end + 4 > maxHeadBytes)
        return fail(Failure::tooLarge);
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    LocalHttpHead head;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Cutting at `end` took the last line's CR along, so only the lines before it must still
        // end in one.
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                return fail(Failure::malformed);
            line.chop(1);
        }
        if (line.contains('\r') || line.contains('\0'))
            return fail(Failure::malformed);
        if (i == 0) {
            // Parts are separated by exactly one space: a doubled space gives a fourth, empty part
            // and fails.
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/')
                || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
                return fail(Failure::malformed);
            head.request.method = parts[0];
            const QUrl target(QString::fromLatin1(parts[1]), QUrl::StrictMode);
            if (!target.isValid())
                return fail(Failure::malformed);
            head.request.path = target.path(QUrl::FullyDecoded);
            head.request.query = QUrlQuery(target.query(QUrl::FullyEncoded));
            if (parts[2] == "HTTP/1.0" && !head.request.headers.contains("Connection"))
                head.request.headers.set("Connection", "close");
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return fail(Failure::malformed); // also an obsolete folded line
        head.request.headers.add(line.left(colon), line.mid(colon + 1).trimmed());
    }
    if (head.request.header("Transfer-Encoding").size() > 0)
        return fail(Failure::chunked);
    const QByteArray length = head.request.header("Content-Length");
    if (!length.isEmpty()) {
        bool ok = false;
        head.contentLength = length.toLongLong(&ok);
        // toLongLong accepts a leading plus, which Content-Length does not allow. A number too
        // large for 64 bits clears `ok`.
        if (!ok || head.contentLength < 0 || length.startsWith('+'))
            return fail(Failure::malformed);
    }
    head.headLength = end + 4;
    return head;
}

} // namespace quorvik::localbackend
