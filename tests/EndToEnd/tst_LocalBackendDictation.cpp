// The program against the real local backend (tools/local-backend), as a newcomer
// runs it: signed out at first, signed in through the backend's page by a stand-in
// browser (a script first on PATH as xdg-open that presses the page's button and
// follows the redirect), then dictated into on the live road, and after a restart of
// both on the batch road (the backend started without its live socket), the session
// kept in the keyring across the restart. The words are PocketSphinx's: the test
// checks that what reached the field is what the backend made of the speech.
#include "EndToEnd/QuorvikSession.h"
#include "Linux/Desktop/KeychainStore.h"
#include "Stores/SQLiteConnection.h"
#include "Stores/SQLiteStatement.h"
#include "support/Screenshots.h"
#include "support/SpokenAudio.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>
#include <QtTest>

#include <sqlite3.h>

namespace LocalBackendDictationTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString spoken = QStringLiteral("hello world this is a test");

// The stand-in browser: the page, its button, and the redirect back to the program.
const char* const browserScript = R"sh(#!/bin/sh
url=$1
base=$(printf '%s' "$url" | cut -d/ -f1-3)
id=$(curl -fsS "$url" | sed -n 's/.*name="request" value="\([^"]*\)".*/\1/p')
[ -n "$id" ] || exit 1
exec curl -fsS -o /dev/null -L --data "request=$id&decision=allow" "$base/oauth/authorize"
)sh";

// One process whose standard error is collected, with a wait for a line of it.
struct Logged {
    QProcess process;
    QByteArray log;
    QByteArray out;

    void start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
    {
        log.clear();
        out.clear();
        process.disconnect();
        QObject::connect(
            &process, &QProcess::readyReadStandardError, [this] { log += process.readAllStandardError(); });
        QObject::connect(
            &process, &QProcess::readyReadStandardOutput, [this] { out += process.readAllStandardOutput(); });
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForStarted(10000);
    }
    bool isRunning() const { return process.state() != QProcess::NotRunning; }
    bool waitForLog(const QString& text, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return QString::fromUtf8(log).contains(text) || !isRunning(); }, timeoutMs)
            && QString::fromUtf8(log).contains(text);
    }
    void stop()
    {
        if (!isRunning())
            return;
        process.terminate();
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished(10000);
        log += process.readAllStandardError();
    }
    ~Logged() { stop(); }
};

struct Fixture {
    ScopedTempHome home;
    QTemporaryDir bin;
    Logged backend;
    Logged program;
    QString backendURL;
    PipeMicrophone microphone;
    PasteTargetProcess target { QStringLiteral(QUORVIK_PASTE_TARGET) };
    std::optional<std::vector<float>> speech = spokenSamples(spoken);

    QString dataFolder() const { return QDir(home.path()).filePath(QStringLiteral("backend-data")); }

    Fixture()
    {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write(browserScript);
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        UserDefaults settings(
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("quorvik/quorvik.conf")));
        settings.setValue(QStringLiteral("onboarding.completed"), true);
        settings.setValue(QStringLiteral("recording.mode"), QStringLiteral("holdOrDoubleTap"));
        settings.setValue(QStringLiteral("sounds.enabled"), false);
    }
    ~Fixture()
    {
        program.stop();
        backend.stop();
        KeychainStore().remove(QLatin1String(AuthService::sessionItem));
        if (QTest::currentTestFailed())
            qInfo().noquote() << "backend:\n" << backend.log << "\nquorvik:\n" << program.log;
    }

    bool startBackend(bool live)
    {
        QStringList arguments { QStringLiteral("--data-dir"), dataFolder() };
        if (!live)
            arguments.append(QStringLiteral("--without-live"));
        backend.start(QStringLiteral(QUORVIK_LOCAL_BACKEND), arguments, QProcessEnvironment::systemEnvironment());
        const bool up = QTest::qWaitFor([&] { return backend.out.contains('\n') || !backend.isRunning(); }, 30000);
        backendURL = QString::fromUtf8(backend.out).section(u'\n', 0, 0).section(u'=', 1);
        return up && backendURL.startsWith(u"http://127.0.0.1:");
    }
    bool startProgram()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("QUORVIK_BACKEND_URL"), backendURL);
        environment.insert(QStringLiteral("QUORVIK_WEBSITE_URL"), backendURL);
        environment.insert(QStringLiteral("QUORVIK_FUNCTIONS_URL"), QString());
        environment.insert(QStringLiteral("QUORVIK_OAUTH_CLIENT_ID"), QStringLiteral("quorvik-local"));
        environment.insert(QStringLiteral("QUORVIK_ANON_KEY"), QStringLiteral("local"));
        program.start(QStringLiteral(QUORVIK_EXECUTABLE), {}, environment);
        return program.waitForLog(QStringLiteral("Quorvik started"));
    }

    // A read that meets a writer's lock on the file (a rollback journal's, the program's or
    // the backend's) waits for the write rather than reading nothing.
    static void waitOutWriters(SQLiteConnection& db) { sqlite3_busy_timeout(db.get(), 5000); }
    // A value from the backend's own file.
    QString backendValue(const char* sql) const
    {
        auto db = SQLiteConnection::open(QDir(dataFolder()).filePath(QStringLiteral("backend.sqlite")));
        if (!db)
            return {};
        waitOutWriters(*db);
        auto statement = db->prepare(sql, QStringLiteral("read"));
        if (!statement || statement->step() != SQLITE_ROW)
            return {};
        return statement->columnText(0).value_or(QString());
    }
    // The newest History entry's text.
    QString latestHistoryText() const
    {
        const QString user = backendValue("SELECT id FROM users");
        if (user.isEmpty() || !QFile::exists(UserDataPaths::clipboardStoreURL(user)))
            return {};
        auto db = SQLiteConnection::open(UserDataPaths::clipboardStoreURL(user));
        if (!db)
            return {};
        waitOutWriters(*db);
        auto statement
            = db->prepare("SELECT text FROM entries ORDER BY created_at DESC LIMIT 1", QStringLiteral("read"));
        if (!statement || statement->step() != SQLITE_ROW)
            return {};
        return statement->columnText(0).value_or(QString());
    }
};

