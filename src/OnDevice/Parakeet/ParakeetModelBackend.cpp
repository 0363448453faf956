/*
 * Builds the closures that check, download and load the model. A download first verifies the
 * folder it was given, then fetches the archive into a partial file, compares its digest and
 * unpacks it; a load verifies the files again before the runtime opens them. Hashing, unpacking
 * and loading block, so they go through `onPool`, while the transfer is awaited directly. The
 * failures found here come back as `ParakeetModelError` values.
 */
#include "OnDevice/Parakeet/ParakeetModelBackend.h"

#include "Backend/BackendHTTP.h"
#include "BuildSettings.h"
#include "Config/AppConstants.h"
#include "OnDevice/Parakeet/ParakeetArchiveUnpacker.h"
#include "OnDevice/Parakeet/ParakeetModelFolder.h"
#include "OnDevice/Parakeet/ParakeetModelManifest.h"
#include "Utilities/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <optional>

namespace quorvik {

namespace {

using DownloadResult = ParakeetModelBackend::DownloadResult;
using LoadResult = ParakeetModelBackend::LoadResult;
using Progress = std::function<void(const ParakeetDownloadProgress&)>;
using Kind = ParakeetModelError::Kind;

// Runs blocking work on the shared pool and resumes the caller on its own thread.
template <typename F> auto onPool(F work)
{
    return detail::hopAndBack(
        std::move(work), [](std::function<void()> block) { QThreadPool::globalInstance()->start(std::move(block)); });
}

struct ContentRange {
    qint64 first = 0;
    qint64 total = -1; // unknown
};

// "bytes <first>-<last>/<total or *>".
std::optional<ContentRange> parseContentRange(const QByteArray& value)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return std::nullopt;
    const QList<QByteArray> spanAndTotal = text.mid(6).split('/');
    if (spanAndTotal.size() != 2)
        return std::nullopt;
    const QList<QByteArray> span = spanAndTotal[0].split('-');
    if (span.size() != 2)
        return std::nullopt;
    bool firstOK = false;
    bool lastOK = false;
    ContentRange range;
    range.first = span[0].toLongLong(&firstOK);
    const qint64 last = span[1].toLongLong(&lastOK);
    if (!firstOK || !lastOK || range.first < 0 || last < range.first)
        return std::nullopt;
    if (spanAndTotal[1] != "*") {
        bool totalOK = false;
        range.total = spanAndTotal[1].toLongLong(&totalOK);
        // `last` is inclusive, so a last byte of 999 needs a total of at least 1000.
        if (!totalOK || range.total <= last)
            return std::nullopt;
    }
    return range;
}

QString archiveName(const QUrl& url)
{
    // The name becomes part of a local path, so one that fails `isPlainName` is replaced by a
    // fixed name.
    const QString name = url.fileName();
    return ParakeetModelManifest::isPlainName(name) ? name : QStringLiteral("parakeet-model.archive");
}

// Fetches the archive into `partPath`, resuming what an earlier attempt left there when
// the host answers the range asked for; anything else starts the file over, once. A disk
// without room for the rest is reported as full, and the partial file removed: kept, it
// would only fill the disk that other downloads and the program need.
QCoro::Task<DownloadResult> fetchArchive(BackendHTTP* http, QUrl url, QString partPath, Progress progress)
{
    const QString folder = QFileInfo(partPath).absolutePath();
    // Only `restart` leads to the second pass, which counts the file as empty and so sends no
    // range.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile part(partPath);
        // ReadWrite keeps the bytes already there; WriteOnly alone would truncate them and leave
        // nothing to resume.
        if (!part.open(QIODevice::ReadWrite))
            co_return tl::unexpected(ParakeetModelError { Kind::folderUnavailable, QDir::toNativeSeparators(folder) });
        const qint64 existing = attempt == 0 ? part.size() : 0;
        if (existing == 0 && !part.resize(0))
            co_return tl::unexpected(ParakeetModelError { Kind::folderUnavailable, QDir::toNativeSeparators(folder) });

        HttpRequest request = HttpRequest::get(url).withRedirectsFollowed();
        // With 400 bytes on disk this asks for "bytes=400-", everything from the 401st byte to the
        // end.
        if (existing > 0)
            request.withHeader("Range", "bytes=" + QByteArray::number(existing) + '-');

        // The sink's handlers write these locals by reference, so they must not run once this
        // coroutine has moved past the awaited transfer.
        bool restart = false;
        bool writing = false;
        bool writeFailed = false;
        bool noSpace = false;
        qint64 offset = 0;
        qint64 total = -1;
        HttpBodySink sink;
        sink.onHead = [&](const HttpAnswer& head) {
            if (head.status == 206 && existing > 0) {
                const auto range = parseContentRange(head.header("Content-Range"));
                // A part that begins anywhere else would leave a gap or an overlap in the file, so
                // the resume is given up.
                if (!range || range->first != existing) {
                    restart = true;
                    return false;
                }
                offset = existing;
                total = range->total;
                // Only the rest needs room: 600 bytes when 400 of 1000 are already on disk.
                if (total >= 0 && !ParakeetModelFolder::hasRoomFor(folder, total - existing)) {
                    noSpace = true;
                    return false;
                }
                writing = part.seek(existing);
                writeFailed = !writing;
                return writing;
            }
            // The host has nothing from that offset on, as when the partial file is already as
            // long as the archive.
            if (head.status == 416 && existing > 0) {
                restart = true;
                return false;
            }
            if (head.status == 200) {
                // A 200 carries the whole archive even when a range was asked for. Truncating
                // first drops the old bytes, which would otherwise count against the room measured
                // below.
                writing = part.resize(0) && part.seek(0);
                writeFailed = !writing;
                bool known = false;
                const qint64 length = head.header("Content-Length").toLongLong(&known);
                total = known ? length : -1;
                if (writing && !ParakeetModelFolder::hasRoomFor(folder, total)) {
                    noSpace = true;
                    writing = false;
                }
                return writing;
            }
            return true; // an error answer: its body is not the archive
        };
        qint64 written = 0;
        sink.onData = [&](const QByteArray& piece) {
            // The body of an error answer is accepted but dropped, so the transfer can end
            // normally and its status be reported below.
            if (!writing)
                return true;
            if (part.write(piece) != piece.size()) {
                writeFailed = true;
                noSpace = ParakeetModelFolder::failedForRoom(part, folder, piece.size());
                return false;
            }
            written += piece.size();
            // Bytes from an earlier attempt count too: offset 400 and 100 written of 1000 give
            // 0.25, which the relay doubles to 0.5. With an unknown total there is nothing to
            // divide by and no report.
            if (total > 0 && progress)
                progress({ ParakeetDownloadProgress::Phase::downloading, 0.5 * double(offset + written) / double(total),
                    0, 1 });
            return true;
        };
        if (progress)
            progress({ ParakeetDownloadProgress::Phase::listing, 0, 0, 1 });
        auto transfer = http->download(std::move(request), std::move(sink));
        const HttpResult result = co_await transfer;
        // QFile buffers its writes, so a full disk may show only here. An earlier write failure
        // keeps the cause already found for it.
        if (!part.flush() && !writeFailed) {
            writeFailed = true;
            noSpace = ParakeetModelFolder::failedForRoom(part, folder, 1);
        }
        // The handlers' own verdicts come before the transfer's result: a transfer they stopped
        // must not be reported as a network failure.
        if (noSpace) {
            part.close();
            QFile::remove(partPath);
            co_return tl::unexpected(ParakeetModelError { Kind::diskFull, QDir::toNativeSeparators(folder) });
        }
        if (restart)
            continue;
        if (writeFailed)
            co_return tl::unexpected(ParakeetModelError { Kind::folderUnavailable, QDir::toNativeSeparators(folder) });
        // The partial file stays on disk here, so the next download can resume from it.
        if (!result)
            co_return tl::unexpected(ParakeetModelError { Kind::network, result.error().description });
        if (!writing)
            co_return tl::unexpected(ParakeetModelError { Kind::httpStatus, QString::number(result->status) });
        // `part.size()` includes the resumed bytes, and so does `total`. Without a known total a
        // short file passes here and is left to the digest and the unpacker.
        if (total >= 0 && part.size() != total)
            co_return tl::unexpected(ParakeetModelError { Kind::incomplete, {} });
        co_return DownloadResult {};
    }
    co_return tl::unexpected(ParakeetModelError { Kind::incomplete, {} });
}

