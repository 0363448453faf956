#pragma once

#include <QByteArray>

namespace quorvik {

// A multipart/form-data body, byte for byte:
//   "--" B CRLF, the part's header lines, CRLF, the content, CRLF ... "--" B "--" CRLF
// A file part has a Content-Disposition with a filename and a Content-Type line;
// a field part has the Content-Disposition line alone. The boundary is given by the
// caller so that a body can be compared byte for byte.
class MultipartBody {
public:
    explicit MultipartBody(QByteArray boundary);

    // "Boundary-" followed by a fresh random UUID in upper case.
    static QByteArray makeBoundary();

    const QByteArray& boundary() const { return m_boundary; }
    // "multipart/form-data; boundary=" followed by the boundary.
    QByteArray contentType() const;

    MultipartBody& addField(const QByteArray& name, const QByteArray& value);
    MultipartBody& addFile(
        const QByteArray& name, const QByteArray& fileName, const QByteArray& contentType, const QByteArray& content);

    // The parts so far followed by the closing delimiter.
    QByteArray finished() const;

    // A name or file name as it may stand between the quotes of a Content-Disposition:
    // a quotation mark, CR and LF are percent-encoded so that no value can end the
    // quoted string or start a header line of its own.
    static QByteArray quoted(const QByteArray& value);

private:
    void beginPart();

    QByteArray m_boundary;
    QByteArray m_body;
};

} // namespace quorvik
