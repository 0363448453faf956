// The installed Debian package as a user meets it (scripts/test-package installs it,
// runs this, and removes it; elsewhere it is skipped): the program started from its
// desktop entry's Exec line shows its tray icon and the sign-in gate, starts its own
// local backend from its library folder, signs in through the backend's page and types
// a dictated sentence into a text field; started again from the autostart entry that
// "Launch at login" writes, it is signed in and dictates again. Each quit stops its
// backend.
#include "EndToEnd/LocalBackendRun.h"
#include "Linux/Desktop/DesktopEntry.h"
#include "Linux/Desktop/XdgAutostartLoginItem.h"
#include "support/TestEntry.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QtTest>

namespace InstalledPackageTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString installedEntry = QStringLiteral("/usr/share/applications/quorvik.desktop");
const QString installedProgram = QStringLiteral("/usr/bin/quorvik");

// The command of an entry's Exec line (no field codes in ours), as a launcher runs it.
QStringList commandOf(const QString& entryPath)
{
    const auto entry = DesktopEntry::read(entryPath);
    const auto exec = entry ? entry->value(QStringLiteral("Exec")) : std::nullopt;
    return exec ? QProcess::splitCommand(*exec) : QStringList();
}

// The program's own backend's executable, by its process id.
QString executableOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// Speaks into the paste target and waits for the text there; the time since the
// package's installation began (QUORVIK_INSTALL_STARTED, seconds since the epoch) is
// printed for the first one.
bool dictateInto(Fixture& f)
{
    f.target.setField(QString());
    if (!waitUntilFrontmost(f.target) || !speak(f)
        || !QTest::qWaitFor([&] { return !f.target.fieldOnly().isEmpty(); }, 60000))
        return false;
    if (const double began = qEnvironmentVariable("QUORVIK_INSTALL_STARTED").toDouble(); began > 0) {
        qInfo("install to this dictation: %.1f s", double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - began);
        qunsetenv("QUORVIK_INSTALL_STARTED");
    }
    return true;
}

} // namespace

class tst_InstalledPackage : public QObject {
    Q_OBJECT
private slots:
    void startsFromItsEntriesSignsInAndDictates()
    {
        if (!qEnvironmentVariableIsSet("QUORVIK_TEST_INSTALLED_PACKAGE"))
            QSKIP("scripts/test-package runs this against the installed package");
        Fixture f;
        QVERIFY(f.microphone.isReady());
        QVERIFY(f.speech);
        const quint16 port = freePort();

        // The menu's entry.
        const QStringList menu = commandOf(installedEntry);
        QCOMPARE(menu, QStringList { QStringLiteral("quorvik") });
        QVERIFY(f.startProgramOnItsOwn(port, menu));
        QCOMPARE(QFileInfo(QStandardPaths::findExecutable(menu.first())).canonicalFilePath(), installedProgram);
        QTRY_VERIFY_WITH_TIMEOUT(trayIconCentre().has_value(), 30000);
        const qint64 backend = startedBackend(f, port);
        QVERIFY2(running(backend), qPrintable(QString::fromUtf8(f.program.log)));
        QCOMPARE(executableOf(backend), QStringLiteral("/usr/lib/quorvik/quorvik-local-backend"));
        // The Parakeet engine's speech library, from the same folder.
        QVERIFY2(f.program.log.contains("ready for Parakeet"), qPrintable(QString::fromUtf8(f.program.log)));
        QVERIFY(signInThroughThePage(f));
        QVERIFY(f.target.start());
        QVERIFY(dictateInto(f));
        f.program.stop();
        QVERIFY(!running(backend));

        // "Launch at login": the entry the installed program writes, started as the session
        // starts it.
        QTemporaryDir autostart;
        XdgAutostartLoginItem login(autostart.path(), installedProgram);
        QVERIFY(login.registerItem());
        QCOMPARE(login.status(), LoginItem::Status::enabled);
        const QStringList atLogin = commandOf(login.filePath());
        QCOMPARE(atLogin, QStringList { installedProgram });
        QVERIFY(f.startProgramOnItsOwn(port, atLogin));
        QTRY_VERIFY_WITH_TIMEOUT(trayIconCentre().has_value(), 30000);
        const qint64 again = startedBackend(f, port);
        QVERIFY(running(again));
        QVERIFY(!f.program.log.contains("opening main window to Sign In gate"));
        QVERIFY(dictateInto(f));
        f.program.stop();
        QVERIFY(!running(again));
    }
};

QUORVIK_TEST_MAIN(tst_InstalledPackage)

} // namespace InstalledPackageTests

#include "tst_InstalledPackage.moc"
