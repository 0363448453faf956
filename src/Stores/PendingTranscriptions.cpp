#include "Stores/PendingTranscriptions.h"

#include "Stores/SidecarMeta.h"
#include "Utilities/RegularFile.h"
#include "Utilities/UserDataPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace quorvik {

namespace {

QString extensionOf(TranscriptionAudioFormat format)
{
    return TranscriptionAudioFormats::rawValue(format);
}

QDateTime dateFromSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeWhole(int fd, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        written += n;
    }
    return true;
}

// Writes a whole file through a temporary one beside it (owner-only) that replaces it
// in one step: once this returns, the file is whole under its name and a killed
// process loses nothing of it; the flush to the disk itself is left to the caller's
// sync. Every write is checked, so that a short one (a full disk) is seen here. The
// temporary has no name until it is whole where the file system allows (a process
// killed while writing leaves nothing behind), else a name no listing takes for a
// capture. The error's text when it fails.
std::optional<QString> saveAtomically(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const auto failed = [](int fd, const QByteArray& name) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
        return systemError(error);
    };
    int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
        S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        if (!writeWhole(fd, bytes))
            return failed(fd, {});
        // Named beside the file first: a rename is what replaces a file in one step.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0)
            return failed(fd, {});
    } else {
        fd = ::open(temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return failed(fd, {});
        if (!writeWhole(fd, bytes))
            return failed(fd, temporary);
    }
    if (::close(fd) != 0)
        return failed(-1, temporary);
    if (::rename(temporary.constData(), target.constData()) != 0)
        return failed(-1, temporary);
    return std::nullopt;
}

// Flushes a file, or a folder (so that the names renamed into it stay), to the disk.
// Whatever took the name meanwhile is left alone: a link is not followed, nor a FIFO
// waited on.
void syncToDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return; // removed meanwhile: nothing of it to keep
    struct stat info { };
    if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        ::fsync(fd);
    ::close(fd);
}

qint64 graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

PendingTranscriptions::PendingTranscriptions(std::optional<QString> directory, Now now, Sync sync, QObject* parent)
    : QObject(parent)
    , m_now(std::move(now))
    , m_sync(sync ? std::move(sync) : Sync(syncToDisk))
{
    if (directory)
        attach(*directory);
}

PendingTranscriptions::~PendingTranscriptions()
{
    // The queue's end runs what was handed to it: every written file is flushed.
    m_syncQueue.reset();
}

void PendingTranscriptions::syncLater(const QStringList& paths)
{
    if (!m_syncQueue)
        m_syncQueue = std::make_unique<SerialQueue>(QStringLiteral("com.quorvik.pending-sync"));
    bool posted = false;
    {
        const std::lock_guard lock(m_unsynced->mutex);
        posted = !m_unsynced->paths.isEmpty();
        for (const QString& path : paths)
            m_unsynced->paths.insert(path);
    }
    if (posted)
        return; // the flush already queued takes these too
    m_syncQueue->async([unsynced = m_unsynced, sync = m_sync] {
        QSet<QString> paths;
        {
            const std::lock_guard lock(unsynced->mutex);
            paths.swap(unsynced->paths);
        }
        // The files first, then each folder once, so that a name never stays without its data.
        QSet<QString> folders;
        for (const QString& path : std::as_const(paths)) {
            sync(path);
            folders.insert(QFileInfo(path).absolutePath());
        }
        for (const QString& folder : std::as_const(folders))
            sync(folder);
    });
}

void PendingTranscriptions::setItems(QList<PendingItem> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    emit itemsChanged();
}

void PendingTranscriptions::switchTo(const std::optional<QString>& userID)
{
    if (!userID) {
        m_dir.reset();
        ++m_generation;
        setItems({});
        m_log.info("Pending detached (signed out)");
        return;
    }
    attach(UserDataPaths::pendingDirectory(*userID));
}

void PendingTranscriptions::attach(const QString& directory)
{
    m_dir = directory;
    UserDataPaths::makePrivateDirectory(directory); // a failure shows as an empty rescan
    // Nothing of the previous account stays listed while the new folder is read.
    setItems({});
    const quint64 generation = ++m_generation;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            rescan();
    });
}

QCoro::Task<> PendingTranscriptions::refresh()
{
    rescan();
    co_return;
}

QString PendingTranscriptions::pathFor(const QString& idText, const QString& extension) const
{
    return QDir(*m_dir).filePath(idText + u'.' + extension);
}

