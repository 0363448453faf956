// The retained-recording upload against the test backend.
#include "Stores/RecordingUploader.h"
#include "Stores/RecordingWorker.h"
#include "Stores/S3ErrorBody.h"
#include "support/AudioFiles.h"
#include "support/FakeTokenSource.h"
#include "support/LogCapture.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSemaphore>
#include <QTest>

#include "Utilities/PrivateTemporaryFiles.h"

namespace RecordingUploaderTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString putPath = QStringLiteral("/storage/v1/object/upload/sign/recordings/a.m4a");
const QString attachPath = QStringLiteral("/rest/v1/rpc/attach_recording_audio");
// Written in lower case on purpose of comparison: the attach request carries this id in upper
// case, while log lines show its first eight characters in lower case.
const QUuid clientID(QStringLiteral("{0f2d6a8e-1b3c-4d5e-9f60-a1b2c3d4e5f6}"));

// The length 12 is passed because the leading zero bytes would otherwise end the string at once.
// The literal is split since "f" is a hex digit and would be read as part of the \x18 escape. With
// the filler the result is 112 bytes.
QByteArray mp4Audio()
{
    return QByteArray("\x00\x00\x00\x18"
                      "ftypM4A ",
               12)
        + QByteArray(100, 'm');
}

// An uploader wired to its own backend and token source. Members are built in declaration order,
// so uploader must stay last: its constructor takes backend and tokens, and its pause function
// appends to pauses.
struct Fixture {
    Fixture()
        : uploader(backend.url(attachPath), QStringLiteral("anon-key"), tokens,
            [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
                // Records the wait and finishes at once, so retries take no real time and their
                // delays can be checked as numbers.
                pauses.append(wait);
                co_return;
            })
    {
    }
    bool upload(const QByteArray& audio, const QUrl& url)
    {
        // Runs the event loop until the coroutine finishes, which lets the backend and the
        // uploader work on the same thread as the test.
        return QCoro::waitFor(uploader.uploadNow(audio, clientID, url, QStringLiteral("recordings/a.m4a")));
    }
    // The token in the query is the upload's only credential, and its value is easy to search for
    // in the log.
    QUrl putURL() const { return backend.url(putPath + QStringLiteral("?token=secret-signature")); }

    TestBackend backend;
    FakeTokenSource tokens;
    QList<std::chrono::milliseconds> pauses;
    RecordingUploader uploader;
};

// Nothing more reached the backend than its `earlier` requests: an upload made
// afterwards through the same uploader sends the next two it records, its store first.
// A retry or a request that should not have gone out would have been sent before them,
// so this proves by order what waiting a while could not.
void verifyNothingMoreSent(Fixture& f, int earlier)
{
    // Puts back the token and both routes, since the calling test may have signed out or scripted
    // failures. With earlier = 2 the backend must hold 4 requests, and index 2 must be the new
    // PUT, recognized by its "afterwards" token.
    f.tokens.token = QStringLiteral("test-access-token");
    f.backend.route("PUT", putPath, ScriptedReply::empty(200));
    f.backend.route("POST", attachPath, ScriptedReply::empty(204));
    QVERIFY(f.upload(mp4Audio(), f.backend.url(putPath + QStringLiteral("?token=afterwards"))));
    const auto sent = f.backend.requests();
    QCOMPARE(sent.size(), earlier + 2);
    QCOMPARE(sent[earlier].method, QByteArray("PUT"));
    QCOMPARE(sent[earlier].rawQuery, QStringLiteral("token=afterwards"));
}

// Lists the temporary upload files. Tests compare the list before and after instead of expecting
// it to be empty, so files that were already there do no harm.
QStringList privateUploads()
{
    const auto dir = PrivateTemporaryFiles::directory();
    return dir ? QDir(*dir).entryList({ QStringLiteral("upload-*") }, QDir::Files) : QStringList();
}

} // namespace

