/*
 * Turns the public calls into jobs for the recordings worker and does the file work there, in free
 * functions that see just the values a job captured: folder, ids and the shared encoding. A save
 * sniffs the bytes, stores MPEG-4 as it is and encodes WAV to AAC through temporary files, with
 * the WAV itself as the fallback. A reconcile walks the folder, removes what is not to be kept and
 * hands back where each kept recording lies. Because jobs run in call order, a delete queued after
 * a save finds that save's file.
 */
#include "Stores/RecordingAudioStore.h"

#include "Logging/Logger.h"
#include "Stores/RecordingWorker.h"
#include "Stores/StoredUUID.h"
#include "Stores/TranscoderRecordingEncoding.h"
#include "Utilities/RegularFile.h"
#include "Utilities/UserDataPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvik {

namespace {

// Deleting tries each of these and pruning removes files with other extensions, so a new format
// must be added here. Lower case, since prune lowers an extension before looking it up.
const QStringList knownExtensions { QStringLiteral("m4a"), QStringLiteral("wav") };

const Logger& recordingStoreLog()
{
    static const Logger logger(LogCategory::recordingStore);
    return logger;
}

void makeOwnerOnly(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// Unbuffered, so that a short write (a full disk) fails here: a buffered QSaveFile
// commits whatever part its final flush managed to write, and reports success.
tl::expected<void, QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and renames it on commit, so an earlier recording at
    // this path stays whole until then.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return tl::unexpected(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return tl::unexpected(QStringLiteral("the file was not written whole"));
    }
    if (!file.commit())
        return tl::unexpected(file.errorString());
    // After the commit, because the path names the new file only from then on.
    makeOwnerOnly(path);
    return {};
}

// Overwrites in place, with no rename: enough for the temporary WAV, which becomes a recording
// only through the encoder.
tl::expected<void, QString> writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return tl::unexpected(file.errorString());
    // Narrowed while the file is still empty, before audio goes into it.
    makeOwnerOnly(path);
    if (file.write(bytes) != bytes.size())
        return tl::unexpected(file.errorString());
    file.close();
    return {};
}

