// The local backend's functions, table and live socket, spoken to by the program's
// own clients where it has one, and every kind of bad input it must refuse while it
// keeps running.
#include "LocalBackendFixture.h"

#include "Account/UsageStats.h"
#include "Backend/BackendHTTP.h"
#include "Live/LiveCaptureBuffers.h"
#include "Live/LiveFinalEnvelope.h"
#include "Live/LiveFinalValidator.h"
#include "Transcription/CleanupRequest.h"
#include "Transcription/CleanupResponse.h"
#include "Transcription/CleanupResponseValidation.h"
#include "Transcription/TranscriptionResponseValidation.h"
#include "Transcription/TranscriptionService.h"
#include "Vocabulary/VocabularyRemote.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/RawHttpClient.h"
#include "support/SpokenAudio.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QWebSocket>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace LocalBackendRequestsTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// Scales floats to 16-bit little-endian samples, two bytes each: 0.1 becomes 3277, and 1.0 becomes
// 32767. The clamp comes first because 1.5 would otherwise round to 49151, which does not fit a
// qint16.
QByteArray pcm16(const std::vector<float>& samples)
{
    // The loop writes both bytes of each sample, so the buffer needs no clearing beforehand.
    QByteArray out(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f)), out.data() + 2 * i);
    return out;
}

// A WAV header over 16-bit samples, at any rate and channel count.
QByteArray wav(const QByteArray& pcm, quint32 rate = 16000, quint16 channels = 1)
{
    // The header is written by the program's own wrapper and then patched: bytes 22 and 23 of a
    // canonical WAV header hold the channel count. The other fields and the samples stay as they
    // were, so a "stereo" file differs from a mono one in that field alone.
    QByteArray header = WAVWrapper::wrap(pcm, rate, 0);
    qToLittleEndian(channels, header.data() + 22);
    return header;
}

// The boundary is fixed at `b`, so a request carrying this body has to announce `boundary=b` in
// its content type.
QByteArray multipart(const QByteArray& audio, const QByteArray& fileName = "audio.wav")
{
    return "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"" + fileName
        + "\"\r\nContent-Type: audio/wav\r\n\r\n" + audio + "\r\n--b--\r\n";
}

} // namespace

// Each test function builds its own fixture, and so does each row of a data-driven one. Rows,
// recordings and usage therefore start out empty, and the tests do not depend on their order.
class tst_LocalBackendRequests : public QObject {
    Q_OBJECT
private slots:
    // Each bad request: its status and its family's error shape, and the server still answers.
    void badInputIsRefusedInTheRouteFamilysShape_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("token"); // "good", "forged", or none
        QTest::addColumn<int>("status");
        // The key under which the error text is expected depends on the route: `error` for
        // /functions, `message` for /rest and `msg` for /auth, the shapes that the clients of each
        // family parse.
        QTest::addColumn<QString>("errorKey");

