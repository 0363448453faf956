// Dictation through the program itself: `quorvik` signed in against the test
// backend, the record binding held through XTest over the paste target's focused line
// edit while a PulseAudio pipe source, the default source, speaks words made by
// espeak-ng. The live upgrade is refused, so every capture takes the batch road. The
// delivery is also dictated into a GTK 3 program's entry and text view, which the
// program reads over the accessibility bus as GTK announces them there, not as Qt does.
#include "App/TrayMenuModel.h"
#include "Audio/RecordingTranscoder.h"
#include "EndToEnd/QuorvikSession.h"
#include "Hotkeys/HotkeyBinding.h"
#include "support/SpokenAudio.h"
#include "support/TestEntry.h"

#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace DictationTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString rawWords = QStringLiteral("hello from the dictation test");
const QString cleanWords = QStringLiteral("Hello from the dictation test.");

// The Up presses that take the tray menu from no active item to the "Saved for Retry"
// submenu: the menu's items from the bottom up to it, separators aside, as the
// program builds the menu for a signed-in user with one saved capture. None may be
// greyed: a style may step over those.
std::optional<int> upPressesToSavedForRetry()
{
    TrayMenuModel::Inputs signedIn;
    signedIn.user = AuthUser { QStringLiteral("u"), QStringLiteral("u@example.com") };
    signedIn.signedIn = true;
    signedIn.pending = { PendingItem {} };
    const QList<TrayMenuModel::Entry> entries = TrayMenuModel::build(signedIn).entries;
    int presses = 0;
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        if (entry->kind == TrayMenuModel::Entry::Kind::separator)
            continue;
        if (!entry->enabled)
            return std::nullopt;
        ++presses;
        if (entry->objectName == QLatin1String("menu.pending"))
            return presses;
    }
    return std::nullopt;
}

const QString qtTarget = QStringLiteral(QUORVIK_PASTE_TARGET);
QString gtkTarget()
{
    return testDataDir() + QStringLiteral("/gtk-target.py");
}

// Everything one case needs: the program, its microphone, the focused field (the Qt
// paste target's line edit unless another target program is named).
struct Fixture {
    explicit Fixture(const QString& targetProgram = qtTarget, const QStringList& targetArguments = {})
        : target(targetProgram, targetArguments)
    {
    }

    QuorvikSession session { QStringLiteral(QUORVIK_EXECUTABLE) };
    PipeMicrophone microphone;
    PasteTargetProcess target;
    std::optional<std::vector<float>> speech = spokenSamples(rawWords);

    // The program up, then the target, so that the target's field has the focus.
    bool start()
    {
        return microphone.isReady() && speech && session.start() && target.start() && waitUntilFrontmost(target);
    }

    // Started, and a capture dictated whose upload the backend holds unanswered.
    bool dictateIntoAHeldUpload()
    {
        session.backend.route("POST", QuorvikSession::transcribePath, ScriptedReply::held());
        return start() && dictate(session, microphone, *speech)
            && QTest::qWaitFor([this] { return session.backend.heldCount() == 1; }, 30000);
    }
};

// Whether each TCP connection of process `pid` to the local `port` sends without
// Nagle's delay; nullopt while it has none. Each of its sockets is read through a copy
// of its descriptor (pidfd_getfd), which shares the socket and so its options.
std::optional<bool> connectionsToPortSendWithoutDelay(qint64 pid, quint16 port)
{
    const int process = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (process < 0)
        return std::nullopt;
    std::optional<bool> all;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const int fd = int(::syscall(SYS_pidfd_getfd, process, name.toInt(), 0));
        if (fd < 0)
            continue;
        sockaddr_storage peer {};
        socklen_t peerSize = sizeof peer;
        int type = 0;
        socklen_t typeSize = sizeof type;
        const bool tcp = ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) == 0 && type == SOCK_STREAM
            && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0 && peer.ss_family == AF_INET
            && ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port;
        if (tcp) {
            int noDelay = 0;
            socklen_t size = sizeof noDelay;
            const bool set = ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) == 0 && noDelay != 0;
            all = all.value_or(true) && set;
        }
        ::close(fd);
    }
    ::close(process);
    return all;
}

} // namespace