void PendingTranscriptions::rescan()
{
    if (!m_dir) {
        setItems({});
        return;
    }
    const QDir dir(*m_dir);
    if (!dir.exists()) {
        setItems({});
        return;
    }
    // Hidden names (a leading ".") are left out by default; so are links and anything
    // that is no plain file (a FIFO would block the reader).
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted);

    QList<PendingItem> found;
    QSet<QUuid> listed;
    // Sidecars that say nothing usable about the audio of their name: they must not
    // hide that audio.
    QSet<QString> unusable;
    for (const QString& name : names) {
        const QFileInfo nameInfo(name);
        if (nameInfo.suffix() != u"json")
            continue;
        const QString sidecarPath = dir.filePath(name);
        QFile file(sidecarPath);
        if (!file.open(QIODevice::ReadOnly)) {
            unusable.insert(name);
            continue;
        }
        const auto meta = SidecarMeta::decode(file.readAll());
        file.close();
        const auto id = meta ? SidecarMeta::strictUuid(meta->id) : std::nullopt;
        // A sidecar named after one id and holding another would list that other item
        // a second time; one under a name that is no id at all is still read.
        const auto named = SidecarMeta::strictUuid(nameInfo.completeBaseName());
        if (!id || (named && *named != *id)) {
            unusable.insert(name);
            continue;
        }
        if (listed.contains(*id))
            continue;
        const TranscriptionAudioFormat format = meta->audioFormat.value_or(TranscriptionAudioFormat::m4a);
        const QString extension = extensionOf(format);
        const QString upper = id->toString(QUuid::WithoutBraces).toUpper();
        // Names are case-sensitive here: the audio may be under either spelling of the id.
        QString audioPath = pathFor(upper, extension);
        if (RegularFile::kindOf(audioPath) == RegularFile::Kind::missing)
            audioPath = pathFor(upper.toLower(), extension);
        switch (RegularFile::kindOf(audioPath)) {
        case RegularFile::Kind::missing:
            if (!file.remove())
                m_log.error("Couldn't garbage-collect orphaned sidecar %1: %2", name, file.errorString());
            continue;
        case RegularFile::Kind::other:
            m_log.error("Pending audio %1 is not a plain file; not listed", QFileInfo(audioPath).fileName());
            continue;
        case RegularFile::Kind::regular:
            break;
        }
        PendingItem item;
        item.id = *id;
        item.audioURL = audioPath;
        item.sidecarURL = sidecarPath;
        item.audioFormat = format;
        item.createdAt = dateFromSeconds(meta->createdAt);
        item.durationMs = meta->durationMs;
        item.appBundleID = meta->appBundleID;
        item.processingPolicy = meta->processingPolicy;
        item.acceptedText = meta->acceptedText;
        item.acceptedAIProcessed = meta->acceptedAIProcessed;
        item.attempts = meta->attempts;
        item.lastError = meta->lastError;
        if (meta->clientRecordingId)
            item.clientRecordingId = SidecarMeta::strictUuid(*meta->clientRecordingId);
        item.audioBytes = QFileInfo(audioPath).size();
        item.historyTextIsDraft = meta->historyTextIsDraft.value_or(false);
        listed.insert(*id);
        found.append(std::move(item));
    }

    // Audio whose save was cut off before its sidecar, or whose sidecar can't be used:
    // adopt it rather than ignore it for ever. Only names that are exactly an id (upper
    // or lower case) and a known extension, and only when no usable sidecar of either
    // spelling exists.
    for (const QString& name : names) {
        const QFileInfo info(dir.filePath(name));
        const auto format = TranscriptionAudioFormats::fromRawValue(info.suffix());
        if (!format || info.completeBaseName().contains(u'.'))
            continue;
        const QString stem = info.completeBaseName();
        const auto id = SidecarMeta::strictUuid(stem);
        if (!id || listed.contains(*id))
            continue;
        const QString upper = id->toString(QUuid::WithoutBraces).toUpper();
        if (stem != upper && stem != upper.toLower())
            continue;
        QStringList unusableBeside;
        bool usableBeside = false;
        for (const QString& spelling : { upper, upper.toLower() }) {
            const QString sidecarName = spelling + QStringLiteral(".json");
            if (unusable.contains(sidecarName))
                unusableBeside << sidecarName;
            else if (RegularFile::kindOf(dir.filePath(sidecarName)) != RegularFile::Kind::missing)
                usableBeside = true;
        }
        if (usableBeside)
            continue;
        if (!std::all_of(unusableBeside.cbegin(), unusableBeside.cend(),
                [this](const QString& sidecarName) { return moveAside(sidecarName); }))
            continue;
        PendingItem item;
        item.id = *id;
        item.audioURL = info.filePath();
        item.sidecarURL = pathFor(stem, QStringLiteral("json"));
        item.audioFormat = *format;
        item.createdAt = dateFromSeconds(double(info.lastModified().toMSecsSinceEpoch()) / 1000.0);
        item.audioBytes = info.size();
        SidecarMeta meta = SidecarMeta::from(item);
        meta.id = stem; // so that the audio is found under the name it has
        if (auto error = saveAtomically(item.sidecarURL, meta.encoded())) {
            m_log.error("Couldn't adopt pending audio %1: %2", name, *error);
            continue;
        }
        syncLater({ item.sidecarURL });
        m_log.notice("Adopted pending audio without a sidecar: %1", upper);
        listed.insert(*id);
        found.append(std::move(item));
    }

    std::stable_sort(found.begin(), found.end(),
        [](const PendingItem& a, const PendingItem& b) { return a.createdAt < b.createdAt; });
    const qsizetype count = found.size();
    setItems(std::move(found));
    m_log.info("Pending refreshed: %1 item(s)", qint64(count));
}