class tst_RecordingUploader : public QObject {
    Q_OBJECT
private slots:
    void storesAndAttachesWithRetries()
    {
        Fixture f;
        f.backend.route("PUT", putPath, ScriptedReply::empty(200));
        // The queued replies are used up before the standing route answers: three 500s and then a
        // 204, which makes four attach requests.
        for (int i = 0; i < 3; ++i)
            f.backend.enqueue("POST", attachPath, ScriptedReply::text(500, "busy"));
        f.backend.route("POST", attachPath, ScriptedReply::empty(204));
        const LogCapture log(QStringLiteral("recording-upload"));

        QVERIFY(f.upload(mp4Audio(), f.putURL()));
        const RecordedRequest put = f.backend.lastRequest("PUT", putPath);
        QCOMPARE(put.body, mp4Audio());
        QCOMPARE(put.body.mid(4, 4), QByteArray("ftyp"));
        QCOMPARE(put.rawQuery, QStringLiteral("token=secret-signature"));
        // The signed URL authorizes the PUT by itself, so neither the user's token nor the API key
        // may be sent along to storage.
        QVERIFY(!put.headers.contains("Authorization"));
        QVERIFY(!put.headers.contains("Content-Type"));
        QVERIFY(!put.headers.contains("apikey"));

        const auto attaches = f.backend.requests("POST", attachPath);
        QCOMPARE(attaches.size(), 4);
        const RecordedRequest& a = attaches.last();
        QCOMPARE(a.json(),
            (QJsonObject { { "p_client_recording_id", "0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6" },
                { "p_audio_path", "recordings/a.m4a" } }));
        QCOMPARE(a.header("Authorization"), QByteArray("Bearer test-access-token"));
        QCOMPARE(a.header("apikey"), QByteArray("anon-key"));
        QCOMPARE(a.header("Content-Type"), QByteArray("application/json"));
        // The wait grows by 300 ms per retry, and there is none before the first attempt or after
        // the last.
        QCOMPARE(f.pauses, (QList<std::chrono::milliseconds> { 300ms, 600ms, 900ms }));
        QCOMPARE(log.matching("⏱ recording upload rid=0f2d6a8e").size(), 1);
        QVERIFY(!log.joined().contains("secret-signature"));
    }

    void wavIsEncodedAndLeavesNoFiles_data()
    {
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<int>("attachStatus");
        QTest::newRow("stored and attached") << 200 << 200;
        // The attach route would answer 200 here, so the failure can come only from the store
        // step.
        QTest::newRow("store refused") << 500 << 200;
        QTest::newRow("attach refused") << 200 << 400;
    }
    void wavIsEncodedAndLeavesNoFiles()
    {
        QFETCH(int, putStatus);
        QFETCH(int, attachStatus);
        Fixture f;
        f.backend.route("PUT", putPath, ScriptedReply::empty(putStatus));
        f.backend.route("POST", attachPath, ScriptedReply::empty(attachStatus));
        const QByteArray wav = wavFile(sine(440, 16000, 16000), 16000, 1, WavSamples::s16);
        const QStringList before = privateUploads();
        QCOMPARE(f.upload(wav, f.putURL()), putStatus == 200 && attachStatus == 200);
        // The encode comes before the PUT, so even the row whose store is refused has a body to
        // inspect, and it must be MPEG-4 although a WAV was passed in.
        const QByteArray sent = f.backend.lastRequest("PUT", putPath).body;
        QCOMPARE(sent.mid(4, 4), QByteArray("ftyp"));
        QCOMPARE(privateUploads(), before);
    }