        // One second of well-formed samples at 16 kHz, so that the two WAV rows below are refused
        // for what their header says and not for their content.
        const QByteArray tone = pcm16(std::vector<float>(16000, 0.1f));
        const QString cleanup = QStringLiteral("/functions/v1/cleanup");
        const QString transcribe = QStringLiteral("/functions/v1/transcribe");
        const QString table = QStringLiteral("/rest/v1/vocabulary_terms");
        const QByteArray form = "multipart/form-data; boundary=b";
        // The text breaks off after the colon, so parsing itself fails. The next row parses but
        // holds a number where a string belongs; both have to end in 400.
        QTest::newRow("malformed JSON") << QByteArray("POST") << cleanup << QByteArray("{\"text\":")
                                        << QByteArray("application/json") << "good" << 400 << "error";
        QTest::newRow("JSON of the wrong shape") << QByteArray("POST") << cleanup << QByteArray("{\"text\":5}")
                                                 << QByteArray("application/json") << "good" << 400 << "error";
        QTest::newRow("clean-up as plain text") << QByteArray("POST") << cleanup << QByteArray("hello")
                                                << QByteArray("text/plain") << "good" << 400 << "error";
        // 2 << 20 is 2,097,152 bytes. The filler is not JSON either, so 413 instead of 400 shows
        // that the size is judged before the content.
        QTest::newRow("huge body") << QByteArray("POST") << cleanup << QByteArray(2 << 20, 'x')
                                   << QByteArray("application/json") << "good" << 413 << "error";
        // A wrong content type is 415 on this route, while the clean-up route above answers 400 to
        // one.
        QTest::newRow("audio as JSON") << QByteArray("POST") << transcribe << QByteArray("{}")
                                       << QByteArray("application/json") << "good" << 415 << "error";
        // The form neither ends its part headers nor closes with `--b--`, so it fails as a form
        // (400). The rows after it are complete forms whose audio is unsuitable (415).
        QTest::newRow("broken form") << QByteArray("POST") << transcribe << QByteArray("--b\r\nno end") << form
                                     << "good" << 400 << "error";
        QTest::newRow("WAV at 44.1 kHz") << QByteArray("POST") << transcribe << multipart(wav(tone, 44100)) << form
                                         << "good" << 415 << "error";
        QTest::newRow("stereo WAV") << QByteArray("POST") << transcribe << multipart(wav(tone, 16000, 2)) << form
                                    << "good" << 415 << "error";
        QTest::newRow("not audio") << QByteArray("POST") << transcribe << multipart("RIFFnonsense") << form << "good"
                                   << 415 << "error";
        // The body is valid here, which leaves the absent token as the only reason to refuse.
        QTest::newRow("no token") << QByteArray("POST") << cleanup << QByteArray("{\"text\":\"a\"}")
                                  << QByteArray("application/json") << "" << 401 << "error";
        QTest::newRow("forged token") << QByteArray("GET") << table << QByteArray() << QByteArray() << "forged" << 401
                                      << "message";
        QTest::newRow("row of unknown columns") << QByteArray("POST") << table << QByteArray("{\"colour\":\"red\"}")
                                                << QByteArray("application/json") << "good" << 400 << "message";
        QTest::newRow("filter on an unknown column") << QByteArray("GET") << table + QStringLiteral("?colour=eq.red")
                                                     << QByteArray() << QByteArray() << "good" << 400 << "message";
        // Without a filter a DELETE would address the whole table, so it has to be refused rather
        // than carried out.
        QTest::newRow("delete without a filter")
            << QByteArray("DELETE") << table << QByteArray() << QByteArray() << "good" << 400 << "message";
        QTest::newRow("profile of the wrong shape")
            << QByteArray("PUT") << QStringLiteral("/auth/v1/user") << QByteArray("{\"data\":{\"first_name\":7}}")
            << QByteArray("application/json") << "good" << 422 << "msg";
    }
    void badInputIsRefusedInTheRouteFamilysShape()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, errorKey);
        LocalBackendFixture f;
        QVERIFY(f.started);
        const QString access = f.signIn().value(QStringLiteral("access_token")).toString();
        // The forged token is a real one with its last four characters replaced, so its length and
        // beginning still look right and only a check of the whole token can refuse it. The empty
        // string makes send() leave out the Authorization header altogether.
        const QString sent = token == u"good" ? access
            : token == u"forged"              ? access.chopped(4) + QStringLiteral("AAAA")
                                              : QString();
        const LocalReply answer = f.send(method, path, body, contentType, sent);
        QCOMPARE(answer.status, status);
        // toString() gives an empty string for anything but a string, so a missing key fails here
        // and so does an object or a number under the right key.
        QVERIFY2(!answer.json().value(errorKey).toString().isEmpty(), answer.body.constData());
        // The same backend instance has to answer an ordinary request after the bad one.
        QCOMPARE(f.send("GET", QStringLiteral("/")).status, 200);
    }

    // What breaks HTTP itself ends the connection with an answer, not the server.
    void malformedHttpIsAnsweredAndTheServerLivesOn_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << QByteArray("HTTP/1.1 400");
        // The bare line feeds are followed by a proper CRLF pair, so the server does find an end
        // to the head and has to reject what stands inside it.
        QTest::newRow("bare line feeds") << QByteArray("GET / HTTP/1.1\nHost: x\n\n\r\n\r\n")
                                         << QByteArray("HTTP/1.1 400");
        // The chunked body is itself well formed; 411 (Length Required) says that a body is taken
        // only with a Content-Length.
        QTest::newRow("chunked body") << QByteArray(
            "POST /functions/v1/cleanup HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                      << QByteArray("HTTP/1.1 411");
        // No blank line follows the 20,000 characters, so the head never ends. The answer has to
        // come from a limit on its size, not from waiting for the rest.
        QTest::newRow("endless head") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'a')
                                      << QByteArray("HTTP/1.1 431");
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n")
                                         << QByteArray("HTTP/1.1 400");
    }
    void malformedHttpIsAnsweredAndTheServerLivesOn()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        LocalBackendFixture f;
        QVERIFY(f.started);
        // Raw bytes are needed here because QNetworkAccessManager builds well-formed requests and
        // could not send these.
        RawHttpClient client;
        QVERIFY(client.connectTo(f.backend->port()));
        QVERIFY2(client.exchange(request).startsWith(statusLine), client.received().left(80).constData());
        QCOMPARE(f.send("GET", QStringLiteral("/")).status, 200);
    }

    // Follows one recording through the program's own client: upload, recognition, clean-up, the
    // client's validation of the answer, and then the usage figures which that recording leaves
    // behind.
    void speechIsTranscribedAndCleanedForTheProgramsClient()
    {
        LocalBackendFixture f;
        QVERIFY(f.started);
        const auto speech = spokenSamples(QStringLiteral("hello world"));
        QVERIFY(speech);
        FakeTokenSource tokens(f.signIn().value(QStringLiteral("access_token")).toString());
        TranscriptionService service(f.url(QStringLiteral("/functions/v1/transcribe")), tokens);
        TranscriptionRequest request;
        request.audio = WAVWrapper::wrap(pcm16(*speech), 16000, 0);
        request.audioFormat = TranscriptionAudioFormat::wav;
        request.cleanupEnabled = true;
        request.fillerWordsEnabled = true;
        request.fillerWords = { QStringLiteral("um") };
        request.clientRecordingId = QUuid::createUuid();
        // Has to exist before the request runs, since the upload's log line is read back from it
        // below.
        const LogCapture client(QStringLiteral("transcribe"));
        // waitFor() runs an event loop until the coroutine ends, so network events are still
        // handled while the test waits.
        const auto answer = QCoro::waitFor(service.transcribe(request));
        // The message expression may be evaluated even when the check passes, so the conditional
        // keeps error() from being called on an answer that holds a value.
        QVERIFY2(answer, qPrintable(answer ? QString() : answer.error().description()));
        // The client sent the WAV as M4A, and the backend decoded that.
        QVERIFY(client.lines().first().startsWith(QStringLiteral("Upload re-encoded as M4A: ")));
        // Only asks for some text, not for "hello world", since a recogniser's exact words are not
        // certain.
        QVERIFY2(!answer->text.isEmpty(), "PocketSphinx heard nothing in the spoken words");
        QVERIFY(answer->cleaned);
        QVERIFY(TranscriptionResponseValidation::accepts(*answer, request));
        QCOMPARE(answer->engine, QStringLiteral("pocketsphinx"));

        // Usage counts the words delivered, for today.
        const LocalReply usage
            = f.send("GET", QStringLiteral("/functions/v1/usage?tz=UTC&days=7"), {}, {}, *tokens.token);
        const auto stats = UsageStats::decode(usage.body);
        QVERIFY2(stats, usage.body.constData());
        // Counted from the answer, not fixed at 2, so that the usage check still holds when the
        // recogniser hears a different number of words.
        const qint64 words = answer->text.split(u' ', Qt::SkipEmptyParts).size();
        QCOMPARE(stats->month.words, words);
        QCOMPARE(stats->month.transcriptions, 1);
        QVERIFY(stats->daily);
        // `days=7` means seven entries even though only one day has any words; the newest comes
        // last, so last() is today.
        QCOMPARE(stats->daily->size(), 7);
        QCOMPARE(stats->daily->last().words, words);
    }

    void cleanupStaysWithinTheProgramsBudgets_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("fillers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("capitals and stop") << "i think it works" << false << "I think it works.";
        // Without "um" and "uh" this leaves "so i think it works"; the first letter and the lone
        // "i" are then capitalised and the full stop added.
        QTest::newRow("fillers out") << "um so uh i think it works" << true << "So I think it works.";
        QTest::newRow("fillers kept when off") << "um it works" << false << "Um it works.";
        // A word after a full stop starts a sentence of its own. The second one ends in a full
        // stop too: no question mark is guessed from its wording.
        QTest::newRow("sentences") << "it works. does it" << false << "It works. Does it.";
        // Nothing is left once the fillers are gone, and no full stop may be added to the empty
        // text. This is the row that takes the noContent branch below.
        QTest::newRow("only fillers") << "um uh" << true << "";
    }
    void cleanupStaysWithinTheProgramsBudgets()
    {
        QFETCH(QString, raw);
        QFETCH(bool, fillers);
        QFETCH(QString, expected);
        LocalBackendFixture f;
        QVERIFY(f.started);
        const QString access = f.signIn().value(QStringLiteral("access_token")).toString();
        // Encoded by the program's own request type, so the route is tested with the body the
        // program sends. Only the filler switch is set; no list of filler words is given.
        const CleanupRequest request({ .text = raw, .fillerWordsEnabled = fillers });
        const LocalReply answer
            = f.send("POST", QStringLiteral("/functions/v1/cleanup"), request.encoded(), "application/json", access);
        QCOMPARE(answer.status, 200);
        const auto decoded = CleanupResponse::decode(answer.body);
        QVERIFY(decoded);
        QCOMPARE(decoded->text, expected);
        // An empty text counts as a good answer only when the backend says so through noContent; a
        // missing flag is read as false and fails. Any other text has to pass the check that the
        // program applies to clean-up answers.
        if (!expected.isEmpty())
            QVERIFY(CleanupResponseValidation::accepts(*decoded, request));
        else
            QVERIFY(decoded->noContent.value_or(false));
    }

    void theDictionaryTableServesTheProgramsClient()
    {
        LocalBackendFixture f;
        QVERIFY(f.started);
        const QJsonObject session = f.signIn();
        FakeTokenSource tokens(session.value(QStringLiteral("access_token")).toString());
        // The client names the row's owner itself, so the id has to be that of the signed-in user;
        // the third insert shows what happens with another one.
        const QString userID = session.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
        BackendHTTP http;
        VocabularyRemote remote(
            f.url(QStringLiteral("/rest/v1/vocabulary_terms")), QStringLiteral("anon"), tokens, http);

        const auto added = QCoro::waitFor(
            remote.insert(QStringLiteral("Quorvik"), std::nullopt, userID, VocabularyTermSource::manual));
        QVERIFY2(added, qPrintable(added ? QString() : added.error().description()));
        QCOMPARE(added->term, QStringLiteral("Quorvik"));
        // The same term for the same user again: the backend's refusal has to reach the client as
        // `duplicate`, not as a general failure.
        const auto again = QCoro::waitFor(
            remote.insert(QStringLiteral("Quorvik"), std::nullopt, userID, VocabularyTermSource::manual));
        QVERIFY(!again);
        QCOMPARE(again.error().kind, VocabularyError::Kind::duplicate);
        // The token is valid but the owner is a random id, so this tests that a user cannot add
        // rows for somebody else.
        const auto someoneElses = QCoro::waitFor(remote.insert(QStringLiteral("Other"), std::nullopt,
            QUuid::createUuid().toString(QUuid::WithoutBraces), VocabularyTermSource::manual));
        QVERIFY(!someoneElses);
        QCOMPARE(someoneElses.error().kind, VocabularyError::Kind::forbidden);
        QVERIFY(QCoro::waitFor(
            remote.insert(QStringLiteral("Ada"), QStringLiteral("ADA"), userID, VocabularyTermSource::learned)));

        // Only the favourite flag carries a value. The term is compared again after fetchAll(),
        // which shows that the update left it alone.
        const auto favourite = QCoro::waitFor(remote.update(added->id, std::nullopt, std::nullopt, true));
        QVERIFY(favourite);
        QVERIFY(favourite->isFavorite);
        const auto all = QCoro::waitFor(remote.fetchAll());
        QVERIFY(all);
        // Two rows, from the first and the last insert: the two refused ones must not have left
        // anything behind.
        QCOMPARE(all->size(), 2);
        // "Ada" comes first in the alphabet and was added later, so neither alphabetical nor
        // newest-first order would put "Quorvik" here.
        QCOMPARE(all->first().term, QStringLiteral("Quorvik")); // favourites first
        QCOMPARE(all->last().replacement, std::optional<QString>(QStringLiteral("ADA")));
        QCOMPARE(all->last().source, VocabularyTermSource::learned);

        QVERIFY(QCoro::waitFor(remote.deleteTerm(added->id)));
        QCOMPARE(QCoro::waitFor(remote.fetchAll())->size(), 1);
    }

    // Walks through a live session in protocol order: prepare, ping, start, audio, finalize. The
    // test waits for the answer to each control message before it sends the next.
    void theLiveSocketSpeaksTheProtocol()
    {
        LocalBackendFixture f;
        QVERIFY(f.started);
        const auto speech = spokenSamples(QStringLiteral("hello world"));
        QVERIFY(speech);
        const QString access = f.signIn().value(QStringLiteral("access_token")).toString();
        QWebSocket socket;
        QList<QJsonObject> frames;
        // Frames are kept in order of arrival, and typeArrived() searches all of them, so one that
        // comes in before the test starts to wait for it still counts.
        connect(&socket, &QWebSocket::textMessageReceived,
            [&](const QString& text) { frames.append(QJsonDocument::fromJson(text.toUtf8()).object()); });
        const auto typeArrived = [&](const char* type) {
            return std::any_of(frames.begin(), frames.end(), [type](const QJsonObject& o) {
                return o.value(QStringLiteral("type")).toString() == QLatin1String(type);
            });
        };
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/transcribe-stream?long_window=1").arg(f.backend->port())));
        // The token travels with the handshake, because the backend refuses an upgrade without one
        // before any frame is exchanged (theLiveSocketNeedsAToken).
        request.setRawHeader("Authorization", "Bearer " + access.toUtf8());
        socket.open(request);
        QTRY_VERIFY(socket.state() == QAbstractSocket::ConnectedState);

        socket.sendTextMessage(QStringLiteral(
            R"({"type":"prepare","prewarm_provider":true,"encoding":"linear16","sample_rate":16000,"channels":1,"vocabulary":[]})"));
        QTRY_VERIFY(typeArrived("prepared"));
        socket.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
        QTRY_VERIFY(typeArrived("pong"));
        socket.sendTextMessage(QStringLiteral(
            R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1,"cleanup":true,"fillerWords":[],"vocabulary":[]})"));
        // Given 30 seconds because the fixture turns speech preloading off, so the recogniser may
        // have to be loaded first.
        QTRY_VERIFY_WITH_TIMEOUT(typeArrived("ready"), 30000);
        const QByteArray audio = pcm16(*speech);
        // 3200 bytes are 1600 samples of two bytes, a tenth of a second at 16 kHz. mid() cuts the
        // last frame short when the audio is not a multiple of that.
        for (qsizetype at = 0; at < audio.size(); at += 3200) // 100 ms frames
            socket.sendBinaryMessage(audio.mid(at, 3200));
        // States the total of all binary frames, so both ends can tell whether audio was lost; the
        // validator below gets the same number.
        socket.sendTextMessage(QStringLiteral(R"({"type":"finalize","expected_audio_bytes":%1})").arg(audio.size()));
        QTRY_VERIFY_WITH_TIMEOUT(typeArrived("final"), 30000);
        QVERIFY(typeArrived("partial"));

        // Takes the last frame as the final one, which relies on the backend sending nothing after
        // `final`.
        const QJsonObject final = frames.last();
        const auto envelope = LiveFinalEnvelope::decode(final);
        QVERIFY(envelope);
        // Decoding alone is not enough: the program's own validator has to accept the envelope for
        // the number of bytes sent. aiProcessed() is then expected because `start` asked for
        // clean-up.
        const auto accepted = LiveFinalValidator::validate(*envelope, audio.size(), true, {}, {}, std::nullopt);
        QVERIFY2(accepted, QJsonDocument(final).toJson().constData());
        QVERIFY(accepted->aiProcessed());
        QVERIFY(!accepted->text.isEmpty());
    }

    // Uses the raw client to see the HTTP status of the refused handshake. The request is a
    // complete WebSocket upgrade apart from its missing Authorization header, so 401 can only be
    // about the token.
    void theLiveSocketNeedsAToken()
    {
        LocalBackendFixture f;
        QVERIFY(f.started);
        RawHttpClient client;
        QVERIFY(client.connectTo(f.backend->port()));
        const QByteArray answer = client.exchange(
            "GET /transcribe-stream HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(f.backend->port())
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QVERIFY2(answer.startsWith("HTTP/1.1 401"), answer.left(80).constData());
    }

    void reportsAndARecordingUploadAreKept()
    {
        // The second argument turns keepRecordings on, and the upload address and object key used
        // below depend on it.
        LocalBackendFixture f(std::chrono::seconds(3600), true);
        QVERIFY(f.started);
        const QString access = f.signIn().value(QStringLiteral("access_token")).toString();
        // One id links both reports, the transcription and the attach calls, so it has to be the
        // same text in each.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const LocalReply quality = f.json("POST", QStringLiteral("/functions/v1/report-transcription-quality"),
            { { QStringLiteral("clientRecordingId"), id },
                { QStringLiteral("category"), QStringLiteral("accuracy_issue") } },
            access);
        QCOMPARE(quality.status, 200);
        QCOMPARE(f.json("POST", QStringLiteral("/functions/v1/report-paste-target"),
                      { { QStringLiteral("clientRecordingId"), id },
                          { QStringLiteral("outcome"), QStringLiteral("pasted") } },
                      access)
                     .status,
            200);

        // Written out by hand because multipart() makes only the audio part and this form also
        // needs the recording's id. The 3200 zero bytes are a tenth of a second of silence.
        const QByteArray body = "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n"
                                "Content-Type: audio/wav\r\n\r\n"
            + WAVWrapper::wrap(QByteArray(3200, '\0'), 16000, 0)
            + "\r\n--b\r\nContent-Disposition: form-data; "
              "name=\"clientRecordingId\"\r\n\r\n"
            + id.toUtf8() + "\r\n--b--\r\n";
        const QJsonObject answer = f.send("POST", QStringLiteral("/functions/v1/transcribe"), body,
                                        "multipart/form-data; boundary=b", access)
                                       .json();
        // The recording is to be kept although nothing was said in it, so retention does not hang
        // on recognised text.
        QVERIFY(answer.value(QStringLiteral("retainRecording")).toBool());
        QVERIFY(answer.value(QStringLiteral("no_speech")).toBool()); // silence
        const QUrl upload(answer.value(QStringLiteral("recordingUploadUrl")).toString());
        const QString key = answer.value(QStringLiteral("recordingObjectKey")).toString();
        // send() puts `base` in front, so only path and query are taken from the upload address.
        // The query stays fully encoded to go back exactly as it was issued.
        const QString uploadPath = upload.path() + u'?' + upload.query(QUrl::FullyEncoded);
        // Changing the last two characters of the query must be enough for a 403. Neither upload
        // sends a bearer token: the address itself carries the permission.
        QCOMPARE(f.send("PUT", uploadPath.chopped(2) + QStringLiteral("xx"), "m4a").status, 403);
        QCOMPARE(f.send("PUT", uploadPath, "m4a-bytes").status, 200);
        // The path has to be the object key that the transcription answer handed out for this
        // recording.
        const QJsonObject attach { { QStringLiteral("p_client_recording_id"), id },
            { QStringLiteral("p_audio_path"), key } };
        QCOMPARE(f.json("POST", QStringLiteral("/rest/v1/rpc/attach_recording_audio"), attach, access).status, 204);
        // The same recording and user with a path that was not handed out: the backend answers 404
        // instead of attaching it.
        const QJsonObject elsewhere { { QStringLiteral("p_client_recording_id"), id },
            { QStringLiteral("p_audio_path"), QStringLiteral("someone/else.m4a") } };
        QCOMPARE(f.json("POST", QStringLiteral("/rest/v1/rpc/attach_recording_audio"), elsewhere, access).status, 404);
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendRequests)

} // namespace LocalBackendRequestsTests

#include "tst_LocalBackendRequests.moc"
