// The program against the real local backend (tools/local-backend), as a newcomer
// runs it: signed out at first, signed in through the backend's page by a stand-in
// browser (a script first on PATH as xdg-open that presses the page's button and
// follows the redirect), then dictated into on the live road, and after a restart of
// both on the batch road (the backend started without its live socket), the session
// kept in the keyring across the restart. The words are PocketSphinx's: the test
// checks that what reached the field is what the backend made of the speech.
#include "EndToEnd/LocalBackendRun.h"
#include "Linux/X11/XcbHandles.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace LocalBackendDictationTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The title of the window the window manager names the active one (_NET_ACTIVE_WINDOW),
// the one in front.
QByteArray activeWindowTitle()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QByteArray title;
    if (!xcb_connection_has_error(c)) {
        const auto atom = [c](const char* name) { return internAtom(c, name); };
        const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
        const xcb_atom_t name = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_get_property_reply_t* window
            = xcb_get_property_reply(c, xcb_get_property(c, 0, root, active, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (window && xcb_get_property_value_length(window) == 4) {
            const xcb_window_t id = *static_cast<const xcb_window_t*>(xcb_get_property_value(window));
            xcb_get_property_reply_t* text
                = xcb_get_property_reply(c, xcb_get_property(c, 0, id, name, utf8, 0, 256), nullptr);
            if (text)
                title = QByteArray(
                    static_cast<const char*>(xcb_get_property_value(text)), xcb_get_property_value_length(text));
            std::free(text);
        }
        std::free(window);
    }
    xcb_disconnect(c);
    return title;
}

// The words of a text, for counting.
qint64 words(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

} // namespace

class tst_LocalBackendDictation : public QObject {
    Q_OBJECT
private slots:
    void signsInThroughThePageAndDictatesOnBothRoads()
    {
        Fixture f;
        QVERIFY(f.microphone.isReady());
        QVERIFY(f.speech);
        QVERIFY(f.startBackend(true));
        QVERIFY(f.startProgram());

        QVERIFY(signInThroughThePage(f, QStringLiteral("local-backend-signin-gate-light")));
        QVERIFY(!f.backendValue("SELECT id FROM users").isEmpty());
        QVERIFY(keepScreenshot(display(), QStringLiteral("local-backend-signed-in-light")));

        // The Dictionary screen: a word typed into its editor reaches the backend's table.
        // Before the paste target starts, which then takes the focus from the window.
        QVERIFY(f.backendValue("SELECT COUNT(*) FROM vocabulary_terms") == QStringLiteral("0"));
        QVERIFY(pressUntil(f, QStringLiteral("Dictionary"), "Nothing in your dictionary yet"));
        QVERIFY(pressUntil(f, QStringLiteral("Add new"), "Add to dictionary"));
        QVERIFY(focusMainWindow());
        XTestInput input;
        for (const char key : QByteArrayLiteral("okapi"))
            input.keys({ xcb_keysym_t(key) });
        input.keys({ XK_Return });
        QVERIFY(f.program.waitForLog(QStringLiteral("Added vocabulary term (5 chars)")));
        QCOMPARE(f.backendValue("SELECT term FROM vocabulary_terms"), QStringLiteral("okapi"));
        QTRY_VERIFY_WITH_TIMEOUT(accessibleTree(f).contains("okapi"), 30000);
        QVERIFY(keepScreenshot(display(), QStringLiteral("local-backend-dictionary-term-light")));

        // The live road.
        QVERIFY(f.target.start());
        QVERIFY(waitUntilFrontmost(f.target));
        QVERIFY(speak(f));
        QVERIFY(f.program.waitForLog(QStringLiteral("Using LIVE cloud streaming dictation")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.target.fieldOnly().isEmpty(), 30000);
        const QString live = f.target.fieldOnly();
        // The capture went over the backend's live socket to its end.
        const QByteArray& log = f.program.log;
        QVERIFY(log.contains("finalize_sent"));
        // The text is the backend's live final, within the program's wait for it. A busy
        // machine slows the backend's decoder past that wait: the text is then the late
        // final that beat the complete-audio batch the program starts meanwhile, or, the
        // final missing its late wait too, that batch. The machine's speed picks which.
        QVERIFY((log.contains("final_received") && !log.contains("Live degraded to batch"))
            || log.contains("late live final won over batch STT")
            || log.contains("no complete late live final — continuing with complete-audio batch STT"));
        QVERIFY(keepScreenshot(display(), QStringLiteral("local-backend-live-pasted-light")));
        QTRY_COMPARE_WITH_TIMEOUT(f.latestHistoryText(), live, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(f.backendValue("SELECT SUM(words) FROM usage").toLongLong(), words(live), 30000);

        // Both restarted, the backend without its live socket: the session is kept and
        // the capture takes the batch road.
        f.program.stop();
        f.target.setField(QString());
        f.backend.stop();
        QVERIFY(f.startBackend(false));
        QVERIFY(f.startProgram());
        QVERIFY(speak(f));
        QTRY_VERIFY_WITH_TIMEOUT(!f.target.fieldOnly().isEmpty(), 60000);
        const QString batch = f.target.fieldOnly();
        // The recording went up as the M4A the capture encoded while it ran, and the
        // backend heard it.
        QVERIFY(
            QString::fromUtf8(f.program.log)
                .contains(QRegularExpression(QStringLiteral("Live degraded to batch STT \\(\\d+ bytes of M4A\\)"))));
        QVERIFY(f.program.log.contains("Transcribed in"));
        QTRY_COMPARE_WITH_TIMEOUT(f.latestHistoryText(), batch, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            f.backendValue("SELECT SUM(words) FROM usage").toLongLong(), words(live) + words(batch), 30000);
    }
    void theProgramStartsItsOwnBackendTakesItOverAfterACrashAndStopsItAtQuit()
    {
        Fixture f;
        const quint16 port = freePort();
        QVERIFY(f.startProgramOnItsOwn(port));
        const qint64 backend = startedBackend(f, port);
        QVERIFY2(running(backend), qPrintable(QString::fromUtf8(f.program.log)));
        // Used: the sign-in goes through it, and it keeps the account.
        QVERIFY(signInThroughThePage(f));
        QVERIFY(QFile::exists(QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                                  .filePath(QStringLiteral("quorvik-local-backend/backend.sqlite"))));

        // A crash leaves it running; the next start takes it over rather than starting a second.
        f.program.process.kill();
        QVERIFY(f.program.process.waitForFinished(10000));
        QVERIFY(running(backend));
        QVERIFY(f.startProgramOnItsOwn(port));
        QVERIFY(f.program.log.contains(
            QStringLiteral("that an earlier start left running (pid %1)").arg(backend).toUtf8()));
        QCOMPARE(startedBackend(f, port), 0);

        // The program's quit (a logout's SIGTERM) stops it.
        f.program.stop();
        QVERIFY(f.program.log.contains(QStringLiteral("Stopped the local backend (pid %1)").arg(backend).toUtf8()));
        QVERIFY(!running(backend));
    }

    void aPortAnotherProgramHoldsIsSaidAndTheProgramStartsAnyway()
    {
        Fixture f;
        // Another program on the port: it listens, and never answers as the local backend.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost, 0));
        QVERIFY(f.startProgramOnItsOwn(other.serverPort()));
        QVERIFY(f.program.log.contains("local_backend_port_taken"));
        QVERIFY(f.program.log.contains("Quorvik started"));
        QTRY_VERIFY_WITH_TIMEOUT(accessibleTree(f).contains("is in use by another program"), 60000);
        // In front of the sign-in gate the launch opens, where the user sees it.
        QVERIFY(f.program.waitForLog(QStringLiteral("opening main window to Sign In gate")));
        QTRY_COMPARE_WITH_TIMEOUT(
            QString::fromUtf8(activeWindowTitle()), QStringLiteral("Local backend — Quorvik"), 30000);
        QVERIFY(keepScreenshot(display(), QStringLiteral("local-backend-port-taken-light")));
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendDictation)

} // namespace LocalBackendDictationTests

#include "tst_LocalBackendDictation.moc"
