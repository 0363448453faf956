/*
 * Reads, writes and checks the JSON list of model files kept in the model's folder. The checks
 * build on one another: read() rejects a malformed list, presentWithSizes() compares it with the
 * files' presence, type and size, and verify() adds their hashes. Nothing is cached, so each check
 * reads the list from disk again.
 */
#include "OnDevice/Parakeet/ParakeetModelManifest.h"

#include "OnDevice/Parakeet/ParakeetModelFiles.h"
#include "OnDevice/Parakeet/ParakeetSha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace quorvik {

namespace {

// Tested before reading, so an oversized file is not pulled into memory.
constexpr qint64 kManifestLimit = 64 * 1024;
// Bounds the memory used for hashing and how much is read between two looks at the cancel flag.
constexpr qint64 kHashPiece = 4 * 1024 * 1024;

bool isListed(const ParakeetModelManifest& manifest, const QString& name)
{
    return std::any_of(manifest.entries.cbegin(), manifest.entries.cend(),
        [&](const ParakeetModelManifest::Entry& e) { return e.name == name; });
}

} // namespace

// Names are joined to the folder's path, so a separator or ".." could lead outside it. "a..b"
// passes, "../a" does not; a backslash is refused on every platform.
bool ParakeetModelManifest::isPlainName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(0));
}

std::optional<ParakeetModelManifest> ParakeetModelManifest::read(const QString& folder)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(fileName)));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kManifestLimit)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue files = document.object().value(QStringLiteral("files"));
    if (!files.isArray())
        return std::nullopt;
    ParakeetModelManifest manifest;
    // One bad entry rejects the whole list. An empty array is accepted here, but
    // presentWithSizes() then misses the required names.
    for (const QJsonValue& value : files.toArray()) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.name = object.value(QStringLiteral("name")).toString();
        const QJsonValue size = object.value(QStringLiteral("size"));
        entry.size = qint64(size.toDouble(-1));
        entry.sha256 = object.value(QStringLiteral("sha256")).toString().toLatin1();
        // A SHA-256 is 32 bytes, hence 64 hex digits. Only the length is tested; text that is not
        // lower-case hex simply fails to match in verify().
        if (!isPlainName(entry.name) || !size.isDouble() || entry.size < 0 || entry.sha256.size() != 64)
            return std::nullopt;
        manifest.entries.append(entry);
    }
    return manifest;
}

bool ParakeetModelManifest::write(const QString& folder) const
{
    QJsonArray files;
    for (const Entry& entry : entries) {
        files.append(
            QJsonObject { { QStringLiteral("name"), entry.name }, { QStringLiteral("size"), double(entry.size) },
                { QStringLiteral("sha256"), QString::fromLatin1(entry.sha256) } });
    }
    // QSaveFile writes to a temporary file and replaces the old one on commit(), which also
    // returns false if an earlier write failed.
    QSaveFile file(QDir(folder).filePath(QString::fromLatin1(fileName)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("files"), files } }).toJson());
    return file.commit();
}

bool ParakeetModelManifest::presentWithSizes(const QString& folder)
{
    const auto manifest = read(folder);
    if (!manifest)
        return false;
    for (const QString& name : ParakeetModelFiles::names()) {
        if (!isListed(*manifest, name))
            return false;
    }
    const QDir dir(folder);
    for (const Entry& entry : manifest->entries) {
        const QFileInfo info(dir.filePath(entry.name));
        // isFile() follows links, so a link to a regular file has to be refused separately.
        if (info.isSymLink() || !info.isFile() || info.size() != entry.size)
            return false;
    }
    return true;
}

tl::expected<void, QString> ParakeetModelManifest::verify(const QString& folder, const ParakeetCancelFlag& cancel)
{
    if (!presentWithSizes(folder))
        return tl::unexpected(QStringLiteral("model files missing or of the wrong size"));
    const auto manifest = read(folder);
    const QDir dir(folder);
    for (const Entry& entry : manifest->entries) {
        // An unreadable file or a cancelled run gives an empty digest, which cannot equal the 64
        // characters read() insists on, so it ends in this error too.
        if (sha256OfFile(dir.filePath(entry.name), cancel) != entry.sha256)
            return tl::unexpected(QStringLiteral("model file %1 is damaged").arg(entry.name));
    }
    return {};
}

QByteArray ParakeetModelManifest::sha256OfFile(const QString& path, const ParakeetCancelFlag& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    ParakeetSha256 hash;
    QByteArray buffer(kHashPiece, Qt::Uninitialized);
    while (true) {
        if (cancel.isCancelled())
            return {};
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // An empty file also ends here and gets the digest of no data, not the empty result that
        // marks a failure.
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    return hash.hexDigest();
}

} // namespace quorvik
