#pragma once

// The pieces of an end-to-end run against the real local backend: the program and the
// backend as processes whose standard error is collected, a home of their own, a
// stand-in browser first on PATH as xdg-open (it presses the sign-in page's button and
// follows the redirect), a microphone and a paste target, and the steps a user takes:
// the sign-in through the page, a dictation, what the accessible tree shows.
#include "EndToEnd/QuorvikSession.h"
#include "Linux/Desktop/KeychainStore.h"
#include "Stores/SQLiteConnection.h"
#include "Stores/SQLiteStatement.h"
#include "support/Screenshots.h"
#include "support/SpokenAudio.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QtTest>

#include <sqlite3.h>

namespace quorvik::test {

inline const QString spoken = QStringLiteral("hello world this is a test");

// The stand-in browser: the page, its button, and the redirect back to the program.
inline const char* const browserScript = R"sh(#!/bin/sh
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
    bool waitForLog(const QString& text, int timeoutMs = 30000) { return waitForLogSince(0, text, timeoutMs); }
    qsizetype logLength() const { return log.size(); }
    // Waits for a line written after the log was `from` bytes long.
    bool waitForLogSince(qsizetype from, const QString& text, int timeoutMs = 30000)
    {
        const QByteArray wanted = text.toUtf8();
        return QTest::qWaitFor([&] { return log.indexOf(wanted, from) >= 0 || !isRunning(); }, timeoutMs)
            && log.indexOf(wanted, from) >= 0;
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
    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
        return environment;
    }
    // The program as a newcomer starts it: no backend configured, so it starts its own
    // (on `port`, a free one, rather than the fixed one a desktop uses).
    // `command`: the program and its arguments (an entry's Exec line, say).
    bool startProgramOnItsOwn(quint16 port, const QStringList& command = { QStringLiteral(QUORVIK_EXECUTABLE) })
    {
        QProcessEnvironment environment = programEnvironment();
        for (const char* name : { "QUORVIK_BACKEND_URL", "QUORVIK_WEBSITE_URL", "QUORVIK_FUNCTIONS_URL",
                 "QUORVIK_OAUTH_CLIENT_ID", "QUORVIK_ANON_KEY" })
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("QUORVIK_LOCAL_BACKEND_PORT"), QString::number(port));
        program.start(command.value(0), command.mid(1), environment);
        return program.waitForLog(QStringLiteral("Quorvik started"));
    }
    bool startProgram()
    {
        QProcessEnvironment environment = programEnvironment();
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
inline QImage display()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

// The words, held as dictate() holds them, and the room's silence from before the key is
// let go on: a microphone goes on delivering audio while the capture stops, and the
// capture's stop tail waits for it.
inline bool speak(Fixture& f)
{
    return dictate(f.program, f.microphone, *f.speech, std::vector<float>(16000 * 3, 0.0f));
}

// What the program's accessible tree holds now, as quorvik_atspi_tree reads it.
inline QByteArray accessibleTree(const Fixture& f)
{
    QProcess tree;
    tree.start(QStringLiteral(QUORVIK_ATSPI_TREE), { QString::number(f.program.process.processId()) });
    tree.waitForFinished(30000);
    return tree.readAllStandardOutput();
}

// Presses the first element of that name, as a screen reader would, until `shown`
// appears in the tree (the press's own answer may come late).
inline bool pressUntil(const Fixture& f, const QString& name, const QByteArray& shown)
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

// Signed out: the sign-in gate's button, pressed as a screen reader would, until the
// program says it opened the page (the press's own answer may come late); the stand-in
// browser allows, and the program is signed in. `screenshot` names the gate's picture.
inline bool signInThroughThePage(Fixture& f, const QString& screenshot = {})
{
    const QString opened = QStringLiteral("Opening browser sign-in");
    const auto pressSignIn = [&] {
        if (!QString::fromUtf8(f.program.log).contains(opened))
            QProcess::execute(QStringLiteral(QUORVIK_ATSPI_TREE),
                { QString::number(f.program.process.processId()), QStringLiteral("press"),
                    QStringLiteral("Continue in browser") });
        return QString::fromUtf8(f.program.log).contains(opened);
    };
    if (!f.program.waitForLog(QStringLiteral("opening main window to Sign In gate"))
        || !QTest::qWaitFor([&] { return accessibleTree(f).contains("Continue in browser"); }, 60000))
        return false;
    if (!screenshot.isEmpty() && !keepScreenshot(display(), screenshot))
        return false;
    return QTest::qWaitFor(pressSignIn, 60000)
        && f.program.waitForLog(QStringLiteral("Signed in through system browser"));
}

// Whether the process runs: an ended one that no parent has reaped yet (the program's
// child after the program was killed, reparented to a parent that may not reap) is a
// zombie, ended.
inline bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && end + 2 < line.size() && line[end + 2] != 'Z' && line[end + 2] != 'X';
}

inline quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// The process id in the program's "Started the local backend at <url> (pid N)" line;
// 0 without one.
inline qint64 startedBackend(const Fixture& f, quint16 port)
{
    const QRegularExpression line(
        QStringLiteral("Started the local backend at http://127\\.0\\.0\\.1:%1 \\(pid (\\d+)\\)").arg(port));
    return line.match(QString::fromUtf8(f.program.log)).captured(1).toLongLong();
}

} // namespace quorvik::test
