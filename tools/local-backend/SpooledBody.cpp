/*
 * Keeps one request body in a file, from creation through appending to reading back or renaming.
 * The object owns both the descriptor and the file: appending works until the body is finished,
 * and the destructor removes the file unless a move succeeded.
 */
#include "SpooledBody.h"

#include "Utilities/PrivateTemporaryFiles.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>
#include <unistd.h>

namespace quorvik::localbackend {

tl::expected<std::shared_ptr<SpooledBody>, QString> SpooledBody::create(const QString& folder)
{
    const QString path
        = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".body"));
    const auto fd = PrivateTemporaryFiles::createExclusive(path);
    if (!fd)
        return tl::unexpected(fd.error());
    // The constructor is private, which rules out `make_shared`.
    return std::shared_ptr<SpooledBody>(new SpooledBody(path, *fd));
}

SpooledBody::~SpooledBody()
{
    finish();
    if (!m_moved)
        PrivateTemporaryFiles::remove(m_path);
}

bool SpooledBody::append(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (m_fd >= 0 && written < bytes.size()) {
        // A write may take only part of the bytes or be interrupted by a signal, so the loop goes
        // on from what was written.
        const ssize_t n = ::write(m_fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    // A failed write returns before this, so the size counts only bytes of appends that ran
    // through.
    m_size += written;
    return m_fd >= 0;
}

void SpooledBody::finish()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second call harmless and lets a later append report failure.
    m_fd = -1;
}

std::optional<QByteArray> SpooledBody::readAll() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A file shorter or longer than what was appended is not handed out as the body.
    if (bytes.size() != m_size)
        return std::nullopt;
    return bytes;
}

bool SpooledBody::moveTo(const QString& target)
{
    finish();
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Set only after the rename worked; after a failed one the destructor still removes the file.
    m_moved = true;
    return true;
}

} // namespace quorvik::localbackend
