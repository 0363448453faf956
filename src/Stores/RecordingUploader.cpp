/*
 * Takes a recording from bytes in memory to a stored object, then reports that object's key to the
 * attach endpoint under the recording's id. uploadNow runs the steps in order: check the address
 * and size, get a token, encode to M4A, PUT, POST; the first failure ends the run with false. The
 * uploader may be destroyed while a step is suspended, so uploadNow, encodeM4A and attach hold a
 * QPointer to it and test that after waiting. Temporary files travel with the payload, and
 * uploadNow removes them once it has one.
 */
#include "Stores/RecordingUploader.h"

#include "Audio/RecordingTranscoder.h"
#include "Backend/LogRedaction.h"
#include "Config/AppConstants.h"
#include "Stores/RecordingWorker.h"
#include "Stores/S3ErrorBody.h"
#include "Transcription/CleanupCallTrace.h"
#include "Utilities/ContinuousClock.h"
#include "Utilities/PrivateTemporaryFiles.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <unistd.h>

namespace quorvik {

namespace {

// Three minutes go to the session when it is built, one minute to each request, PUT and POST
// alike.
constexpr std::chrono::milliseconds kResourceTimeout { 180'000 };
constexpr std::chrono::milliseconds kRequestTimeout { 60'000 };

qint64 millisecondsSince(ContinuousInstant start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(ContinuousClock::now() - start).count();
}

// write() may take less than it was given, so the loop goes on from where it stopped: of 100
// bytes, 60 may go first and 40 next. On false, part of the data may be in the file, and the
// caller has to remove it.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

// The list is empty for a capture that already was MPEG-4, and then this does nothing.
void RecordingUploader::Payload::cleanUp() const
{
    for (const QString& path : temporaryFiles)
        PrivateTemporaryFiles::remove(path);
}

// An empty pause is replaced by a real timer, so attach can call it without a test.
RecordingUploader::RecordingUploader(
    QUrl attachEndpoint, QString anonKey, TokenSource& auth, Pause pause, QObject* parent)
    : QObject(parent)
    , m_attachEndpoint(std::move(attachEndpoint))
    , m_anonKey(std::move(anonKey))
    , m_auth(auth)
    , m_pause(pause ? std::move(pause) : Pause([](std::chrono::milliseconds wait) { return QCoro::sleepFor(wait); }))
    , m_session(std::make_unique<BackendHTTP>(kResourceTimeout))
{
}

RecordingUploader::~RecordingUploader() = default;

// https is accepted for any host, http for a loopback host only. An address without a host or with
// another scheme is refused.
bool RecordingUploader::isAcceptableUploadURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return false;
    return scheme == u"https" || AppConstants::isLoopbackHost(url.host());
}

// The coroutine gets its values as parameters, not as lambda captures: parameters are kept in the
// coroutine's frame, while the lambda object is gone at the end of the statement, long before the
// upload is.
void RecordingUploader::upload(QByteArray audio, QUuid clientRecordingId, QUrl uploadURL, QString objectKey)
{
    // Runs to its end on its own; the outcome is only logged.
    [](QPointer<RecordingUploader> self, QByteArray audio, QUuid id, QUrl url, QString key) -> QCoro::Task<> {
        if (!self)
            co_return;
        (void)co_await self->uploadNow(std::move(audio), id, std::move(url), std::move(key));
    }(this, std::move(audio), clientRecordingId, std::move(uploadURL), std::move(objectKey));
}

// True only when the object was stored and the attach call succeeded too; an object stored without
// being attached gives false.
QCoro::Task<bool> RecordingUploader::uploadNow(
    QByteArray audio, QUuid clientRecordingId, QUrl uploadURL, QString objectKey)
{
    QPointer<RecordingUploader> self(this);
    const QString rid = CleanupCallTrace::shortID(std::optional<QUuid>(clientRecordingId));
    if (!isAcceptableUploadURL(uploadURL)) {
        m_log.error("Refused an upload address that is not https rid=%1 — not uploading", rid);
        co_return false;
    }
    // The same limit as RecordingAudioStore::minimumBytes: 44 bytes are skipped, 45 go on.
    if (audio.size() < 45) {
        m_log.debug("Skipping upload rid=%1 — capture too small to be audio", rid);
        co_return false;
    }
    // Asked for before the encoding, so that a signed-out user costs no encoding work. Only the
    // attach call uses the token.
    const std::optional<QString> token = co_await m_auth.currentAccessToken();
    if (!self)
        co_return false;
    if (!token || token->isEmpty()) {
        m_log.info("Skipping upload rid=%1 — no signed-in account", rid);
        co_return false;
    }

    ContinuousInstant mark = ContinuousClock::now();
    const std::optional<Payload> payload = co_await encodeM4A(std::move(audio), rid);
    if (!self || !payload) {
        // A payload can arrive after the uploader is gone. It carries its own paths, so its files
        // can still be removed.
        if (payload)
            payload->cleanUp();
        co_return false;
    }
    const qint64 encodeMs = millisecondsSince(mark);

    mark = ContinuousClock::now();
    // The bytes are passed as a copy, which Qt shares cheaply; the payload keeps its own for the
    // size logged at the end.
    const bool stored = co_await putObject(payload->bytes, uploadURL, rid);
    if (!self || !stored) {
        payload->cleanUp();
        co_return false;
    }
    const qint64 uploadMs = millisecondsSince(mark);

    mark = ContinuousClock::now();
    const bool attached = co_await attach(clientRecordingId, objectKey, *token, rid);
    // Before the test of the outcome, so that the files go whether or not attaching worked.
    payload->cleanUp();
    if (!self || !attached)
        co_return false;
    const qint64 attachMs = millisecondsSince(mark);

    m_log.info("⏱ recording upload rid=%1 encode_ms=%2 upload_ms=%3 attach_ms=%4 bytes=%5 key=%6", rid, encodeMs,
        uploadMs, attachMs, qint64(payload->bytes.size()), objectKey);
    co_return true;
}

// MPEG-4 bytes pass through unchanged with no files to clean up. WAV goes through two temporary
// files, which the caller must remove once it receives the payload; on failure they are removed
// here.
QCoro::Task<std::optional<RecordingUploader::Payload>> RecordingUploader::encodeM4A(QByteArray audio, QString rid)
{
    switch (RecordingTranscoder::sniff(audio)) {
    case RecordingTranscoder::Container::mp4:
        co_return Payload { std::move(audio), {} };
    case RecordingTranscoder::Container::unknown:
        m_log.error("Capture in an unrecognized container rid=%1 — not uploading", rid);
        co_return std::nullopt;
    case RecordingTranscoder::Container::wav:
        break;
    }

    // A new UUID for each call, not the recording's id, so that two uploads of one recording don't
    // share files.
    const QString stem = QStringLiteral("upload-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const auto wavPath = PrivateTemporaryFiles::pathFor(stem + QStringLiteral(".wav"));
    const auto m4aPath = PrivateTemporaryFiles::pathFor(stem + QStringLiteral(".m4a"));
    if (!wavPath || !m4aPath) {
        m_log.error(
            "Upload encode failed rid=%1: %2 — not uploading", rid, wavPath ? m4aPath.error() : wavPath.error());
        co_return std::nullopt;
    }
    // On the recordings worker, behind the saves of the history's recordings, never on
    // the main thread: a long capture takes a second or more to encode.
    auto job = [audio = std::move(audio), wav = *wavPath, m4a = *m4aPath]() -> tl::expected<QByteArray, QString> {
        // From here to the end the job uses only its captured values, so it can finish on the
        // worker even if the uploader is gone.
        const auto fd = PrivateTemporaryFiles::createExclusive(wav);
        if (!fd)
            return tl::unexpected(fd.error());
        // The descriptor is closed before the result is looked at, so that a failed write doesn't
        // leak it, and before the encoder opens the file by its path.
        const bool written = writeAll(*fd, audio);
        ::close(*fd);
        if (!written)
            return tl::unexpected(QStringLiteral("could not write the recording"));
        const auto aac = RecordingTranscoder::encodeAAC(wav, m4a);
        if (!aac)
            return tl::unexpected(aac.error().description());
        QFile file(m4a);
        if (!file.open(QIODevice::ReadOnly))
            return tl::unexpected(file.errorString());
        return file.readAll();
    };
    QPointer<RecordingUploader> self(this);
    auto encoding = RecordingWorker::run(std::move(job));
    const tl::expected<QByteArray, QString> encoded = co_await encoding;
    // The uploader is tested first because the log is its member. If it still exists here, the
    // encoding must have failed, so there is an error to read; if it is gone, even a good result
    // is dropped and its files are removed.
    if (!self || !encoded) {
        if (self)
            m_log.error("Upload encode failed rid=%1: %2 — not uploading", rid, encoded.error());
        PrivateTemporaryFiles::remove(*wavPath);
        PrivateTemporaryFiles::remove(*m4aPath);
        co_return std::nullopt;
    }
    co_return Payload { *encoded, { *wavPath, *m4aPath } };
}

QCoro::Task<bool> RecordingUploader::putObject(QByteArray bytes, QUrl url, QString rid)
{
    HttpRequest request = HttpRequest::make("PUT", std::move(url));
    request.body = std::move(bytes); // no header at all: no token, no content type
    request.withTimeout(kRequestTimeout);
    const std::optional<HttpAnswer> answer = co_await sendReturningBody(std::move(request), "upload", rid);
    // No answer means the sending failed, which sendReturningBody has already logged. A refusal by
    // the server is an answer and is handled below.
    if (!answer)
        co_return false;
    if (answer->isSuccess())
        co_return true;
    // Only the error code from the reply is logged, passed through LogRedaction, not the body.
    const S3ErrorBody error = S3ErrorBody::fromXml(answer->body);
    m_log.error("Recording upload rejected rid=%1 (HTTP %2, code=%3)", rid, answer->status,
        LogRedaction::codeField(error.code));
    co_return false;
}

// Sends the request up to four times, as long as the server answers with a status other than
// success, whichever it is. The waits between are 300, 600 and 900 ms, 1.8 s in all.
QCoro::Task<bool> RecordingUploader::attach(QUuid clientRecordingId, QString objectKey, QString token, QString rid)
{
    QPointer<RecordingUploader> self(this);
    const QJsonObject body { { QStringLiteral("p_client_recording_id"),
                                 clientRecordingId.toString(QUuid::WithoutBraces).toUpper() },
        { QStringLiteral("p_audio_path"), objectKey } };
    HttpRequest request = HttpRequest::make("POST", m_attachEndpoint);
    request.withBearerToken(token).withHeader("apikey", m_anonKey.toUtf8()).withJson(body).withTimeout(kRequestTimeout);
    for (int attempt = 1; attempt <= 4; ++attempt) {
        // The request is copied for each attempt, because sending consumes it; the retries are
        // identical.
        const std::optional<HttpAnswer> answer = co_await sendReturningBody(request, "attach", rid);
        if (!self || !answer)
            co_return false; // a transport failure is not retried
        if (answer->isSuccess())
            co_return true;
        // The last attempt ends here without a further wait, and only this one logs the rejection.
        if (attempt == 4) {
            m_log.error("Attaching the recording was rejected rid=%1 (HTTP %2)", rid, answer->status);
            co_return false;
        }
        co_await m_pause(std::chrono::milliseconds(300 * attempt));
        if (!self)
            co_return false;
    }
    co_return false;
}

// Separates a failed sending, which gives nothing, from an HTTP answer, which is returned whatever
// its status, so callers must still check for success. The stage is only a word for the log.
QCoro::Task<std::optional<HttpAnswer>> RecordingUploader::sendReturningBody(
    HttpRequest request, QString stage, QString rid)
{
    HttpResult result = co_await m_session->send(std::move(request));
    if (!result) {
        m_log.info("Recording %1 did not complete rid=%2: %3", stage, rid, result.error().description);
        co_return std::nullopt;
    }
    co_return std::move(*result);
}

} // namespace quorvik