    // The encode runs on the recordings worker, and the uploader may be gone when it
    // ends: nothing is sent and nothing is left behind.
    void anUploaderGoneDuringTheEncodeSendsNothing()
    {
        TestBackend backend;
        FakeTokenSource tokens;
        auto uploader = std::make_unique<RecordingUploader>(backend.url(attachPath), QStringLiteral("k"), tokens);
        const QStringList before = privateUploads();
        // Starts with no permits, so the job below blocks the worker until release is called.
        QSemaphore busy;
        RecordingWorker::enqueue([&busy] { busy.acquire(); }); // the encode waits behind this
        // The task starts running at once and is suspended while its encode is queued. Only then
        // is the uploader destroyed, and the worker must be released before the wait or the task
        // could never finish.
        auto task = uploader->uploadNow(wavFile(sine(440, 16000, 16000), 16000, 1, WavSamples::s16), clientID,
            backend.url(putPath), QStringLiteral("recordings/a.m4a"));
        uploader.reset();
        busy.release();
        QVERIFY(!QCoro::waitFor(task));
        QCOMPARE(privateUploads(), before);
        QCOMPARE(backend.requests().size(), 0);
    }

    void rejectedStoreIsLoggedByItsCode()
    {
        Fixture f;
        f.backend.route("PUT", putPath,
            ScriptedReply::text(403,
                "<?xml version=\"1.0\"?><Error><Code>AccessDenied</Code><Message>Request has expired</Message></Error>",
                "application/xml"));
        const LogCapture log(QStringLiteral("recording-upload"));
        QVERIFY(!f.upload(mp4Audio(), f.putURL()));
        // The code is logged in lower case, AccessDenied becoming accessdenied, and the server's
        // message text is left out of the line.
        QCOMPARE(log.lines(LogSeverity::error),
            QStringList { QStringLiteral("Recording upload rejected rid=0f2d6a8e (HTTP 403, code=accessdenied)") });
        QCOMPARE(f.backend.requests("POST", attachPath).size(), 0);
    }

    void transportFailureIsNotRetried()
    {
        Fixture f;
        f.backend.route("PUT", putPath, ScriptedReply::empty(200));
        f.backend.route("POST", attachPath, ScriptedReply::drop());
        QVERIFY(!f.upload(mp4Audio(), f.putURL()));
        // Unlike the 500 replies, which are retried, a dropped connection ends the upload after
        // one attach attempt with no pause. The 2 below counts that attempt and the PUT before it.
        QCOMPARE(f.backend.requests("POST", attachPath).size(), 1);
        QCOMPARE(f.pauses.size(), 0);
        verifyNothingMoreSent(f, 2);
    }

    void refusedBeforeAnyWork_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("audio");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("file URL") << QUrl("file:///tmp/steal.m4a") << mp4Audio() << true;
        QTest::newRow("plain http elsewhere") << QUrl("http://storage.example.com/x") << mp4Audio() << true;
        // An empty URL in a row stands for the fixture's own valid one, so the row has just one
        // reason to be refused.
        QTest::newRow("too small") << QUrl() << QByteArray(44, 'x') << true;
        QTest::newRow("signed out") << QUrl() << mp4Audio() << false;
        QTest::newRow("not audio") << QUrl() << QByteArray(100, 'x') << true;
    }
    void refusedBeforeAnyWork()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, audio);
        QFETCH(bool, signedIn);
        Fixture f;
        if (!signedIn)
            f.tokens.token.reset();
        QVERIFY(!f.upload(audio, url.isEmpty() ? f.putURL() : url));
        verifyNothingMoreSent(f, 0);
    }

    void errorBodies()
    {
        const S3ErrorBody body = S3ErrorBody::fromXml(
            "<Error><Code> SlowDown </Code><Message>" + QByteArray(400, 'm') + "</Message></Error>");
        // Spaces around the code are trimmed, and the 400-character message is cut to 300.
        QCOMPARE(body.code, std::optional<QString>("SlowDown"));
        QCOMPARE(body.message->size(), 300);
        QCOMPARE(S3ErrorBody::fromXml("<html>nope</html>").code, std::nullopt);
        // An empty Code element counts as no code at all, not as an empty string.
        QCOMPARE(S3ErrorBody::fromXml("<Code></Code>").code, std::nullopt);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_RecordingUploader)

} // namespace RecordingUploaderTests

#include "tst_RecordingUploader.moc"
