// The batch transcription client end to end against the test backend.
#include "Audio/RecordingTranscoder.h"
#include "Live/LiveCaptureBuffers.h"
#include "Transcription/TranscriptionService.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

namespace TranscriptionServiceTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// The service's URL and the scripted routes both use this, so they can't drift apart.
const QString path = QStringLiteral("/functions/v1/transcribe");
using Result = tl::expected<TranscriptionResponse, TranscriptionError>;

// The engine and the 640 ms come back in later checks. There is no integrity_verified here and the
// service still returns the answer, so getting a value back does not mean that the text may be
// delivered.
const QByteArray answerJson = R"({"text":"Hello there.","raw":"hello there","engine":"deepgram-nova-3","cleaned":true,)"
                              R"("ai_succeeded":true,"finish_reason":"stop","truncated":false,"timeToTextMs":640})";

// Sets every field that adds an optional part, so the upload built from it has all eight parts.
TranscriptionRequest fullRequest()
{
    TranscriptionRequest r;
    // The length is passed because the data starts with a zero byte, at which a plain C string
    // would end. It counts 5 bytes up to the first newline, 15 for the boundary look-alike and 2
    // for the last line break. Audio that looks like a boundary line has to go through unchanged.
    r.audio = QByteArray("\x00\x01\xff\r\n--Boundary-fake\r\n", 22);
    r.audioFormat = TranscriptionAudioFormat::m4a;
    r.durationMs = 4250;
    r.appBundleID = QStringLiteral("org.kde.kate");
    r.cleanupEnabled = true;
    r.fillerWordsEnabled = true;
    r.fillerWords = { QStringLiteral("um"), QStringLiteral("you know") };
    // Covers the JSON encoding of the list: the arrow stays as typed, the quotes get backslashes,
    // and the ï goes out as the two UTF-8 bytes c3 af.
    r.vocabulary = { QStringLiteral("Kubernetes"), QStringLiteral("k eight s -> k8s"), QStringLiteral("naïve \"q\"") };
    // Given in lower case with braces; the upload is expected to carry it in upper case without
    // them.
    r.clientRecordingId = QUuid(QStringLiteral("{0f2d6a8e-1b3c-4d5e-9f60-a1b2c3d4e5f6}"));
    return r;
}

// One backend, one token source and the service under test. Members are built in the order they
// are declared, and the service is built from the other two, so it must stay last. It is also the
// first to be destroyed.
struct Fixture {
    explicit Fixture(TranscriptionTimeouts timeouts = {})
        : service(backend.url(path), tokens, timeouts)
    {
    }
    // Runs the coroutine to its end while the event loop keeps turning, so a test can read the
    // outcome on the next line. Tests that must act while a request is still open call the service
    // directly.
    Result transcribe(const TranscriptionRequest& request = fullRequest(), HttpCancellation cancellation = {})
    {
        return QCoro::waitFor(service.transcribe(request, std::move(cancellation)));
    }

    TestBackend backend;
    FakeTokenSource tokens;
    TranscriptionService service;
};

// Nothing more reached the backend than its `earlier` requests: a transcription sent
// afterwards through the same service is the next request it records. A retry or a
// request that should not have gone out would have been sent first, so this proves by
// order what waiting a while could not.
void verifyNothingMoreSent(Fixture& f, int earlier)
{
    // A test may have taken the token away, and without one this last transcription would not go
    // out.
    f.tokens.token = QStringLiteral("test-access-token");
    // Takes the place of whatever the test scripted for this path, such as a reply that stalls.
    f.backend.route("POST", path, ScriptedReply::json(200, answerJson));
    TranscriptionRequest afterwards = fullRequest();
    // Marks the body, so the last recorded request can be told from a late retry of the test's
    // own.
    afterwards.audio = "afterwards";
    QVERIFY(f.transcribe(afterwards).has_value());
    const auto sent = f.backend.requests();
    // With one earlier request the count must be 2; a hidden retry would make it 3. A failed check
    // returns from this helper only, not from the calling test, so callers put it last.
    QCOMPARE(sent.size(), earlier + 1);
    QVERIFY(sent.last().body.contains("afterwards"));
}

