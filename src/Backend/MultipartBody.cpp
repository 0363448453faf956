#include "Backend/MultipartBody.h"

#include <QUuid>

namespace quorvik {

namespace {
constexpr char kCRLF[] = "\r\n";
}

MultipartBody::MultipartBody(QByteArray boundary)
    : m_boundary(std::move(boundary))
{
}

QByteArray MultipartBody::makeBoundary()
{
    return "Boundary-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces).toUpper();
}

QByteArray MultipartBody::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

QByteArray MultipartBody::quoted(const QByteArray& value)
{
    QByteArray out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '"':
            out += "%22";
            break;
        case '\r':
            out += "%0D";
            break;
        case '\n':
            out += "%0A";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void MultipartBody::beginPart()
{
    m_body += "--" + m_boundary + kCRLF;
}

MultipartBody& MultipartBody::addField(const QByteArray& name, const QByteArray& value)
{
    beginPart();
    m_body += "Content-Disposition: form-data; name=\"" + quoted(name) + '"' + kCRLF;
    m_body += kCRLF;
    m_body += value + kCRLF;
    return *this;
}

MultipartBody& MultipartBody::addFile(
    const QByteArray& name, const QByteArray& fileName, const QByteArray& contentType, const QByteArray& content)
{
    beginPart();
    m_body += "Content-Disposition: form-data; name=\"" + quoted(name) + "\"; filename=\"" + quoted(fileName) + '"'
        + kCRLF;
    m_body += "Content-Type: " + quoted(contentType) + kCRLF;
    m_body += kCRLF;
    m_body += content + kCRLF;
    return *this;
}

QByteArray MultipartBody::finished() const
{
    return m_body + "--" + m_boundary + "--" + kCRLF;
}

} // namespace quorvik