bool PendingTranscriptions::moveAside(const QString& sidecarName) const
{
    const QString from = pathFor(QFileInfo(sidecarName).completeBaseName(), QStringLiteral("json"));
    // Never over an earlier one: each stays as it was found.
    QString to = from + QStringLiteral(".unreadable");
    for (int n = 2; RegularFile::kindOf(to) != RegularFile::Kind::missing; ++n)
        to = from + QStringLiteral(".unreadable-") + QString::number(n);
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        m_log.error("Couldn't move the unreadable pending sidecar %1 aside: %2", sidecarName,
            QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_log.error("Unreadable pending sidecar %1 moved aside as %2", sidecarName, QFileInfo(to).fileName());
    return true;
}

QByteArray PendingTranscriptions::sidecarBytes(const PendingItem& item)
{
    SidecarMeta meta = SidecarMeta::from(item);
    // The id spelled as the audio file is named (upper or lower case), so that the audio
    // is found again; never the sidecar's own name, which need not be an id at all.
    meta.id = QFileInfo(item.audioURL).completeBaseName();
    return meta.encoded();
}

std::optional<QString> PendingTranscriptions::writeSidecar(const PendingItem& item)
{
    std::optional<QString> error = saveAtomically(item.sidecarURL, sidecarBytes(item));
    if (!error)
        syncLater({ item.sidecarURL });
    return error;
}

qsizetype PendingTranscriptions::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return i;
    return -1;
}

QCoro::Task<tl::expected<PendingItem, PendingError>> PendingTranscriptions::save(QByteArray audio,
    TranscriptionAudioFormat audioFormat, std::optional<std::int64_t> durationMs, std::optional<QString> appBundleID,
    DictationProcessingPolicy processingPolicy, std::optional<QUuid> clientRecordingId)
{
    if (!m_dir)
        co_return tl::unexpected(PendingError::noActiveUser());

    PendingItem item;
    item.id = QUuid::createUuid();
    const QString idText = item.id.toString(QUuid::WithoutBraces).toUpper();
    item.audioURL = pathFor(idText, extensionOf(audioFormat));
    item.sidecarURL = pathFor(idText, QStringLiteral("json"));
    item.audioFormat = audioFormat;
    item.createdAt = m_now().toUTC();
    item.createdAt = dateFromSeconds(double(item.createdAt.toMSecsSinceEpoch()) / 1000.0);
    item.durationMs = durationMs;
    item.appBundleID = std::move(appBundleID);
    item.processingPolicy = std::move(processingPolicy);
    item.clientRecordingId = clientRecordingId;
    item.audioBytes = audio.size();

    std::optional<QString> error = saveAtomically(item.audioURL, audio);
    if (!error)
        error = saveAtomically(item.sidecarURL, sidecarBytes(item));
    if (error) {
        for (const QString& path : { item.audioURL, item.sidecarURL }) {
            QFile file(path);
            if (file.exists() && !file.remove())
                m_log.error(
                    "Couldn't remove partial pending file %1: %2", QFileInfo(path).fileName(), file.errorString());
        }
        // Room for the audio and its sidecar, or none: what the user is told depends on it.
        const QStorageInfo volume(*m_dir);
        const bool full = volume.isValid() && volume.bytesAvailable() < audio.size() + 64 * 1024;
        co_return tl::unexpected(PendingError::fileSystem(*error, *m_dir, full));
    }
    // The capture is whole under its names now, which is what a killed process needs;
    // the flush to the disk runs on a thread of its own while the capture goes on its way.
    syncLater({ item.audioURL, item.sidecarURL });

    QList<PendingItem> items = m_items;
    items.append(item);
    setItems(std::move(items));
    m_log.info("Pending item saved: %1 bytes=%2", idText, qint64(item.audioBytes));
    co_return item;
}