// A plain form field: it has no Content-Type, and the empty line between header and value belongs
// to the format.
QByteArray part(const QByteArray& b, const QByteArray& name, const QByteArray& value)
{
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

// Unlike a plain field, the audio part has a file name and a content type, and both have to agree
// with the audio format.
QByteArray audioPart(const QByteArray& b, const QByteArray& file, const QByteArray& type, const QByteArray& audio)
{
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"" + file
        + "\"\r\nContent-Type: " + type + "\r\n\r\n" + audio + "\r\n";
}

} // namespace

// Covers the upload's bytes, the mapping of statuses to errors, retry, cancel and warm-up. Tests
// that reach the backend each build their own Fixture, so recorded requests and tokens don't carry
// over and counts start at zero.
class tst_TranscriptionService : public QObject {
    Q_OBJECT
private slots:
    // The whole request as the backend receives it: headers, boundary and body in full.
    void uploadIsByteExact()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::json(200, answerJson));
        // Has to exist before the call, or the lines that call logs would be missed.
        const LogCapture log(QStringLiteral("transcribe"));

        const Result result = f.transcribe();
        QVERIFY(result.has_value());
        QCOMPARE(result->text, QStringLiteral("Hello there."));
        QCOMPARE(result->engine, QStringLiteral("deepgram-nova-3"));
        QCOMPARE(result->timeToTextMs, std::optional<std::int64_t>(640));

        const auto sent = f.backend.requests();
        QCOMPARE(sent.size(), 1);
        const RecordedRequest& r = sent.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, path);
        QCOMPARE(r.rawQuery, QString());
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer test-access-token"));
        QVERIFY(!r.headers.contains("apikey"));
        const QByteArray contentType = r.header("Content-Type");
        // The boundary differs from upload to upload, so it can't be written into the expected
        // body. The pattern pins its form, a UUID in upper case, and captures it so that the body
        // can be built around it.
        const QRegularExpression shape(QStringLiteral(
            "^multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"));
        const auto match = shape.match(QString::fromLatin1(contentType));
        QVERIFY2(match.hasMatch(), contentType.constData());
        const QByteArray b = match.captured(1).toLatin1();

        // The order of the parts is pinned along with their content: audio first, then duration,
        // recording id, app id, the two switches and the two lists. Swapping two parts would fail
        // here even if a form reader took both orders. The last boundary ends with two more
        // dashes.
        const QByteArray expected = "--" + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"audio\"; filename=\"audio.m4a\"\r\n"
              "Content-Type: audio/mp4\r\n"
              "\r\n"
            + fullRequest().audio
            + "\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"duration_ms\"\r\n"
              "\r\n"
              "4250\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"clientRecordingId\"\r\n"
              "\r\n"
              "0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"app_bundle_id\"\r\n"
              "\r\n"
              "org.kde.kate\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"cleanup\"\r\n"
              "\r\n"
              "1\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"filler_words_enabled\"\r\n"
              "\r\n"
              "1\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"filler_words\"\r\n"
              "\r\n"
              "[\"um\",\"you know\"]\r\n"
              "--"
            + b
            + "\r\n"
              "Content-Disposition: form-data; name=\"vocabulary\"\r\n"
              "\r\n"
              "[\"Kubernetes\",\"k eight s -> k8s\",\"na\xc3\xafve \\\"q\\\"\"]\r\n"
              "--"
            + b + "--\r\n";
        QCOMPARE(r.body, expected);
        // The length covers the whole form, with boundaries and part headers, not just the audio.
        QCOMPARE(r.header("Content-Length"), QByteArray::number(expected.size()));

        // One info line per successful upload. The time varies, so the pattern takes any number,
        // and `value(0)` gives an empty string instead of crashing when the list is empty.
        QCOMPARE(log.lines(LogSeverity::info).size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^Transcribed in \\d+ ms via deepgram-nova-3, cleaned=true$"))
                     .match(log.lines(LogSeverity::info).value(0))
                     .hasMatch(),
            qPrintable(log.joined()));

        // Each upload has a boundary of its own.
        QVERIFY(f.transcribe().has_value());
        // A second upload through the same service must not reuse the first boundary.
        QVERIFY(f.backend.requests().last().header("Content-Type") != contentType);
    }

    // A WAV recording goes up as M4A, a fraction of its bytes (the backend takes both);
    // a WAV the encoder refuses goes as it is.
    void aWavRecordingGoesUpAsM4a_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("16 kHz mono: M4A") << 16000 << QByteArray("audio.m4a") << QByteArray("audio/mp4");
        QTest::newRow("44.1 kHz: as it is") << 44100 << QByteArray("audio.wav") << QByteArray("audio/wav");
    }
    void aWavRecordingGoesUpAsM4a()
    {
        QFETCH(int, rate);
        QFETCH(QByteArray, fileName);
        QFETCH(QByteArray, contentType);
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::json(200, answerJson));
        // Two seconds of 16-bit mono: 16000 × 2 samples × 2 bytes makes 64,000 bytes. It can start
        // uninitialized because the loop below writes each sample.
        QByteArray pcm(rate * 2 * 2, Qt::Uninitialized); // two seconds of a tone
        auto* samples = reinterpret_cast<qint16*>(pcm.data());
        // A 440 Hz sine with a peak of 8000, well inside the 16-bit range, so no sample overflows.
        for (int i = 0; i < rate * 2; ++i)
            samples[i] = qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
        TranscriptionRequest request = fullRequest();
        request.audio = WAVWrapper::wrap(pcm, quint32(rate), 0);
        request.audioFormat = TranscriptionAudioFormat::wav;
        const LogCapture log(QStringLiteral("transcribe"));
        QVERIFY(f.transcribe(request).has_value());
        QCOMPARE(f.backend.requests().size(), 1);
        const QByteArray body = f.backend.requests().first().body;
        const QByteArray head = "filename=\"" + fileName + "\"\r\nContent-Type: " + contentType + "\r\n\r\n";
        // Finds the audio part by its headers. The audio itself starts right after them, at `at +
        // head.size()`, which both branches below rely on.
        const qsizetype at = body.indexOf(head);
        QVERIFY2(at >= 0, body.left(300).constData());
        if (fileName == "audio.m4a") {
            // The name and content type alone would not prove a conversion, so the first 12 bytes
            // of the audio are checked as well.
            QCOMPARE(RecordingTranscoder::sniff(body.mid(at + head.size(), 12)), RecordingTranscoder::Container::mp4);
            // The limit applies to the whole body, form fields included. With 64,000 bytes of
            // samples in the WAV, everything sent has to stay near 16,000 bytes or less.
            QVERIFY2(body.size() < request.audio.size() / 4, qPrintable(QString::number(body.size())));
            // Only the size before encoding is pinned, as the size after it depends on the
            // encoder.
            QVERIFY(log.lines().first().startsWith(
                QStringLiteral("Upload re-encoded as M4A: %1 -> ").arg(request.audio.size())));
        } else {
            // Takes exactly as many bytes as the original has, header included, so a changed or
            // shortened WAV shows.
            QCOMPARE(body.mid(at + head.size(), request.audio.size()), request.audio);
        }
    }

    void multipartParts_data()
    {
        QTest::addColumn<TranscriptionRequest>("request");
        QTest::addColumn<QByteArray>("expected");
        // Must stay equal to the boundary that the test method passes to buildMultipart.
        const QByteArray b = "Boundary-B";
        const QByteArray audio = "RIFF";
        const auto end = "--" + b + "--\r\n";

        // Only the audio is set, so this shows the defaults: the format is M4A, the unset fields
        // have no part, and the two switches are still sent, as "0".
        TranscriptionRequest bare;
        bare.audio = audio;
        QTest::newRow("bare: audio, cleanup 0, filler 0") << bare
                                                          << audioPart(b, "audio.m4a", "audio/mp4", audio)
                + part(b, "cleanup", "0") + part(b, "filler_words_enabled", "0") + end;

        TranscriptionRequest wav = bare;
        wav.audioFormat = TranscriptionAudioFormat::wav;
        // Set but empty, unlike the unset id of the row above; both lead to the same form.
        wav.appBundleID = QString();
        QTest::newRow("wav, empty app id left out") << wav
                                                    << audioPart(b, "audio.wav", "audio/wav", audio)
                + part(b, "cleanup", "0") + part(b, "filler_words_enabled", "0") + end;

        // Copied as it is, this value would close its own part and open a second "cleanup" one.
        // The whole id is dropped, not escaped or shortened, and the form equals that of the bare
        // request.
        TranscriptionRequest unsafe = bare;
        unsafe.appBundleID = QStringLiteral("evil\r\n--Boundary-B\r\nContent-Disposition: form-data; name=\"cleanup\"");
        QTest::newRow("an app id that is not an id is left out") << unsafe
                                                                 << audioPart(b, "audio.m4a", "audio/mp4", audio)
                + part(b, "cleanup", "0") + part(b, "filler_words_enabled", "0") + end;

        TranscriptionRequest enabledEmpty = bare;
        // The switch goes out as "1" without a filler_words part. Together with the next request
        // this shows that the list needs both the switch and at least one entry.
        enabledEmpty.fillerWordsEnabled = true;
        QTest::newRow("filler words on, list empty") << enabledEmpty
                                                     << audioPart(b, "audio.m4a", "audio/mp4", audio)
                + part(b, "cleanup", "0") + part(b, "filler_words_enabled", "1") + end;

        TranscriptionRequest offWithList = bare;
        offWithList.fillerWords = { QStringLiteral("um") };
        // The repeated entry must arrive twice, since the list is not reduced to distinct words.
        offWithList.vocabulary = { QStringLiteral("Qt"), QStringLiteral("Qt") };
        offWithList.cleanupEnabled = true;
        QTest::newRow("filler words off: no list; vocabulary whatever the flags, as given")
            << offWithList
            << audioPart(b, "audio.m4a", "audio/mp4", audio) + part(b, "cleanup", "1")
                + part(b, "filler_words_enabled", "0") + part(b, "vocabulary", R"(["Qt","Qt"])") + end;

        TranscriptionRequest zeroDuration = bare;
        // Zero is a value and is sent; only an unset duration leaves the part out.
        zeroDuration.durationMs = 0;
        // Underscores, hyphens and dots are part of real desktop ids, so the id check has to let
        // them through.
        zeroDuration.appBundleID = QStringLiteral("firefox_firefox-esr.desktop");
        QTest::newRow("duration 0 and a desktop id") << zeroDuration
                                                     << audioPart(b, "audio.m4a", "audio/mp4", audio)
                + part(b, "duration_ms", "0") + part(b, "app_bundle_id", "firefox_firefox-esr.desktop")
                + part(b, "cleanup", "0") + part(b, "filler_words_enabled", "0") + end;
    }
    void multipartParts()
    {
        QFETCH(TranscriptionRequest, request);
        QFETCH(QByteArray, expected);
        // Called with a fixed boundary and without a service or backend, so the result can be
        // compared in full.
        QCOMPARE(TranscriptionService::buildMultipart("Boundary-B", request), expected);
    }

    void audioFormats()
    {
        QCOMPARE(TranscriptionAudioFormats::fromRawValue(QStringLiteral("m4a")), TranscriptionAudioFormat::m4a);
        QCOMPARE(TranscriptionAudioFormats::fromRawValue(QStringLiteral("wav")), TranscriptionAudioFormat::wav);
        // Raw values match exactly, with case. "mp4" is no raw value either, although M4A audio is
        // sent with the content type audio/mp4.
        QCOMPARE(TranscriptionAudioFormats::fromRawValue(QStringLiteral("WAV")), std::nullopt);
        QCOMPARE(TranscriptionAudioFormats::fromRawValue(QStringLiteral("mp4")), std::nullopt);
        QCOMPARE(TranscriptionAudioFormats::rawValue(TranscriptionAudioFormat::wav), QStringLiteral("wav"));
    }

    // Every status row: the error, what the user reads, the log code, and one request.
    void statuses_data()
    {
        // Each row gives a reply and the three things it must lead to: the error value, the text
        // for the user and the log line.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("logLine");

        // The log names the missing key and the size of the answer, 38 bytes here, but quotes
        // nothing from the body.
        QTest::newRow("200 without engine")
            << ScriptedReply::json(200, R"({"text":"a","raw":"a","cleaned":false})")
            << TranscriptionError::decodingFailed(DecodingError::keyNotFound("engine", {}).description())
            << "Couldn't read response: " + DecodingError::keyNotFound("engine", {}).description()
            << "Decode failed: key_not_found path=engine bytes=38";
        QTest::newRow("200 not JSON") << ScriptedReply::text(
            200, "<html>") << TranscriptionError::decodingFailed(DecodingError::dataCorrupted().description())
                                      << "Couldn't read response: " + DecodingError::dataCorrupted().description()
                                      << "Decode failed: data_corrupted path=root bytes=6";
        // A success status other than 200 is not decoded, it counts as unexpected.
        QTest::newRow("201") << ScriptedReply::text(201, "created")
                             << TranscriptionError::unexpectedStatus(201, "created") << "Unexpected response (201)"
                             << "Unexpected status 201: bytes=7 code=none";
        // Following the redirect would send a second request, which the count in the test method
        // would catch.
        QTest::newRow("302 not followed")
            << ScriptedReply::redirect(302, "/elsewhere") << TranscriptionError::unexpectedStatus(302, "")
            << "Unexpected response (302)"
            << "Unexpected status 302: bytes=0 code=none";
        // Bytes that are not valid UTF-8 give an empty body text in the error, while the log still
        // counts both bytes.
        QTest::newRow("400 not UTF-8") << ScriptedReply::text(400, QByteArray("\xff\xfe", 2))
                                       << TranscriptionError::unexpectedStatus(400, "") << "Unexpected response (400)"
                                       << "Unexpected status 400: bytes=2 code=none";
        QTest::newRow("401") << ScriptedReply::json(401, R"({"error":"jwt expired"})")
                             << TranscriptionError::unauthorized() << "Session expired — please sign in again"
                             << "401 unauthorized";
        QTest::newRow("402") << ScriptedReply::empty(402) << TranscriptionError::usageLimitReached()
                             << "You've reached your usage limit."
                             << "402 usage limit reached";
        // The one-word error string shows up as the log code. The sentence in the next row is
        // logged as "none", though the user does see it.
        QTest::newRow("500") << ScriptedReply::json(500, R"({"error":"boom"})")
                             << TranscriptionError::unexpectedStatus(500, R"({"error":"boom"})")
                             << "Unexpected response (500)"
                             << "Unexpected status 500: bytes=16 code=boom";
        QTest::newRow("502 with an error string")
            << ScriptedReply::json(502, R"({"error":"Deepgram timed out"})")
            << TranscriptionError::providerFailure("Deepgram timed out") << "Transcription failed: Deepgram timed out"
            << "502 provider failure: bytes=30 code=none";
        // An empty string is still an error string and is kept as it is. The fallback text is for
        // bodies that have none, as in the next two rows.
        QTest::newRow("502 with an empty error string")
            << ScriptedReply::json(502, R"({"error":""})") << TranscriptionError::providerFailure("")
            << "Transcription failed: "
            << "502 provider failure: bytes=12 code=none";
        QTest::newRow("502 gateway page")
            << ScriptedReply::text(502, "<html><body>Bad Gateway</body></html>", "text/html")
            << TranscriptionError::providerFailure("all providers failed")
            << "Transcription failed: all providers failed"
            << "502 provider failure: bytes=37 code=none";
        QTest::newRow("502 empty object")
            << ScriptedReply::json(502, "{}") << TranscriptionError::providerFailure("all providers failed")
            << "Transcription failed: all providers failed"
            << "502 provider failure: bytes=2 code=none";
    }
    void statuses()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(TranscriptionError, error);
        QFETCH(QString, description);
        QFETCH(QString, logLine);
        Fixture f;
        f.backend.route("POST", path, reply);
        const LogCapture log(QStringLiteral("transcribe"));

        const Result result = f.transcribe();
        QVERIFY(!result.has_value());
        QCOMPARE(result.error(), error);
        QCOMPARE(result.error().description(), description);
        // Compares the whole list, so a second error line would fail as well as a wrong one.
        QCOMPARE(log.lines(LogSeverity::error), QStringList { logLine });
        // A status is an answer: never retried.
        QCOMPARE(f.backend.requests().size(), 1);
    }

    void unexpectedStatusCode()
    {
        // The code for an unexpected status is built from the number and leaves the body "x" out.
        QCOMPARE(TranscriptionError::unexpectedStatus(201, "x").logCode(), QStringLiteral("http_201"));
        QCOMPARE(TranscriptionError::cancelled().logCode(), QStringLiteral("cancelled"));
    }

    // What a failure lets the pipeline show: the speech text at hand, the error's own message.
    void failurePresentation_data()
    {
        // The messages in this table are empty because both answers depend on the kind of error
        // alone. No kind gives both: a raw card goes with cleanupFailed and incompleteTranscript,
        // an actionable message with network, sign-in and usage errors.
        QTest::addColumn<TranscriptionError>("error");
        QTest::addColumn<bool>("rawCard");
        QTest::addColumn<bool>("actionable");
        QTest::newRow("providerFailure") << TranscriptionError::providerFailure({}) << false << false;
        QTest::newRow("decodingFailed") << TranscriptionError::decodingFailed({}) << false << false;
        QTest::newRow("network") << TranscriptionError::network({}) << false << true;
        QTest::newRow("incompleteStream") << TranscriptionError::incompleteStream({}) << false << false;
        QTest::newRow("cleanupFailed") << TranscriptionError::cleanupFailed({}) << true << false;
        QTest::newRow("unexpectedStatus") << TranscriptionError::unexpectedStatus(500, {}) << false << false;
        QTest::newRow("notAuthenticated") << TranscriptionError::notAuthenticated() << false << true;
        QTest::newRow("unauthorized") << TranscriptionError::unauthorized() << false << true;
        QTest::newRow("usageLimitReached") << TranscriptionError::usageLimitReached() << false << true;
        QTest::newRow("incompleteTranscript") << TranscriptionError::incompleteTranscript() << true << false;
        QTest::newRow("cancelled") << TranscriptionError::cancelled() << false << false;
    }
    void failurePresentation()
    {
        QFETCH(TranscriptionError, error);
        QFETCH(bool, rawCard);
        QFETCH(bool, actionable);
        QCOMPARE(error.showsRawTranscriptCard(), rawCard);
        QCOMPARE(error.keepsActionableFailureMessage(), actionable);
    }

    // A provider's long message reaches the user bounded.
    void longProviderMessageIsBounded()
    {
        Fixture f;
        // The limit of 400 covers the whole description, with its prefix, so of 10,000 characters
        // only a small part can remain.
        f.backend.route("POST", path, ScriptedReply::json(502, "{\"error\":\"" + QByteArray(10'000, 'x') + "\"}"));
        const Result result = f.transcribe();
        QVERIFY(!result.has_value());
        QVERIFY(result.error().description().size() < 400);
    }

    void noToken_data()
    {
        // A missing token and an empty one are told apart here because the source can return
        // either; both must end as "not signed in".
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void noToken()
    {
        QFETCH(std::optional<QString>, token);
        Fixture f;
        f.tokens.token = token;
        const LogCapture log(QStringLiteral("transcribe"));
        const Result result = f.transcribe();
        QCOMPARE(result.error(), TranscriptionError::notAuthenticated());
        QCOMPARE(result.error().description(), QStringLiteral("Not signed in"));
        QCOMPARE(log.lines(LogSeverity::error), QStringList { QStringLiteral("No access token available") });
        // Zero earlier requests: the missing token has to stop the call before anything is sent.
        verifyNothingMoreSent(f, 0);
    }

    // A connection dropped before any answer: the identical request once more, at once.
    void droppedConnectionIsRetriedOnce()
    {
        Fixture f;
        // The queued reply is used up by the first attempt; the standing route below it then
        // answers the second.
        f.backend.enqueue("POST", path, ScriptedReply::drop());
        f.backend.route("POST", path, ScriptedReply::json(200, answerJson));
        const LogCapture log(QStringLiteral("transcribe"));

        const Result result = f.transcribe();
        QVERIFY2(result.has_value(), qPrintable(log.joined()));
        const auto sent = f.backend.requests();
        QCOMPARE(sent.size(), 2);
        // Each new upload gets a fresh boundary, so equal bodies and headers prove that the retry
        // resends the same request and doesn't build another.
        QCOMPARE(sent[1].body, sent[0].body);
        QCOMPARE(sent[1].headers, sent[0].headers);
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Retrying transient transcription transport error: ")
                + NetworkError::describe(NetworkError::NetworkConnectionLost) });
    }

    void secondFailureIsTheNetworkError_data()
    {
        // The replies are set as a standing route, not queued once, so the retry meets the same
        // failure as the first attempt.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("code");
        QTest::newRow("dropped twice") << ScriptedReply::drop() << int(NetworkError::NetworkConnectionLost);
        QTest::newRow("timed out twice") << ScriptedReply::stall() << int(NetworkError::TimedOut);
    }
    void secondFailureIsTheNetworkError()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, code);
        // The first limit is short because in the stalled row both attempts have to time out
        // before the call returns.
        Fixture f(TranscriptionTimeouts { 300ms, 120s, 10s });
        f.backend.route("POST", path, reply);
        const LogCapture log(QStringLiteral("transcribe"));

        const Result result = f.transcribe();
        const QString message = NetworkError::describe(code) + " [" + QString::number(code) + "]";
        QCOMPARE(result.error(), TranscriptionError::network(message));
        QCOMPARE(result.error().description(), "Network error: " + message);
        // One attempt and one retry, and no third try after that.
        QCOMPARE(f.backend.requests().size(), 2);
        // Looks at the last line because the retry has already logged an error line of its own.
        QCOMPARE(log.lines(LogSeverity::error).last(), "Network error: " + message);
    }

    void failuresThatAreNotTransientAreNotRetried()
    {
        // Asks the decision function directly, without a request. A cancel, a failed secure
        // connection and a bad server reply are final.
        QVERIFY(!TranscriptionService::shouldRetry(NetworkError::make(NetworkError::Cancelled)));
        QVERIFY(!TranscriptionService::shouldRetry(NetworkError::make(NetworkError::SecureConnectionFailed)));
        QVERIFY(!TranscriptionService::shouldRetry(NetworkError::make(NetworkError::BadServerResponse)));
        // These are failures to reach the server, to keep the connection or to get an answer in
        // time, where another attempt may succeed.
        for (int code :
            { NetworkError::TimedOut, NetworkError::NetworkConnectionLost, NetworkError::CannotConnectToHost,
                NetworkError::CannotFindHost, NetworkError::NotConnectedToInternet })
            QVERIFY(TranscriptionService::shouldRetry(NetworkError::make(code)));
    }

    // A cancel is its own error: nothing retried, nothing more sent.
    void cancelInFlightIsNotRetried()
    {
        Fixture f;
        f.backend.route("POST", path, ScriptedReply::stall());
        HttpCancellation cancellation;
        // Calls the service directly, because the fixture's helper would block until the end and
        // leave no moment to cancel. The task is already running when this line returns.
        auto task = f.service.transcribe(fullRequest(), cancellation);
        // Without this wait the cancel could come before anything was sent, which is the case of
        // the next test.
        QVERIFY(f.backend.waitForRequests(1));
        cancellation.cancel();
        const Result result = QCoro::waitFor(task);
        QCOMPARE(result.error(), TranscriptionError::cancelled());
        QCOMPARE(result.error().description(), QStringLiteral("Transcription cancelled"));
        verifyNothingMoreSent(f, 1);
    }

    void cancelledBeforeSendingSendsNothing()
    {
        Fixture f;
        HttpCancellation cancellation;
        // Cancelled before the call starts, so the service has to look at the state before it
        // sends, not only while it waits.
        cancellation.cancel();
        QCOMPARE(f.transcribe(fullRequest(), cancellation).error(), TranscriptionError::cancelled());
        verifyNothingMoreSent(f, 0);
    }

    // One warm-up at a time: OPTIONS without a token or body; any status is fine.
    void warmUpIsSingleFlight()
    {
        Fixture f;
        // The delay keeps the first warm-up open while the second call is made. The 405 shows that
        // a refusal still counts as done.
        f.backend.route("OPTIONS", path, ScriptedReply::empty(405).after(100ms));
        const LogCapture log(QStringLiteral("transcribe"));

        f.service.warmUp();
        // Has to return without starting anything; the counts of one request and one token lookup
        // below prove it.
        f.service.warmUp();
        QVERIFY(f.service.isWarmingUp());
        // Turns the event loop until the flag drops, as the warm-up can't finish while the test
        // blocks.
        QTRY_VERIFY(!f.service.isWarmingUp());
        QCOMPARE(f.backend.requests("OPTIONS", path).size(), 1);
        // The warm-up asks the token source once, yet the request it sends carries no
        // Authorization header.
        QCOMPARE(f.tokens.requests, 1);
        const RecordedRequest r = f.backend.lastRequest("OPTIONS", path);
        QVERIFY(!r.headers.contains("Authorization"));
        QVERIFY(r.body.isEmpty());
        QVERIFY2(QRegularExpression(QStringLiteral("^Warm-up done in \\d+ ms \\(OPTIONS 405\\)$"))
                     .match(log.lines(LogSeverity::debug).value(0))
                     .hasMatch(),
            qPrintable(log.joined()));

        // Finished: the next one goes out, signed out or not.
        f.tokens.token.reset();
        f.service.warmUp();
        // Waits for the request to arrive and then for the warm-up to end, so that none is still
        // running when the fixture goes away.
        QTRY_COMPARE(f.backend.requests("OPTIONS", path).size(), 2);
        QTRY_VERIFY(!f.service.isWarmingUp());
    }

    void warmUpFailureIsIgnored()
    {
        Fixture f;
        f.backend.route("OPTIONS", path, ScriptedReply::drop());
        const LogCapture log(QStringLiteral("transcribe"));
        f.service.warmUp();
        QTRY_VERIFY(!f.service.isWarmingUp());
        // The whole list is compared: one debug line, and no sign of a second try after the
        // dropped connection.
        QCOMPARE(log.lines(LogSeverity::debug),
            QStringList { "Warm-up failed (ignored): " + NetworkError::describe(NetworkError::NetworkConnectionLost) });
        // A failed transcription logs at error level; a failed warm-up must leave nothing there.
        QCOMPARE(log.lines(LogSeverity::error), QStringList());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_TranscriptionService)

} // namespace TranscriptionServiceTests

#include "tst_TranscriptionService.moc"