QCoro::Task<DownloadResult> downloadModel(
    QString folder, Progress progress, ParakeetModelBackend::Source source, QPointer<BackendHTTP> http)
{
    // Without `cleanPath`, a trailing slash would make `absolutePath` return the model's folder
    // itself instead of its parent, and the partial file would land inside it.
    const QFileInfo target(QDir::cleanPath(folder));
    const QString parent = target.absolutePath();
    if (!QDir().mkpath(parent))
        co_return tl::unexpected(ParakeetModelError { Kind::folderUnavailable, QDir::toNativeSeparators(parent) });

    // Not forced: a model folder whose files all match its manifest is kept as it is.
    auto checkingKept = onPool([folder] { return ParakeetModelManifest::verify(folder).has_value(); });
    if (co_await checkingKept) {
        if (progress)
            progress({ ParakeetDownloadProgress::Phase::compiling, 1, 1, 1 });
        co_return DownloadResult {};
    }

    // The pointer is read only after the check above has been awaited, so a client deleted
    // meanwhile is replaced by the shared one.
    BackendHTTP* session = http ? http.data() : &BackendHTTP::shared();
    const QString partPath = parent + u'/' + archiveName(source.archive) + QStringLiteral(".part");
    auto fetching = fetchArchive(session, source.archive, partPath, progress);
    const DownloadResult fetched = co_await fetching;
    if (!fetched)
        co_return fetched;

    if (progress)
        progress({ ParakeetDownloadProgress::Phase::compiling, 1, 1, 1 });
    auto unpacking = onPool([partPath, folder, expected = source.sha256]() -> DownloadResult {
        // With no expected digest the comparison is skipped. On a mismatch the file is removed, or
        // the next download would try to resume from the same wrong bytes.
        if (!expected.isEmpty() && ParakeetModelManifest::sha256OfFile(partPath) != expected.toLower()) {
            QFile::remove(partPath);
            return tl::unexpected(ParakeetModelError { Kind::checksumMismatch, {} });
        }
        const auto unpacked = ParakeetArchiveUnpacker::unpack(partPath, folder);
        // Either way this archive is done with: a refused one would only be refused again.
        QFile::remove(partPath);
        if (!unpacked)
            return tl::unexpected(unpacked.error());
        return {};
    });
    co_return co_await unpacking;
}

