// The local backend's batch transcription through its own HTTP server: a signed-in
// POST of 16 kHz WAV speech (espeak-ng) to /functions/v1/transcribe, answered with the
// clean-up, as wall time per second of audio (the real-time factor). Run it on one
// core (taskset -c 0) for the figure that matters on a small machine.
#include "Live/LiveCaptureBuffers.h"
#include "LocalBackend.h"
#include "support/SpokenAudio.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtEndian>

#include <cmath>
#include <cstdio>

using namespace quorvik;

namespace {

// Signs in over HTTP with the authorization-code exchange, then posts one fixed recording several
// times and times each answer. Each step needs what the one before returned: the page gives the
// request id, allowing it gives the code, the code gives the token, and the token goes with every
// transcription. Reply carries each answer between the steps, and its status stays 0 when no HTTP
// response came.
struct Reply {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// Blocks the caller by spinning a local event loop, so the thread's events still run while it
// waits. An empty type or token leaves its header out.
Reply send(QNetworkAccessManager& network, const QByteArray& method, const QUrl& url, const QByteArray& body = {},
    const QByteArray& type = {}, const QByteArray& token = {})
{
    QNetworkRequest request(url);
    if (!type.isEmpty())
        request.setRawHeader("Content-Type", type);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would never emit the signal again, and the loop would not
    // return.
    if (!reply->isFinished())
        loop.exec();
    // Everything needed is copied out before the reply is deleted.
    Reply out { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
        reply->rawHeader("Location") };
    delete reply;
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    localbackend::LocalBackend::Options options;
    // The temporary folder is declared before the backend, so it is removed only after the backend
    // is destroyed.
    options.dataFolder = data.filePath(QStringLiteral("backend"));
    localbackend::LocalBackend backend(options);
    QString error;
    if (!backend.start(&error)) {
        std::printf("the backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    const QString base = backend.baseURL().toString();
    QNetworkAccessManager network;
    // The code arrives in the Location header of the redirect, so the redirect must be read and
    // not followed.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    // Signed in as the program would be: the page, its button, the code exchange.
    const QByteArray verifier = QByteArray(43, 'v');
    // With S256 the challenge is the unpadded base64url of the verifier's SHA-256: 32 bytes become
    // 43 characters. The token request later sends the verifier itself to match it.
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The same address goes into the authorize and the token request, since OAuth expects the two
    // to agree.
    const QString redirect = QStringLiteral("http://127.0.0.1:45821/oauth/callback");
    const Reply page = send(network, "GET",
        QUrl(base + QStringLiteral("/oauth/authorize?response_type=code&client_id=quorvik-local&state=s")
            + QStringLiteral("&code_challenge_method=S256&code_challenge=") + QString::fromLatin1(challenge)
            + QStringLiteral("&redirect_uri=") + QString::fromLatin1(QUrl::toPercentEncoding(redirect))));
    // Without a match the id is empty, and nothing stops here.
    const QString id = QRegularExpression(QStringLiteral("name=\"request\" value=\"([^\"]+)\""))
                           .match(QString::fromUtf8(page.body))
                           .captured(1);
    const Reply allowed = send(network, "POST", QUrl(base + QStringLiteral("/oauth/authorize")),
        "request=" + id.toLatin1() + "&decision=allow", "application/x-www-form-urlencoded");
    const QString code
        = QUrlQuery(QUrl(QString::fromUtf8(allowed.location)).query()).queryItemValue(QStringLiteral("code"));
    const Reply tokens = send(network, "POST", QUrl(base + QStringLiteral("/auth/v1/oauth/token")),
        "client_id=quorvik-local&grant_type=authorization_code&code=" + QUrl::toPercentEncoding(code)
            + "&code_verifier=" + verifier + "&redirect_uri=" + QUrl::toPercentEncoding(redirect),
        "application/x-www-form-urlencoded");
    const QByteArray token
        = QJsonDocument::fromJson(tokens.body).object().value(QStringLiteral("access_token")).toString().toLatin1();
    // The sign-in steps are not checked one by one: a missing id, code or JSON field ends up as an
    // empty token.
    if (token.isEmpty()) {
        std::printf("sign-in failed\n");
        return 1;
    }

    const auto spoken = test::spokenSamples(
        QStringLiteral("The quick brown fox jumps over the lazy dog. Please send the quarterly report to the team "
                       "before Friday, and remember to book the meeting room for the planning session next week."),
        1000);
    if (!spoken) {
        std::printf("espeak-ng or sox failed\n");
        return 1;
    }
    // Two bytes per sample; the loop below writes them all, so they need no initial value.
    QByteArray pcm(qsizetype(spoken->size() * 2), Qt::Uninitialized);
    // Clamping first keeps the product within 16 bits: 0.5 becomes 16384, and 1.5 is held to
    // 32767.
    for (size_t i = 0; i < spoken->size(); ++i)
        qToLittleEndian(qint16(std::lround(std::clamp((*spoken)[i], -1.0f, 1.0f) * 32767.0f)), pcm.data() + 2 * i);
    const double audioSeconds = double(spoken->size()) / 16000.0;
    // The boundary "b" must match the one in the request's content type.
    const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n"
                            "Content-Type: audio/wav\r\n\r\n"
        + WAVWrapper::wrap(pcm, 16000, 0)
        + "\r\n--b\r\nContent-Disposition: form-data; name=\"cleanup\"\r\n\r\n1\r\n--b--\r\n";

    constexpr int runs = 4; // the first loads the decoder
    double worst = 0;
    double total = 0;
    QString heard;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        const Reply answer = send(network, "POST", QUrl(base + QStringLiteral("/functions/v1/transcribe")), body,
            "multipart/form-data; boundary=b", token);
        // Read before the JSON is parsed, so parsing is not counted.
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (answer.status != 200) {
            std::printf("transcription failed: %d %s\n", answer.status, answer.body.constData());
            return 1;
        }
        heard = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("text")).toString();
        if (run == 0) {
            std::printf("first request (decoder load included): %.2f s\n", seconds);
            continue;
        }
        // Ten seconds of audio answered in two give 0.2; below 1 is faster than real time.
        worst = std::max(worst, seconds / audioSeconds);
        total += seconds / audioSeconds;
    }
    // The first run never reached the total, hence the mean over three.
    std::printf("audio: %.1f s\nreal-time factor (wall, request to answer): mean %.3f, worst %.3f\nheard: %s\n",
        audioSeconds, total / (runs - 1), worst, qPrintable(heard));
    return 0;
}
