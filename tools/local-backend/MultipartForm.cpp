/*
 * Splits a multipart/form-data body held in memory into named parts. The boundary is taken from
 * the Content-Type, then one loop walks the body from delimiter to delimiter, reading each part's
 * header lines before its bytes. Any departure from that layout gives up the whole form, so a
 * caller gets either a form whose closing delimiter was reached or nothing.
 */
#include "MultipartForm.h"

#include <QList>

namespace quorvik::localbackend {

namespace {

// A parameter of a header value such as `form-data; name="audio"; filename="a.wav"`.
QByteArray parameter(const QByteArray& value, const QByteArray& name)
{
    for (QByteArray piece : value.split(';')) {
        piece = piece.trimmed();
        const qsizetype equals = piece.indexOf('=');
        // Only the key is lowered for the comparison, so callers pass `name` in lower case. The
        // value keeps its letter case, which a boundary depends on.
        if (equals < 0 || piece.left(equals).trimmed().toLower() != name)
            continue;
        QByteArray found = piece.mid(equals + 1).trimmed();
        if (found.size() >= 2 && found.startsWith('"') && found.endsWith('"'))
            found = found.mid(1, found.size() - 2);
        return found;
    }
    return {};
}

} // namespace

std::optional<MultipartForm> MultipartForm::parse(const QByteArray& contentType, const QByteArray& body)
{
    const QByteArray boundary = parameter(contentType, "boundary");
    // The multipart standard allows a boundary of at most 70 characters. The empty case also
    // covers a Content-Type without the parameter.
    if (boundary.isEmpty() || boundary.size() > 70)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    if (!body.startsWith(delimiter + "\r\n"))
        return std::nullopt;
    MultipartForm form;
    // Steps over the first delimiter and its line break: for the boundary "abc" the delimiter
    // "--abc" has 5 bytes, so the first header starts at 7.
    qsizetype at = delimiter.size() + 2;
    while (true) {
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        if (headEnd < 0)
            return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, not to the data, so it is
        // part of the search and the part's bytes end in front of it.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            return std::nullopt;
        Part part;
        QByteArray name;
        // Splitting at the line feed leaves a carriage return on the lines, which the trim takes
        // off.
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const QByteArray trimmed = line.trimmed();
            const qsizetype colon = trimmed.indexOf(':');
            if (colon <= 0)
                return std::nullopt;
            const QByteArray field = trimmed.left(colon).trimmed().toLower();
            const QByteArray value = trimmed.mid(colon + 1).trimmed();
            if (field == "content-disposition") {
                name = parameter(value, "name");
                part.fileName = parameter(value, "filename");
            } else if (field == "content-type") {
                part.contentType = value.toLower();
            }
        }
        if (name.isEmpty())
            return std::nullopt;
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        // A repeated name is still parsed in full, so a malformed duplicate fails the form even
        // though its data would be dropped.
        if (!form.parts.contains(name))
            form.parts.insert(name, std::move(part));
        // Two dashes after a delimiter end the form, and whatever follows them is not looked at; a
        // line break there starts another part.
        at = next + 2 + delimiter.size();
        if (body.mid(at, 2) == "--")
            return form;
        if (body.mid(at, 2) != "\r\n")
            return std::nullopt;
        at += 2;
    }
}

std::optional<QByteArray> MultipartForm::field(const QByteArray& name) const
{
    const auto it = parts.constFind(name);
    if (it == parts.constEnd())
        return std::nullopt;
    return it->data;
}

} // namespace quorvik::localbackend