class tst_Dictation : public QObject {
    Q_OBJECT
private slots:
    void batchCaptureIsQueuedThenDeliveredCleanAndFiled_data()
    {
        QTest::addColumn<QString>("targetProgram");
        QTest::addColumn<QStringList>("targetArguments");
        QTest::newRow("Qt line edit") << qtTarget << QStringList();
        QTest::newRow("GTK entry") << gtkTarget() << QStringList();
        QTest::newRow("GTK text view") << gtkTarget() << QStringList { QStringLiteral("--text-view") };
    }

    void batchCaptureIsQueuedThenDeliveredCleanAndFiled()
    {
        QFETCH(QString, targetProgram);
        QFETCH(QStringList, targetArguments);
        Fixture f(targetProgram, targetArguments);
        f.session.backend.route("POST", QuorvikSession::transcribePath, ScriptedReply::held());
        f.session.backend.route(
            "POST", QuorvikSession::cleanupPath, ScriptedReply::json(200, verifiedCleanupAnswer(rawWords, cleanWords)));
        QVERIFY(f.start());

        QVERIFY(dictate(f.session, f.microphone, *f.speech));
        QTRY_COMPARE_WITH_TIMEOUT(f.session.backend.heldCount(), 1, 30000);

        // While the request runs, the capture is safe on disk, and what is uploaded is
        // exactly what was saved: the M4A the capture encoded while it recorded.
        const QString id = f.session.pendingCaptureID();
        QVERIFY2(!id.isEmpty(), qPrintable(f.session.pendingFiles().join(u' ')));
        const QByteArray saved = f.session.pendingAudio(id);
        QCOMPARE(RecordingTranscoder::sniff(saved), RecordingTranscoder::Container::mp4);
        QVERIFY(saved.size() > 8000); // seconds of audio, not a bare header
        QVERIFY(f.session.pendingAudioPeak(id) > 0.1f); // what the microphone spoke, not silence
        const RecordedRequest upload = f.session.backend.lastRequest("POST", QuorvikSession::transcribePath);
        QCOMPARE(multipartPart(upload, "audio"), std::optional<QByteArray>(saved));
        QCOMPARE(multipartPart(upload, "cleanup"), std::optional<QByteArray>("1"));
        const QList<SidecarMeta> queued = f.session.pendingSidecars();
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued[0].id, id);
        QCOMPARE(queued[0].attempts, std::int64_t(0));
        QCOMPARE(queued[0].audioFormat.value_or(TranscriptionAudioFormat::m4a), TranscriptionAudioFormat::m4a);
        QVERIFY(!queued[0].acceptedText);
        QVERIFY(queued[0].clientRecordingId);
        const QString clientRecordingId = *queued[0].clientRecordingId;

        QVERIFY(f.session.backend.answerHeld(ScriptedReply::json(200, unverifiedBatchAnswer(rawWords))));

        // The raw text went to the clean-up, and only its verified text reached the field.
        QTRY_COMPARE_WITH_TIMEOUT(f.target.fieldOnly(), cleanWords, 30000);
        const auto cleanups = f.session.backend.requests("POST", QuorvikSession::cleanupPath);
        QCOMPARE(cleanups.size(), 1);
        QCOMPARE(cleanups[0].json().value(QStringLiteral("text")).toString(), rawWords);
        QTRY_VERIFY_WITH_TIMEOUT(f.session.pendingFiles().isEmpty(), 30000);
        const auto row = f.session.historyRow(id);
        QVERIFY(row);
        QCOMPARE(row->text, cleanWords);
        QVERIFY(row->aiProcessed);
        QTRY_COMPARE_WITH_TIMEOUT(f.session.recordingsOf(id).size(), 1, 30000);
        QCOMPARE(f.session.backend.requests("POST", QuorvikSession::transcribePath).size(), 1);

