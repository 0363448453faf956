/*
 * Exercises the login entry as a real file in a temporary folder. The tests register a small
 * executable, read back the entry's raw Exec line and compare it, its decoded program and the
 * reported status. Other entries are written by hand, so that reading is tested apart from
 * writing. LaunchAtLoginService is then driven over the same item, both when the write succeeds
 * and when it is cut short. Each test builds its own folder, so none depends on the order of the
 * slots.
 */
#include "Linux/Desktop/XdgAutostartLoginItem.h"
#include "Shell/LaunchAtLoginService.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace XdgAutostartLoginItemTests {

using namespace quorvik;
using Status = LoginItem::Status;

namespace {

// Creates a script its owner may run and returns its path, or a null string if the file can't be
// opened. The parent folder must already exist, since opening a QFile doesn't create one.
QString makeExecutable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Returns the first Exec value in the file with its escapes intact, which is the form programOf
// takes. Groups are ignored, and a missing file or key gives a null string.
QString execLine(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    return {};
}

} // namespace

class tst_XdgAutostartLoginItem : public QObject {
    Q_OBJECT
private slots:
    void quotedPathsRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "quorvik"
                               << "\"%1/quorvik\"";
        QTest::newRow("space") << "my quorvik"
                               << "\"%1/my quorvik\"";
        // Two layers of escaping add up here: quoting puts a backslash before each special
        // character, then the desktop file's string escaping doubles that backslash. A quote in
        // the name thus ends up as two backslashes and a quote in the file.
        QTest::newRow("quote dollar backtick") << "a\"b$c`d"
                                               << "\"%1/a\\\\\"b\\\\$c\\\\`d\"";
        // The same two layers turn one backslash into two and then four; the C++ literal doubles
        // them again to eight.
        QTest::newRow("backslash") << "a\\b"
                                   << "\"%1/a\\\\\\\\b\"";
        // A lone percent sign would start a field code in an Exec line, so it is written doubled.
        QTest::newRow("percent") << "100%"
                                 << "\"%1/100%%\"";
    }
    void quotedPathsRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, exec);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("bin")));
        const QString program = makeExecutable(home.path() + QStringLiteral("/bin/") + name);
        QVERIFY(!program.isEmpty());
        XdgAutostartLoginItem item(home.path() + QStringLiteral("/autostart"), program);
        QCOMPARE(item.status(), Status::notRegistered);
        // The autostart folder doesn't exist yet, so registering has to create it.
        QVERIFY(item.registerItem());
        QCOMPARE(item.status(), Status::enabled);
        QCOMPARE(execLine(item.filePath()), exec.arg(home.path() + QStringLiteral("/bin")));
        // Decoding must undo both escaping layers and the doubled percent sign to give back the
        // exact path.
        QCOMPARE(XdgAutostartLoginItem::programOf(execLine(item.filePath())), program);
        // Written in place of the old file, nothing left beside it.
        QCOMPARE(QDir(home.path() + QStringLiteral("/autostart")).entryList(QDir::Files),
            QStringList { QStringLiteral("quorvik.desktop") });
        QVERIFY(item.unregisterItem());
        QCOMPARE(item.status(), Status::notRegistered);
        QVERIFY(item.unregisterItem()); // nothing to remove is no failure
    }

    void statusOfEntriesWrittenElsewhere_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<Status>("status");
        // The program exists in this row and the next, so only the switch-off key can make the
        // status notRegistered rather than enabled.
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=\"%1\"\nHidden=true\n") << Status::notRegistered;
        QTest::newRow("switched off") << QByteArray("[Desktop Entry]\nExec=%1\nX-GNOME-Autostart-enabled=false\n")
                                      << Status::notRegistered;
        QTest::newRow("program gone") << QByteArray("[Desktop Entry]\nExec=/nonexistent/quorvik\n") << Status::notFound;
        QTest::newRow("no exec") << QByteArray("[Desktop Entry]\nName=Quorvik\n") << Status::notFound;
        // The path is valid, but without a closing quote no program can be read from it, which
        // counts as notFound.
        QTest::newRow("unclosed quote") << QByteArray("[Desktop Entry]\nExec=\"%1\n") << Status::notFound;
        QTest::newRow("other group") << QByteArray("[Desktop Action x]\nExec=%1\n") << Status::notFound;
        // The program ends at the first unquoted space, so the flag isn't taken as part of the
        // path.
        QTest::newRow("unquoted") << QByteArray("[Desktop Entry]\nExec=%1 --flag\n") << Status::enabled;
    }
    void statusOfEntriesWrittenElsewhere()
    {
        QFETCH(QByteArray, entry);
        QFETCH(Status, status);
        QTemporaryDir home;
        const QString program = makeExecutable(home.path() + QStringLiteral("/quorvik"));
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("autostart")));
        XdgAutostartLoginItem item(home.path() + QStringLiteral("/autostart"), program);
        QFile file(item.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Rows without a %1 marker pass through arg unchanged.
        file.write(QString::fromUtf8(entry).arg(program).toUtf8());
        file.close();
        QCOMPARE(item.status(), status);
    }

    void serviceInTheUsersAutostartFolder()
    {
        quorvik::test::ScopedTempHome home; // XDG_CONFIG_HOME is a fresh folder
        const QString program = makeExecutable(home.path() + QStringLiteral("/quorvik"));
        // With an empty folder argument the item falls back to the user's configuration folder, so
        // the temporary home must be set up first.
        XdgAutostartLoginItem item({}, program);
        QVERIFY(item.filePath().startsWith(home.path()));
        QVERIFY(item.filePath().endsWith(QStringLiteral("/autostart/quorvik.desktop")));
        LaunchAtLoginService service(item);
        QVERIFY(!service.isEnabled());
        service.setEnabled(true);
        QVERIFY(service.isEnabled());
        QVERIFY(QFile::exists(item.filePath()));
        service.setEnabled(false);
        QVERIFY(!service.isEnabled());
        QVERIFY(!QFile::exists(item.filePath()));
    }

    // A disk that fills up while the entry is written fails the change: no cut entry is
    // left to start a broken program, and the switch reads off.
    void aShortWriteFailsTheChange()
    {
        QTemporaryDir home;
        const QString program = makeExecutable(home.path() + QStringLiteral("/quorvik"));
        XdgAutostartLoginItem item(home.path() + QStringLiteral("/autostart"), program);
        LaunchAtLoginService service(item);
        const quorvik::test::LogCapture log(QStringLiteral("launch-at-login"));
        {
            // The limit lasts only for this block, so it covers the toggle and not the checks
            // after it.
            const quorvik::test::FileSizeLimit limit(40);
            service.setEnabled(true);
        }
        QVERIFY(!service.isEnabled());
        QVERIFY(!QFile::exists(item.filePath()));
        // Looks at the whole folder, because a leftover partial file under another name would
        // escape the check above.
        QCOMPARE(QDir(home.path() + QStringLiteral("/autostart")).entryList(QDir::Files), QStringList());
        QCOMPARE(log.matching(QStringLiteral("Toggle failed: ")).size(), 1);
    }

    void refusesARelativeProgram()
    {
        QTemporaryDir home;
        XdgAutostartLoginItem item(home.path(), QStringLiteral("quorvik"));
        QVERIFY(!item.registerItem());
        QCOMPARE(item.status(), Status::notRegistered);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_XdgAutostartLoginItem)

} // namespace XdgAutostartLoginItemTests

#include "tst_XdgAutostartLoginItem.moc"