QCoro::Task<bool> PendingTranscriptions::recordAccepted(QUuid id, QString text, bool aiProcessed)
{
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    const qsizetype index = indexOf(id);
    if (index < 0) {
        m_log.error("Couldn't record accepted text: pending item %1 is missing", idText);
        co_return false;
    }
    const PendingItem& current = m_items[index];
    if (current.acceptedText) {
        if (*current.acceptedText == text && current.acceptedAIProcessed.value_or(false) == aiProcessed)
            co_return true;
        m_log.error("Rejected conflicting accepted text for pending item %1", idText);
        co_return false;
    }
    PendingItem updated = current;
    updated.acceptedText = text;
    updated.acceptedAIProcessed = aiProcessed;
    const auto error = writeSidecar(updated);
    if (error) {
        // The write may have reached the disk all the same: believe the disk.
        QFile file(updated.sidecarURL);
        tl::expected<SidecarMeta, DecodingError> onDisk = tl::unexpected(DecodingError {});
        if (file.open(QIODevice::ReadOnly))
            onDisk = SidecarMeta::decode(file.readAll());
        if (onDisk && onDisk->acceptedText == text && onDisk->acceptedAIProcessed == std::optional(aiProcessed)) {
            m_items[index] = updated;
            emit itemsChanged();
            m_log.error("Accepted-result write reported an error, but the transition was verified on disk: %1", idText);
            co_return true;
        }
        m_log.error("Accepted-result sidecar transition failed for %1: %2", idText, *error);
        co_return false;
    }
    m_items[index] = updated;
    emit itemsChanged();
    m_log.info("Accepted result retained before delivery: %1 chars=%2", idText, graphemeCount(text));
    co_return true;
}

QCoro::Task<bool> PendingTranscriptions::remove(QUuid id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        co_return true;
    const PendingItem item = m_items[index];
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    QFile audio(item.audioURL);
    if (audio.exists() && !audio.remove()) {
        if (QFileInfo::exists(item.audioURL)) {
            m_log.error(
                "Couldn't remove pending audio %1: %2", QFileInfo(item.audioURL).fileName(), audio.errorString());
            co_return false;
        }
        m_log.error("Pending audio removal reported an error, but absence was confirmed: %1",
            QFileInfo(item.audioURL).fileName());
    }
    QFile sidecar(item.sidecarURL);
    if (sidecar.exists() && !sidecar.remove())
        m_log.error("Couldn't remove orphaned pending sidecar %1: %2", QFileInfo(item.sidecarURL).fileName(),
            sidecar.errorString());
    QList<PendingItem> items = m_items;
    items.removeIf([&id](const PendingItem& i) { return i.id == id; });
    setItems(std::move(items));
    m_log.info("Pending retry source removed: %1", idText);
    co_return true;
}

QCoro::Task<> PendingTranscriptions::recordFailure(QUuid id, QString error)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        co_return;
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    PendingItem updated = m_items[index];
    ++updated.attempts;
    updated.lastError = error;
    if (const auto failure = writeSidecar(updated))
        m_log.error("Sidecar rewrite failed for %1: %2", idText, *failure);
    m_items[index] = updated;
    emit itemsChanged();
    m_log.info("Pending failure recorded: %1 attempts=%2", idText, qint64(updated.attempts));
}

QCoro::Task<bool> PendingTranscriptions::markHistoryTextDraft(QUuid id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        co_return false;
    if (m_items[index].historyTextIsDraft)
        co_return true;
    PendingItem updated = m_items[index];
    updated.historyTextIsDraft = true;
    const QString idText = id.toString(QUuid::WithoutBraces).toUpper();
    if (const auto failure = writeSidecar(updated)) {
        m_log.error("Couldn't mark the history text of %1 as a draft: %2", idText, *failure);
        co_return false;
    }
    m_items[index] = updated;
    emit itemsChanged();
    co_return true;
}

} // namespace quorvik