        // Once the paste was checked in its field, one paste-target report for this capture.
        const QString reportPath = QStringLiteral("/functions/v1/report-paste-target");
        QTRY_COMPARE_WITH_TIMEOUT(f.session.backend.requests("POST", reportPath).size(), 1, 30000);
        const QJsonObject report = f.session.backend.requests("POST", reportPath)[0].json();
        QCOMPARE(report.value(QStringLiteral("clientRecordingId")).toString(), clientRecordingId);
        QVERIFY(!report.value(QStringLiteral("outcome")).toString().isEmpty());
        // The target program is named as the one where the capture began and the one that
        // took the paste.
        QVERIFY(report.value(QStringLiteral("targetApp")).toObject().contains(QStringLiteral("bundleId")));
        QCOMPARE(report.value(QStringLiteral("startApp")), report.value(QStringLiteral("targetApp")));
    }

    // Qt's HTTP client sends an upload of more than 16 KiB in pieces; with Nagle's
    // algorithm on, a kept-alive connection held the last piece of each capture for the
    // backend's delayed acknowledgement, 40 ms of every dictation.
    void theUploadIsNotHeldForTheBackendsAcknowledgement()
    {
        Fixture f;
        QVERIFY(f.dictateIntoAHeldUpload());

        // The upload's connection is open while the backend holds its answer.
        const auto withoutDelay = connectionsToPortSendWithoutDelay(f.session.pid(), f.session.backend.port());
        QVERIFY2(withoutDelay, "the program has a connection to the backend");
        QVERIFY(*withoutDelay);
    }

    void failedTranscriptionKeepsTheCaptureQueued_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("lastError");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("server error") << ScriptedReply::json(500, QByteArray(R"({"error":"boom"})")) << 1
                                      << QStringLiteral("Unexpected response (500)")
                                      << QStringLiteral("Unexpected status 500");
        // The transport retries a lost connection once, on a new one. "Network: …" is
        // the pipeline's line for the "Network error — try again" notice, whose text the
        // indicator does not log.
        QTest::newRow("dropped connection")
            << ScriptedReply::drop() << 2 << QStringLiteral("Network error: ") << QStringLiteral("Network: ");
    }

    void failedTranscriptionKeepsTheCaptureQueued()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, requests);
        QFETCH(QString, lastError);
        QFETCH(QString, logLine);
        Fixture f;
        f.session.backend.route("POST", QuorvikSession::transcribePath, reply);
        QVERIFY(f.start());

        QVERIFY(dictate(f.session, f.microphone, *f.speech));
        QTRY_VERIFY_WITH_TIMEOUT(
            !f.session.pendingSidecars().isEmpty() && f.session.pendingSidecars()[0].attempts == 1, 30000);

        const QString id = f.session.pendingCaptureID();
        QVERIFY2(!id.isEmpty(), qPrintable(f.session.pendingFiles().join(u' ')));
        const SidecarMeta item = f.session.pendingSidecars()[0];
        QVERIFY2(item.lastError.value_or(QString()).startsWith(lastError),
            qPrintable(item.lastError.value_or(QStringLiteral("none"))));
        QVERIFY(!item.acceptedText);
        QCOMPARE(f.session.backend.requests("POST", QuorvikSession::transcribePath).size(), requests);
        QVERIFY(f.session.backend.requests("POST", QuorvikSession::cleanupPath).isEmpty());
        QVERIFY(f.session.waitForLog(logLine));
        // The history keeps an empty row under the same id, with the recording. The
        // recording is saved once the row is committed, so the file is read only then:
        // a read while the program writes would hold the lock its commit needs.
        QTRY_COMPARE_WITH_TIMEOUT(f.session.recordingsOf(id).size(), 1, 30000);
        const auto row = f.session.historyRow(id);
        QVERIFY(row);
        QCOMPARE(row->text, QString());
        QVERIFY(!row->aiProcessed);
        QCOMPARE(f.target.fieldOnly(), QString());
        QCOMPARE(f.session.pendingAudio(id).size(),
            multipartPart(f.session.backend.lastRequest("POST", QuorvikSession::transcribePath), "audio")
                .value_or(QByteArray())
                .size());
    }

    void killedWhileTranscribingKeepsTheCaptureForTheNextLaunch()
    {
        Fixture f;
        QVERIFY(f.dictateIntoAHeldUpload());
        const QString id = f.session.pendingCaptureID();
        QVERIFY2(!id.isEmpty(), qPrintable(f.session.pendingFiles().join(u' ')));
        const QByteArray saved = f.session.pendingAudio(id);
        f.session.kill();

        // The next launch finds the capture where it was, untouched, and pastes nothing.
        QVERIFY(f.session.start());
        QVERIFY(f.session.log().contains(QStringLiteral("Pending refreshed: 1 item(s)")));
        QCOMPARE(f.session.pendingCaptureID(), id);
        QCOMPARE(f.session.pendingAudio(id), saved);
        const SidecarMeta item = f.session.pendingSidecars().value(0);
        QCOMPARE(item.attempts, std::int64_t(0));
        QVERIFY(!item.lastError);
        QVERIFY(!item.acceptedText);
        QVERIFY(!f.session.historyRow(id));
        QCOMPARE(f.target.fieldOnly(), QString());
        QCOMPARE(f.session.backend.requests("POST", QuorvikSession::transcribePath).size(), 1);
    }

    // Killed after the paste keystroke while the target has yet to fetch the text, which
    // History's write waits for: the next launch finds the capture queued with the text
    // it delivered, to be filed from there and never pasted again.
    void killedBeforeTheTargetFetchedLeavesTheDeliveredTextQueued()
    {
        Fixture f;
        f.session.backend.route(
            "POST", QuorvikSession::transcribePath, ScriptedReply::json(200, unverifiedBatchAnswer(rawWords)));
        f.session.backend.route(
            "POST", QuorvikSession::cleanupPath, ScriptedReply::json(200, verifiedCleanupAnswer(rawWords, cleanWords)));
        QVERIFY(f.start());
        QCOMPARE(f.target.ask("lazy 1500"), "ok");
        QVERIFY(dictate(f.session, f.microphone, *f.speech));
        QVERIFY(f.session.waitForLog(QStringLiteral("clipboard restore scheduled")));
        const QString id = f.session.pendingCaptureID();
        QVERIFY2(!id.isEmpty(), qPrintable(f.session.pendingFiles().join(u' ')));
        f.session.kill();

        QVERIFY(f.session.start());
        QVERIFY(f.session.log().contains(QStringLiteral("Pending refreshed: 1 item(s)")));
        QCOMPARE(f.session.pendingCaptureID(), id);
        QCOMPARE(f.session.pendingSidecars().value(0).acceptedText, std::optional<QString>(cleanWords));
    }

    // The record key is the bare Right Ctrl (the onboarding's suggestion) and Ask is
    // Right Ctrl + Space: the press starts a dictation over the focused field, the Space
    // makes it the Ask's. The question is asked and answered; the field, the history
    // and the pending queue are left as they were.
    void theAskChordOverTheRecordKeyPastesNothing()
    {
        Fixture f;
        {
            UserDefaults settings(
                QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("quorvik/quorvik.conf")));
            settings.setValue(QStringLiteral("hotkey.record"), HotkeyBinding { 63, 0 }.toJson());
        }
        const QString askPath = QStringLiteral("/functions/v1/ask");
        f.session.backend.route(
            "POST", QuorvikSession::transcribePath, ScriptedReply::json(200, unverifiedBatchAnswer(rawWords)));
        f.session.backend.route("POST", askPath,
            ScriptedReply::json(200, QByteArray(R"({"kind":"answer","text":"Hello to you too.","sources":[]})")));
        QVERIFY(f.start());
        const auto recordingsStarted = [&] { return f.session.log().count(QStringLiteral("Recording started")); };

        XTestInput input;
        input.holdKeys({ XK_Control_R });
        QVERIFY(f.session.waitForLog(QStringLiteral("Recording started")));
        input.keys({ XK_space });
        QVERIFY(f.session.waitForLog(QStringLiteral("its dictation is dropped")));
        QTRY_COMPARE_WITH_TIMEOUT(recordingsStarted(), 2, 30000);
        f.microphone.play(*f.speech);
        QVERIFY(f.microphone.waitUntilPlayed());
        input.releaseKeys({ XK_Control_R });
        input.keys({ XK_Control_R }); // the tap that submits the question
        QTRY_COMPARE_WITH_TIMEOUT(f.session.backend.requests("POST", askPath).size(), 1, 30000);
        QCOMPARE(
            f.session.backend.requests("POST", askPath)[0].json().value(QStringLiteral("query")).toString(), rawWords);
        QVERIFY(f.session.waitForLog(QStringLiteral("Ask completed in")));

        QCOMPARE(f.target.fieldOnly(), QString());
        QCOMPARE(f.session.historyCount(), 0);
        QVERIFY(f.session.pendingFiles().isEmpty());
        // One transcription: the question's; the dropped dictation sent nothing.
        QCOMPARE(f.session.backend.requests("POST", QuorvikSession::transcribePath).size(), 1);
        QVERIFY(f.session.isRunning());
    }

    // The capture a SIGKILL left queued, retried the way a user would: the tray icon's
    // menu, "Saved for Retry (1)", its one "Retry dictation • …" item.
    void killedCaptureRetriedFromTheTrayIsDeliveredAndFiled()
    {
        Fixture f;
        f.session.backend.route("POST", QuorvikSession::transcribePath, ScriptedReply::held());
        QVERIFY(f.start());
        QVERIFY(dictate(f.session, f.microphone, *f.speech));
        QTRY_COMPARE_WITH_TIMEOUT(f.session.backend.heldCount(), 1, 30000);
        const QString id = f.session.pendingCaptureID();
        QVERIFY2(!id.isEmpty(), qPrintable(f.session.pendingFiles().join(u' ')));
        f.session.kill();

        f.session.backend.route(
            "POST", QuorvikSession::transcribePath, ScriptedReply::json(200, unverifiedBatchAnswer(rawWords)));
        f.session.backend.route(
            "POST", QuorvikSession::cleanupPath, ScriptedReply::json(200, verifiedCleanupAnswer(rawWords, cleanWords)));
        QVERIFY(f.session.start());
        QVERIFY(f.session.log().contains(QStringLiteral("tray available=true")));
        QCOMPARE(f.session.pendingCaptureID(), id);
        QCOMPARE(f.target.fieldOnly(), QString());

        // The icon docks once the tray has embedded it; a right click opens its menu.
        std::optional<QPoint> icon;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIconCentre()).has_value(), 30000);
        XTestInput input;
        input.click(*icon, 3);
        QTRY_COMPARE_WITH_TIMEOUT(openPopupMenus(), 1, 30000);
        // Up from no active item lands on the last one, and on up to the submenu. Right
        // opens it on its first item, the one capture's retry.
        const std::optional<int> presses = upPressesToSavedForRetry();
        QVERIFY(presses);
        for (int i = 0; i < *presses; ++i)
            input.keys({ XK_Up });
        input.keys({ XK_Right });
        QTRY_COMPARE_WITH_TIMEOUT(openPopupMenus(), 2, 30000);
        input.keys({ XK_Return });
        QVERIFY(f.session.waitForLog(QStringLiteral("Retrying 1 pending item(s)")));

        QTRY_COMPARE_WITH_TIMEOUT(f.target.fieldOnly(), cleanWords, 30000);
        QVERIFY(f.session.waitForLog(QStringLiteral("Retry succeeded: ") + id));
        QTRY_VERIFY_WITH_TIMEOUT(f.session.pendingFiles().isEmpty(), 30000);
        const auto row = f.session.historyRow(id);
        QVERIFY(row);
        QCOMPARE(row->text, cleanWords);
        QVERIFY(row->aiProcessed);
        const auto uploads = f.session.backend.requests("POST", QuorvikSession::transcribePath);
        QCOMPARE(uploads.size(), 2); // the killed one, then the retry's
        QCOMPARE(multipartPart(uploads[1], "audio").value_or(QByteArray()).size(),
            multipartPart(uploads[0], "audio").value_or(QByteArray()).size());
    }
};

QUORVIK_TEST_MAIN(tst_Dictation)

} // namespace DictationTests

#include "tst_Dictation.moc"