QCoro::Task<LoadResult> loadModel(QString folder, std::shared_ptr<ParakeetRuntime> runtime)
{
    auto loading = onPool([folder, runtime]() -> LoadResult {
        // Tested first because it spares hashing the files when no library could load them.
        if (!runtime || !runtime->isAvailable())
            return tl::unexpected(ParakeetModelError { Kind::unavailable, {} });
        // The library may crash on a damaged file: it sees only files that match.
        if (const auto verified = ParakeetModelManifest::verify(folder); !verified)
            return tl::unexpected(ParakeetModelError { Kind::damagedFiles, verified.error() });
        // The closure's own `runtime` pointer keeps the library object alive during this call,
        // whatever the caller does meanwhile.
        auto loaded = ParakeetTranscriber::load(*runtime, ParakeetModelFiles::in(folder));
        if (!loaded)
            return tl::unexpected(ParakeetModelError { Kind::loadFailed, loaded.error() });
        return *loaded;
    });
    co_return co_await loading;
}

} // namespace

ParakeetModelBackend::Source ParakeetModelBackend::Source::fromBuild()
{
    Source source;
    source.archive = QUrl(AppConstants::setting("QUORVIK_PARAKEET_MODEL_URL", build::kParakeetModelURL).trimmed());
    source.sha256
        = AppConstants::setting("QUORVIK_PARAKEET_SHA256", build::kParakeetSHA256).trimmed().toLatin1().toLower();
    return source;
}

ParakeetModelBackend ParakeetModelBackend::speechPackage(
    std::shared_ptr<ParakeetRuntime> runtime, Source source, QPointer<BackendHTTP> http)
{
    ParakeetModelBackend backend;
    backend.modelsExist = [](const QString& folder) { return ParakeetModelManifest::presentWithSizes(folder); };
    backend.download = [source, http](QString folder, std::shared_ptr<ParakeetDownloadProgressRelay> relay) {
        // The handler holds the relay, so it lasts as long as the download's copy of it. Without a
        // relay the function is empty, which is why each report tests `progress` first.
        return downloadModel(std::move(folder), relay ? relay->handler() : Progress {}, source, http);
    };
    backend.load = [runtime](QString folder) { return loadModel(std::move(folder), runtime); };
    return backend;
}

} // namespace quorvik
