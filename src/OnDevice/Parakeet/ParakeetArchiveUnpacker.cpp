#include "OnDevice/Parakeet/ParakeetArchiveUnpacker.h"

#include "OnDevice/Parakeet/ParakeetModelFiles.h"
#include "OnDevice/Parakeet/ParakeetModelFolder.h"
#include "OnDevice/Parakeet/ParakeetSha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace quorvik {

namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

QString libraryError(archive* a)
{
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unreadable archive");
}

// What one entry of the archive is to us.
enum class Place { topFolder, modelFile, skipped };

tl::expected<Place, QString> placeOf(archive_entry* entry, const QString& top, QString* name)
{
    const char* raw = archive_entry_pathname(entry);
    if (!raw)
        return tl::unexpected(QStringLiteral("an archive entry has no name"));
    const QString path = QString::fromUtf8(raw);
    if (path.startsWith(u'/') || path.contains(u'\\'))
        return tl::unexpected(QStringLiteral("the archive holds an absolute or odd path"));
    QStringList parts = path.split(u'/');
    const bool directory = path.endsWith(u'/');
    if (directory)
        parts.removeLast();
    for (const QString& part : std::as_const(parts)) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return tl::unexpected(QStringLiteral("the archive holds a path that leaves its folder"));
    }
    if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
        return tl::unexpected(QStringLiteral("the archive holds a link"));
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR)
        return tl::unexpected(QStringLiteral("the archive holds a special file"));
    if (parts.isEmpty() || parts.first() != top)
        return tl::unexpected(QStringLiteral("the archive is not the model's folder"));
    if (parts.size() == 1) {
        if (type != AE_IFDIR)
            return tl::unexpected(QStringLiteral("the archive is not the model's folder"));
        return Place::topFolder;
    }
    if (parts.size() > 2)
        return Place::skipped;
    if (type != AE_IFREG)
        return Place::skipped; // a folder of its own inside: what it holds is skipped too
    *name = parts[1];
    return Place::modelFile;
}

} // namespace

tl::expected<ParakeetModelManifest, ParakeetModelError> ParakeetArchiveUnpacker::unpack(
    const QString& archivePath, const QString& modelFolder, const ParakeetCancelFlag& cancel)
{
    using Kind = ParakeetModelError::Kind;
    const QFileInfo target(QDir::cleanPath(modelFolder));
    const QString top = target.fileName();
    const QString staging = target.absolutePath() + u'/' + top + QStringLiteral(".unpacking");
    if (!ParakeetModelFolder::removeSafely(staging) || !QDir().mkpath(staging))
        return tl::unexpected(
            ParakeetModelError { Kind::badArchive, QStringLiteral("the model folder could not be prepared") });
    const auto fail = [&](QString why) -> tl::expected<ParakeetModelManifest, ParakeetModelError> {
        ParakeetModelFolder::removeSafely(staging);
        return tl::unexpected(ParakeetModelError { Kind::badArchive, std::move(why) });
    };
    // A write the disk had no room for says so: the archive itself is fine.
    const auto failWriting = [&](const QFileDevice& file, qint64 bytes) {
        if (!ParakeetModelFolder::failedForRoom(file, staging, bytes))
            return fail(QStringLiteral("a model file could not be written"));
        ParakeetModelFolder::removeSafely(staging);
        return tl::expected<ParakeetModelManifest, ParakeetModelError>(
            tl::unexpect, ParakeetModelError { Kind::diskFull, QDir::toNativeSeparators(target.absolutePath()) });
    };

    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_all(reader.get());
    const QByteArray encodedPath = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), encodedPath.constData(), 1 << 20) != ARCHIVE_OK)
        return fail(libraryError(reader.get()));

    ParakeetModelManifest manifest;
    QSet<QString> seen;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (true) {
        if (cancel.isCancelled())
            return fail(QStringLiteral("cancelled"));
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN)
            return fail(libraryError(reader.get()));
        QString name;
        const auto place = placeOf(entry, top, &name);
        if (!place)
            return fail(place.error());
        if (*place != Place::modelFile) {
            archive_read_data_skip(reader.get());
            continue;
        }
        if (seen.contains(name) || name == QString::fromLatin1(ParakeetModelManifest::fileName))
            return fail(QStringLiteral("the archive holds a file twice"));
        seen.insert(name);

        QFile out(staging + u'/' + name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("a model file could not be written"));
        ParakeetSha256 hash;
        qint64 size = 0;
        while (true) {
            const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), size_t(buffer.size()));
            if (n < 0)
                return fail(libraryError(reader.get()));
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n)
                return failWriting(out, n);
            hash.addData(QByteArrayView(buffer.constData(), n));
            size += n;
        }
        if (!out.flush())
            return failWriting(out, 1);
        out.close();
        manifest.entries.append({ name, size, hash.hexDigest() });
    }
    for (const QString& required : ParakeetModelFiles::names()) {
        if (!seen.contains(required))
            return fail(QStringLiteral("the archive lacks %1").arg(required));
    }
    if (!manifest.write(staging))
        return fail(QStringLiteral("the model manifest could not be written"));
    if (!ParakeetModelFolder::removeSafely(target.absoluteFilePath()))
        return fail(QStringLiteral("the old model folder could not be replaced"));
    if (!QDir().rename(staging, target.absoluteFilePath()))
        return fail(QStringLiteral("the model folder could not be put in place"));
    return manifest;
}

} // namespace quorvik
