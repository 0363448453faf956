#pragma once

#include <QByteArray>
#include <QString>

#include <tl/expected.hpp>

#include <memory>
#include <optional>

namespace quorvik::localbackend {

// A request body too large to hold in memory, written to a file of its own as it
// arrives: created new (O_EXCL, never through a link, 0600) in the backend's private
// folder, and removed when the last holder lets go of it (or moved into place).
class SpooledBody {
public:
    // A new empty file in `folder` (which must exist and be the user's alone).
    [[nodiscard]] static tl::expected<std::shared_ptr<SpooledBody>, QString> create(const QString& folder);
    ~SpooledBody();
    SpooledBody(const SpooledBody&) = delete;
    SpooledBody& operator=(const SpooledBody&) = delete;

    [[nodiscard]] bool append(const QByteArray& bytes);
    // Closes the file for writing: the body is whole.
    void finish();

    const QString& path() const { return m_path; }
    qint64 size() const { return m_size; }
    // The whole body (for a worker thread, once the body is whole); nothing when it cannot be read.
    [[nodiscard]] std::optional<QByteArray> readAll() const;
    // Renames the file to `target` (same file system), replacing what is there: the body is kept.
    [[nodiscard]] bool moveTo(const QString& target);

private:
    SpooledBody(QString path, int fd)
        : m_path(std::move(path))
        , m_fd(fd)
    {
    }
    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
    bool m_moved = false;
};

} // namespace quorvik::localbackend