qint64 sizeOf(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// Gives the path of the file that now holds the recording, or nothing when none was stored. With
// 44 bytes it stops before the folder is created; a WAV of 45 bytes or more ends as ID.m4a, or as
// ID.wav if encoding fails.
std::optional<QString> write(
    const QByteArray& bytes, const QUuid& id, const QString& directory, const RecordingEncoding& encoding)
{
    if (bytes.size() < RecordingAudioStore::minimumBytes)
        return std::nullopt;
    if (!UserDataPaths::makePrivateDirectory(directory)) {
        recordingStoreLog().error(QStringLiteral("Can't create recordings directory: %1"),
            QStringLiteral("couldn't create the folder (%1)").arg(QString::fromLocal8Bit(strerror(errno))));
        return std::nullopt;
    }
    QElapsedTimer timing;
    timing.start();
    // Both the MPEG-4 bytes and an encoded WAV end at this path.
    const QString m4a = RecordingAudioStore::fileURL(id, QStringLiteral("m4a"), directory);
    switch (encoding.sniff(bytes)) {
    case RecordingEncoding::Container::mp4:
        if (auto written = writeAtomically(m4a, bytes); !written) {
            recordingStoreLog().error(QStringLiteral("Saving recording failed: %1"), written.error());
            return std::nullopt;
        }
        return m4a;
    case RecordingEncoding::Container::unknown:
        recordingStoreLog().error(
            QStringLiteral("Recording in an unrecognized container (%1 bytes) — not saved"), bytes.size());
        return std::nullopt;
    case RecordingEncoding::Container::wav:
        break;
    }

    const QDir folder(directory);
    const QString name = StoredUUID::text(id);
    // In the recordings folder itself, so that the rename into place stays within one file system,
    // where it is a single step.
    const QString tmpWav = folder.filePath(QStringLiteral(".tmp-") + name + QStringLiteral(".wav"));
    const QString tmpM4a = folder.filePath(QStringLiteral(".tmp-") + name + QStringLiteral(".m4a"));
    // Gathers three steps that can fail, so that an error in any of them leads to the one fallback
    // below.
    const auto encode = [&]() -> tl::expected<void, QString> {
        if (auto written = writePlain(tmpWav, bytes); !written)
            return written;
        if (auto encoded = encoding.encodeAAC(tmpWav, tmpM4a); !encoded)
            return encoded;
        // Over the earlier recording in one step: never a moment without either.
        if (::rename(QFile::encodeName(tmpM4a).constData(), QFile::encodeName(m4a).constData()) != 0)
            return tl::unexpected(QStringLiteral("couldn't move the encoded recording into place (%1)")
                                      .arg(QString::fromLocal8Bit(strerror(errno))));
        return {};
    };
    std::optional<QString> stored;
    if (auto encoded = encode()) {
        // The renamed file still has the permissions the encoder gave it.
        makeOwnerOnly(m4a);
        recordingStoreLog().info(
            QStringLiteral("⏱ recording saved (WAV→M4A, %1 → %2 bytes) in %3 ms, off the dictation path"), bytes.size(),
            sizeOf(m4a), timing.elapsed());
        stored = m4a;
    } else {
        recordingStoreLog().error(QStringLiteral("AAC encode failed (%1) — keeping the WAV instead"), encoded.error());
        // Written from the bytes in memory, not from the temporary WAV, which may be the very file
        // that failed.
        const QString wav = RecordingAudioStore::fileURL(id, QStringLiteral("wav"), directory);
        if (auto written = writeAtomically(wav, bytes))
            stored = wav;
        else
            recordingStoreLog().error(QStringLiteral("Saving recording failed: %1"), written.error());
    }
    // Reached after success and failure alike. After a successful rename the temporary M4A is
    // gone, and removing it again does nothing.
    QFile::remove(tmpWav);
    QFile::remove(tmpM4a);
    return stored;
}

// Maps each kept id to its file and removes entries whose name is not that of a kept recording. A
// kept id without a file is simply not in the map, and a missing folder gives an empty one.
QHash<QUuid, QString> prune(const QString& directory, const QSet<QUuid>& keeping)
{
    QDir folder(directory);
    if (!folder.exists())
        return {};
    // A linked folder is read but never pruned: removals do not go through links.
    const bool mayRemove = !QFileInfo(directory).isSymLink();
    // Hidden and system entries are listed too, so that dot-named temporary files left by a killed
    // process get pruned. The names are collected first, so removals can't disturb the walk.
    const QStringList names
        = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QHash<QUuid, QString> found;
    qint64 removed = 0;
    const auto removeEntry = [&](const QString& name) {
        if (!mayRemove)
            return;
        const QString path = folder.filePath(name);
        // isDir() follows links, hence the second test: a link to a folder is removed as a link
        // and its target keeps its contents.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    };
    for (const QString& name : names) {
        // Split at the last dot: "X.M4A" gives "X" and "m4a", ".tmp-X.wav" gives ".tmp-X" and
        // "wav". A name without a dot gets an empty extension and so counts as unknown.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
        const QString stem = dot < 0 ? name : name.left(dot);
        if (!knownExtensions.contains(ext)) {
            removeEntry(name);
            ++removed;
            continue;
        }
        const auto id = StoredUUID::parse(stem);
        if (!id || !keeping.contains(*id)) {
            removeEntry(name);
            ++removed;
            continue;
        }
        // A folder, a link or a FIFO under a recording's name is none, and stays.
        if (RegularFile::kindOf(folder.filePath(name)) != RegularFile::Kind::regular)
            continue;
        // The listing is unsorted, so either copy may come first. If ID.wav was found and ID.m4a
        // follows, the WAV is removed and the map moves to the M4A; the other way round, the WAV
        // is removed and the map stays.
        if (const auto earlier = found.constFind(*id); earlier != found.constEnd()) {
            // Two copies of one recording: the AAC one stays.
            if (ext == QLatin1String("m4a")) {
                // Before the insert, which overwrites the path that the iterator refers to.
                if (mayRemove)
                    QFile::remove(*earlier);
                found.insert(*id, folder.filePath(name));
            } else {
                removeEntry(name);
            }
            continue;
        }
        found.insert(*id, folder.filePath(name));
    }
    // The count also rises for a linked folder, where nothing was removed, so the flag is tested
    // again.
    if (removed > 0 && mayRemove)
        recordingStoreLog().info(QStringLiteral("Pruned %1 orphaned recording file(s)"), removed);
    return found;
}

} // namespace

// The encoding is never null after this, which lets save dereference it unchecked. It is shared so
// that queued jobs can keep it beyond the store's life.
RecordingAudioStore::RecordingAudioStore(QString directory, std::shared_ptr<const RecordingEncoding> encoding)
    : m_directory(std::move(directory))
    , m_encoding(encoding ? std::move(encoding) : std::make_shared<TranscoderRecordingEncoding>())
{
}

// Jobs already queued hold no reference to the store: they still run, in order.
RecordingAudioStore::~RecordingAudioStore() = default;

void RecordingAudioStore::enqueue(std::function<void()> job)
{
    RecordingWorker::enqueue(std::move(job));
}

QString RecordingAudioStore::fileURL(const QUuid& id, const QString& ext, const QString& directory)
{
    return QDir(directory).filePath(StoredUUID::text(id) + QLatin1Char('.') + ext);
}

// The job captures copies and no pointer to the store. The completion may be empty; otherwise it
// is called after failures too, with no path.
void RecordingAudioStore::save(QByteArray audio, const QUuid& id, SaveCompletion completion)
{
    enqueue([audio = std::move(audio), id, directory = m_directory, encoding = m_encoding,
                completion = std::move(completion)] {
        auto stored = write(audio, id, directory, *encoding);
        if (completion)
            completion(std::move(stored));
    });
}

void RecordingAudioStore::deleteRecordings(const QList<QUuid>& ids)
{
    if (ids.isEmpty())
        return;
    enqueue([ids, directory = m_directory] {
        // The store doesn't record which format an id was saved in, so both are tried; a file that
        // isn't there is passed over.
        for (const QUuid& id : ids)
            for (const QString& ext : knownExtensions)
                QFile::remove(fileURL(id, ext, directory));
    });
}

void RecordingAudioStore::deleteAll()
{
    enqueue([directory = m_directory] {
        // The link test comes before exists(), which follows links and would report a dangling
        // link as missing, leaving it in place.
        const QFileInfo info(directory);
        if (info.isSymLink()) {
            // Never through a link: removing a linked folder recursively empties its
            // target, wherever that is. The link itself goes.
            if (QFile::remove(directory))
                recordingStoreLog().info(QStringLiteral("Deleted all saved recordings"));
            else
                recordingStoreLog().error(QStringLiteral("Deleting saved recordings failed: %1"),
                    QStringLiteral("the link could not be removed"));
            return;
        }
        QDir folder(directory);
        if (!folder.exists())
            return;
        if (folder.removeRecursively())
            recordingStoreLog().info(QStringLiteral("Deleted all saved recordings"));
        else
            recordingStoreLog().error(QStringLiteral("Deleting saved recordings failed: %1"),
                QStringLiteral("some files could not be removed"));
    });
}

// The set is a snapshot from the time of the call. A save queued earlier loses its file if its id
// is not in the set, while one queued later runs after the pruning and is untouched by it.
void RecordingAudioStore::reconcile(QSet<QUuid> keeping, ReconcileCompletion completion)
{
    enqueue([keeping = std::move(keeping), directory = m_directory, completion = std::move(completion)] {
        auto found = prune(directory, keeping);
        if (completion)
            completion(std::move(found));
    });
}

} // namespace quorvik
