// A locked keyring whose unlock prompt the user dismisses. The test runs a session bus
// and a gnome-keyring of its own, so that locking its keyring never disturbs the other
// keychain tests; the unlock prompt is the desktop's real one (gcr-prompter on the
// test session's display), closed by the test as a user closes it.
#include "Linux/Desktop/KeychainStore.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <xcb/xcb.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <future>

namespace KeychainStoreLockedTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

// The private session: fixed before anything opens the bus (see main).
QTemporaryDir& sessionDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvik-locked-keyring.XXXXXX"));
    return dir;
}

QString busPath()
{
    return sessionDir().path() + QStringLiteral("/bus");
}

// Closes every window of the unlock prompter as the window manager's close button
// does; true when there was one to close.
bool closePromptWindows()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
        xcb_atom_t a = XCB_ATOM_NONE;
        if (r)
            a = r->atom;
        std::free(r);
        return a;
    };
    const xcb_atom_t protocols = atom("WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    int closed = 0;
    QList<xcb_window_t> pending { root };
    while (!pending.isEmpty()) {
        const xcb_window_t window = pending.takeLast();
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            pending.append(children[i]);
        std::free(tree);

        xcb_get_property_reply_t* cls = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        const bool prompter = cls
            && QByteArray(static_cast<const char*>(xcb_get_property_value(cls)), xcb_get_property_value_length(cls))
                   .startsWith("gcr-prompter");
        std::free(cls);
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (!prompter || !viewable)
            continue;

        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = deleteWindow;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        ++closed;
    }
    xcb_flush(c);
    xcb_disconnect(c);
    return closed > 0;
}

} // namespace

class tst_KeychainStoreLocked : public QObject {
    Q_OBJECT
    QProcess m_bus;
    QList<qint64> m_keyringPids;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    const QString m_key = QStringLiteral("auth_session_v2");
    const QString m_service = QStringLiteral("com.quorvik.test.locked");

    bool runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {},
        QByteArray* output = nullptr)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(program, arguments);
        if (!tool.waitForStarted(10000))
            return false;
        tool.write(input);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(20000))
            return false;
        if (output)
            *output = tool.readAllStandardOutput();
        return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    void stopSession()
    {
        for (qint64 pid : std::as_const(m_keyringPids))
            QProcess::execute(QStringLiteral("kill"), { QString::number(pid) });
        m_keyringPids.clear();
        if (m_bus.state() != QProcess::NotRunning) {
            m_bus.terminate();
            m_bus.waitForFinished(5000);
        }
    }

    bool lockTheKeyring()
    {
        return runTool(QStringLiteral("gdbus"),
            { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                QStringLiteral("[objectpath '/org/freedesktop/secrets/collection/login']") });
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the test session's display for the unlock prompt");
        QVERIFY(sessionDir().isValid());
        const QString home = sessionDir().path() + QStringLiteral("/home");
        const QString runtime = sessionDir().path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.local/share")));
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + busPath());

        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--address=unix:path=") + busPath() });
        QVERIFY(m_bus.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(busPath()), 20000);

        // A login keyring created and unlocked with a password, as the test session's.
        QByteArray env;
        QVERIFY(runTool(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--unlock"), QStringLiteral("--components=secrets") }, "quorvik-test", &env));
        QByteArray more;
        QVERIFY(runTool(QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--start"), QStringLiteral("--components=secrets") }, {}, &more));
        for (const QByteArray& line : (env + '\n' + more).split('\n')) {
            if (line.startsWith("GNOME_KEYRING_PID="))
                m_keyringPids.append(line.mid(18).toLongLong());
        }
        QTRY_VERIFY_WITH_TIMEOUT(runTool(QStringLiteral("gdbus"),
                                     { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                                         QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
                                         QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
                                         QStringLiteral("org.freedesktop.DBus.Peer.Ping") }),
            20000);
    }

    void cleanupTestCase() { stopSession(); }

    // The user dismisses the unlock prompt: the item is there but stays locked. That
    // is a refused read the user can retry, never a missing session; and a key that
    // has no item at all is still simply missing, without asking anyone.
    void dismissedUnlockPromptIsCancelledNotMissing()
    {
        KeychainStore store(m_service);
        QVERIFY(store.setString(QStringLiteral("{\"access_token\":\"a\"}"), m_key));
        QCOMPARE(store.read(m_key), KeychainReadResult::found(QStringLiteral("{\"access_token\":\"a\"}")));
        QVERIFY(lockTheKeyring());

        QCOMPARE(store.read(QStringLiteral("no-such-key")), KeychainReadResult::notFound());

        const LogCapture log;
        // The read waits for the prompt's answer: it runs beside the test, which plays
        // the user and closes the prompt.
        std::future<KeychainReadResult> reading
            = std::async(std::launch::async, [&store, this] { return store.read(m_key); });
        // A failed check leaves the read waiting for the prompt: ending the keyring
        // then ends the read too, so the test never hangs on it.
        const auto endKeyringIfStuck = qScopeGuard([&] {
            if (reading.valid() && reading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                stopSession();
        });
        // Closed again until the read returns: a prompt still starting up may miss the
        // first close.
        bool sawPrompt = false;
        const auto dismissed = [&] {
            sawPrompt = closePromptWindows() || sawPrompt;
            return sawPrompt && reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        QTRY_VERIFY_WITH_TIMEOUT(dismissed(), 60000);
        QCOMPARE(reading.get(), KeychainReadResult::failed(KeychainStatus::userCanceled));
        QCOMPARE(log.tagged(QStringLiteral("keychain")),
            QStringList { QStringLiteral("keychain: Keychain read failed for auth_session_v2: OSStatus=-128") });
    }
};

static int runTest(int argc, char** argv)
{
    // Before anything opens the bus: the session of this test alone.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busPath()));
    QCoreApplication app(argc, argv);
    tst_KeychainStoreLocked test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_KeychainStoreLocked, runTest)

} // namespace KeychainStoreLockedTests

#include "tst_KeychainStoreLocked.moc"
