#pragma once

#include "Account/TokenSource.h"
#include "Backend/BackendHTTP.h"
#include "Logging/Logger.h"
#include "Stores/RecordingUploading.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvik {

// Stores a retained recording at the upload address the backend gave and tells the
// backend it is there. A WAV capture is first encoded to AAC in an MP4 container, its
// temporary files in the private temporary folder. Only https
// upload addresses are used (plain http only to a loopback host): the address comes
// from the server, and a file: or plain-http address would write the voice to disk or
// send it in the clear. The address is never logged; its query is a credential.
class RecordingUploader : public QObject, public RecordingUploading {
    Q_OBJECT
public:
    // Waits between attach attempts; injected so tests need not wait.
    using Pause = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    RecordingUploader(
        QUrl attachEndpoint, QString anonKey, TokenSource& auth, Pause pause = {}, QObject* parent = nullptr);
    ~RecordingUploader() override;

    void upload(QByteArray audio, QUuid clientRecordingId, QUrl uploadURL, QString objectKey) override;
    // The whole upload; true when the audio was stored and attached.
    QCoro::Task<bool> uploadNow(QByteArray audio, QUuid clientRecordingId, QUrl uploadURL, QString objectKey);

    // Whether the server's upload address may be used at all.
    static bool isAcceptableUploadURL(const QUrl& url);

private:
    struct Payload {
        QByteArray bytes;
        QStringList temporaryFiles;
        void cleanUp() const;
    };
    QCoro::Task<std::optional<Payload>> encodeM4A(QByteArray audio, QString rid);
    QCoro::Task<bool> putObject(QByteArray bytes, QUrl url, QString rid);
    QCoro::Task<bool> attach(QUuid clientRecordingId, QString objectKey, QString token, QString rid);
    QCoro::Task<std::optional<HttpAnswer>> sendReturningBody(HttpRequest request, QString stage, QString rid);

    const Logger m_log { LogCategory::recordingUpload };
    const QUrl m_attachEndpoint;
    const QString m_anonKey;
    TokenSource& m_auth;
    Pause m_pause;
    std::unique_ptr<BackendHTTP> m_session;
};

} // namespace quorvik