// The whole display, as the user sees it.
QImage display()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// The words, held as dictate() holds them, and the room's silence from before the key is
// let go on: a microphone goes on delivering audio while the capture stops, and the
// capture's stop tail waits for it.
bool speak(Fixture& f)
{
    return dictate(f.program, f.microphone, *f.speech, std::vector<float>(16000 * 3, 0.0f));
}

// What the program's accessible tree holds now, as quorvik_atspi_tree reads it.
QByteArray accessibleTree(const Fixture& f)
{
    QProcess tree;
    tree.start(QStringLiteral(QUORVIK_ATSPI_TREE), { QString::number(f.program.process.processId()) });
    tree.waitForFinished(30000);
    return tree.readAllStandardOutput();
}

// Presses the first element of that name, as a screen reader would, until `shown`
// appears in the tree (the press's own answer may come late).
bool pressUntil(const Fixture& f, const QString& name, const QByteArray& shown)
{
    return QTest::qWaitFor(
        [&] {
            if (accessibleTree(f).contains(shown))
                return true;
            QProcess::execute(QStringLiteral(QUORVIK_ATSPI_TREE),
                { QString::number(f.program.process.processId()), QStringLiteral("press"), name });
            return accessibleTree(f).contains(shown);
        },
        60000);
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

        // Signed out: the sign-in gate's button, pressed as a screen reader would, until
        // the program says it opened the page (the press's own answer may come late).
        const QString opened = QStringLiteral("Opening browser sign-in");
        const auto pressSignIn = [&] {
            if (!QString::fromUtf8(f.program.log).contains(opened))
                QProcess::execute(QStringLiteral(QUORVIK_ATSPI_TREE),
                    { QString::number(f.program.process.processId()), QStringLiteral("press"),
                        QStringLiteral("Continue in browser") });
            return QString::fromUtf8(f.program.log).contains(opened);
        };
        QVERIFY(f.program.waitForLog(QStringLiteral("opening main window to Sign In gate")));
        const auto gateShown = [&] {
            QProcess tree;
            tree.start(QStringLiteral(QUORVIK_ATSPI_TREE), { QString::number(f.program.process.processId()) });
            tree.waitForFinished(30000);
            return tree.readAllStandardOutput().contains("Continue in browser");
        };
        QTRY_VERIFY_WITH_TIMEOUT(gateShown(), 60000);
        QVERIFY(keepScreenshot(display(), QStringLiteral("local-backend-signin-gate-light")));
        QTRY_VERIFY_WITH_TIMEOUT(pressSignIn(), 60000);
        QVERIFY(f.program.waitForLog(QStringLiteral("Signed in through system browser")));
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
        QVERIFY(f.program.log.contains("final_received"));
        // The backend's live final pasted the text: within the program's wait for it, or,
        // when a busy machine slows the backend's decoder past that wait, as the late final
        // that beat the complete-audio batch the program started meanwhile.
        QVERIFY(!f.program.log.contains("Live degraded to batch")
            || f.program.log.contains("late live final won over batch STT"));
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
        QVERIFY(f.program.log.contains("Transcribed in"));
        QTRY_COMPARE_WITH_TIMEOUT(f.latestHistoryText(), batch, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(
            f.backendValue("SELECT SUM(words) FROM usage").toLongLong(), words(live) + words(batch), 30000);
    }
};

QUORVIK_TEST_MAIN(tst_LocalBackendDictation)

} // namespace LocalBackendDictationTests

#include "tst_LocalBackendDictation.moc"
