/*
 * Checks where private temporary files are put and how they are created. The folder is chosen from
 * environment variables on each call, so the tests point these at a scratch folder and compare
 * paths and permission bits. Files are then created exclusively and removed again, and names that
 * would lead out of the folder are refused.
 */
#include "Utilities/PrivateTemporaryFiles.h"

#include "support/TestEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace PrivateTemporaryFilesTests {

using namespace quorvik;

namespace {
// Looks at the entry itself and does not follow a symbolic link. A failed lookup gives 0, which
// matches none of the modes expected below, so a missing file fails the comparison.
unsigned modeOf(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}
} // namespace

class tst_PrivateTemporaryFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_base;
    QByteArray m_savedRuntime;
    QByteArray m_savedCache;

private slots:
    // Qt Test calls this before each test function, so the values are taken before folderChoice
    // overwrites them.
    void init()
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        m_savedCache = qgetenv("XDG_CACHE_HOME");
    }
    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        qputenv("XDG_CACHE_HOME", m_savedCache);
    }

    // The runtime folder when it is the user's own; else the cache folder; never /tmp.
    void folderChoice()
    {
        const QString runtime = m_base.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(runtime));
        // Owner-only access is what qualifies the runtime folder; mkpath alone would leave the
        // mode to the umask.
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString cache = m_base.filePath(QStringLiteral("cache"));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        // The cache folder is only named, not created, so directory() has to make the whole path
        // below it.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        QCOMPARE(*PrivateTemporaryFiles::directory(), runtime + QStringLiteral("/quorvik"));
        QCOMPARE(modeOf(runtime + QStringLiteral("/quorvik")), 0700u);

        // A runtime folder others may enter is not used.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0755) == 0);
        QCOMPARE(*PrivateTemporaryFiles::directory(), cache + QStringLiteral("/quorvik/tmp"));
        qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(*PrivateTemporaryFiles::directory(), cache + QStringLiteral("/quorvik/tmp"));
        QCOMPARE(modeOf(cache + QStringLiteral("/quorvik/tmp")), 0700u);

        // Our own folder left open by someone is closed again.
        QVERIFY(::chmod(QFile::encodeName(cache + QStringLiteral("/quorvik/tmp")).constData(), 0755) == 0);
        // Called for its effect: the existing folder must go from 0755 back to 0700.
        QVERIFY(PrivateTemporaryFiles::directory());
        QCOMPARE(modeOf(cache + QStringLiteral("/quorvik/tmp")), 0700u);
    }

    void filesAreNewAndPrivate()
    {
        const auto path = PrivateTemporaryFiles::pathFor(QStringLiteral("quorvik-test.m4a"));
        QVERIFY(path);
        // With the umask cleared, the 0600 checked below must come from the creation itself. Under
        // a umask of 077 even a requested 0666 would end up as 0600 and hide the difference. The
        // old value is put back before the next check, since a failing QVERIFY returns at once.
        const mode_t old = ::umask(0);
        const auto fd = PrivateTemporaryFiles::createExclusive(*path);
        ::umask(old);
        QVERIFY(fd);
        ::close(*fd);
        QCOMPARE(modeOf(*path), 0600u);
        QVERIFY(!PrivateTemporaryFiles::createExclusive(*path)); // already there
        QVERIFY(PrivateTemporaryFiles::remove(*path));
        QVERIFY(PrivateTemporaryFiles::remove(*path)); // gone is fine

        // The link points to a file that does not exist. Creation must fail on the link itself and
        // not make the target through it.
        const QString link = m_base.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(m_base.filePath(QStringLiteral("target")), link));
        QVERIFY(!PrivateTemporaryFiles::createExclusive(link));
        QVERIFY(!QFile::exists(m_base.filePath(QStringLiteral("target"))));

        // A name must stay inside the folder, so a path with a parent step, a bare ".." and an
        // empty name give no path.
        QVERIFY(!PrivateTemporaryFiles::pathFor(QStringLiteral("../escape")));
        QVERIFY(!PrivateTemporaryFiles::pathFor(QStringLiteral("..")));
        QVERIFY(!PrivateTemporaryFiles::pathFor(QString()));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_PrivateTemporaryFiles)

} // namespace PrivateTemporaryFilesTests

#include "tst_PrivateTemporaryFiles.moc"
