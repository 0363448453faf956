#pragma once

#include "BackendStore.h"
#include "DecodeSlots.h"
#include "LocalHttpServer.h"
#include "SpeechRecognition.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvik::localbackend {

class LiveSession;

// A backend of our own on 127.0.0.1 that speaks what the program's clients speak:
// browser sign-in with PKCE and rotating refresh tokens, the user and avatar, batch
// and live transcription by PocketSphinx, a rule-based clean-up, the dictionary
// table, usage, the two reports and the recording upload. It serves the website
// too (the sign-in page), on the same address.
class LocalBackend : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dataFolder; // the SQLite file, avatars and recordings; made 0700
        quint16 port = 0; // 0: one the system picks
        QString clientID = QStringLiteral("quorvik-local");
        std::chrono::seconds tokenLifetime { 3600 };
        bool keepRecordings = false; // ask the program to upload each recording
        bool live = true; // serve the live socket (off: as a deployment without it)
        bool preloadSpeech = true; // load a decoder at start, so the first capture need not wait
        PocketSphinxConfig speech;
        int decodesPerUser = 2; // recognitions one user may run at once; more are answered 503
        int idleDecoders = 1; // decoders kept loaded between recognitions
        // A rotated refresh token still gives the same successor for this long, so an
        // answer lost on the way (a crash, a dropped connection) does not end the session.
        std::chrono::seconds rotatedTokenGrace { 60 };
        LocalHttpServer::Limits http; // time-outs and caps; its spool folder is made in the data folder
        QString userEmail; // the machine's user, unless given
        QString userName;
        std::function<QDateTime()> now; // the wall clock, unless given
    };

    explicit LocalBackend(Options options, QObject* parent = nullptr);
    ~LocalBackend() override;

    // Opens the store and listens; the reason when it cannot.
    bool start(QString* error);
    quint16 port() const { return m_server ? m_server->port() : 0; }
    int openConnections() const { return m_server ? m_server->openConnections() : 0; }
    QUrl baseURL() const;
    const Options& options() const { return m_options; }

    // The error shapes of the three families of routes.
    enum class Family { auth, functions, rest, storage };
    static LocalHttpResponse failure(Family family, int status, const QString& code, const QString& message);

private:
    friend class LiveSession;
    using Respond = LocalHttpServer::Respond;
    using User = BackendStore::User;

    struct PendingAuthorization {
        QString clientID;
        QString redirectURI;
        QString state;
        QString challenge;
        qint64 expiresAt = 0;
    };

    QDateTime now() const;
    // What a request may send, decided from its head: the token, the route, a free decode slot.
    tl::expected<LocalHttpServer::Admission, LocalHttpResponse> admit(const LocalHttpRequest& request);
    void handle(LocalHttpRequest request, Respond respond);
    std::optional<LocalHttpResponse> refuseUpgrade(const LocalHttpRequest& request);
    void acceptWebSocket(class QWebSocket* socket, LocalHttpRequest request);

    // The signed-in user of a bearer token, or the refusal in that family's shape.
    std::optional<User> authenticate(const LocalHttpRequest& request, Family family, LocalHttpResponse* refusal);
    QJsonObject userJson(const User& user) const;

    // Sign-in (LocalBackendAuth.cpp)
    LocalHttpResponse signInPage(const LocalHttpRequest& request);
    LocalHttpResponse signInDecision(const LocalHttpRequest& request);
    LocalHttpResponse oauthToken(const LocalHttpRequest& request);
    LocalHttpResponse passwordRefresh(const LocalHttpRequest& request);
    LocalHttpResponse refreshSession(const QString& refreshToken);
    // The token answer: a new access token beside that refresh token.
    LocalHttpResponse sessionAnswer(const User& user, const QString& sessionID, const QString& refresh);
    LocalHttpResponse getUser(const LocalHttpRequest& request);
    LocalHttpResponse putUser(const LocalHttpRequest& request);
    LocalHttpResponse logout(const LocalHttpRequest& request);
    LocalHttpResponse putAvatar(const LocalHttpRequest& request, const QString& userID);
    LocalHttpResponse getAvatar(const QString& userID);

    // Functions (LocalBackendFunctions.cpp)
    void transcribe(const LocalHttpRequest& request, Respond respond);
    LocalHttpResponse cleanup(const LocalHttpRequest& request);
    LocalHttpResponse noAssistant(const LocalHttpRequest& request);
    LocalHttpResponse report(const LocalHttpRequest& request, const QString& kind);
    LocalHttpResponse usage(const LocalHttpRequest& request);
    void recordUsage(const QString& userID, const QString& text, qint64 seconds, const QString& appID);
    // The upload fields of a retained recording (nothing unless recordings are kept).
    QJsonObject uploadFields(const QString& userID, const QString& clientRecordingId);
    QString uploadSignature(const QString& objectKey, qint64 expires) const;

    // Tables and storage (LocalBackendRest.cpp)
    LocalHttpResponse vocabulary(const LocalHttpRequest& request);
    LocalHttpResponse attachRecording(const LocalHttpRequest& request);
    LocalHttpResponse putRecording(const LocalHttpRequest& request, const QString& objectKey);
    // The refusal of an upload whose signed address does not hold.
    std::optional<LocalHttpResponse> refuseUpload(const LocalHttpRequest& request, const QString& objectKey) const;
    static LocalHttpResponse busy();

    Options m_options;
    std::optional<BackendStore> m_store;
    std::unique_ptr<LocalHttpServer> m_server;
    std::shared_ptr<SpeechRecognition> m_speech;
    DecodeSlots m_decodeSlots;
    QByteArray m_signingKey;
    QByteArray m_uploadKey;
    QHash<QString, PendingAuthorization> m_pending;
};

} // namespace quorvik::localbackend
