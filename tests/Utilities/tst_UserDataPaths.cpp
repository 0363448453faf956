/*
 * Checks how a user id becomes a folder name and which paths are built on it. An id of letters,
 * digits, combining marks, `-` and `_` is its own folder name; one with other characters, an empty
 * one or one that is too long gets a fixed-length name starting with `x.`. As a kept id holds no
 * dot, the two kinds of name cannot meet. The layout test works under a temporary home and checks
 * that the directories are open to their owner only.
 */
#include "Utilities/UserDataPaths.h"
#include "support/TestEntry.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

namespace UserDataPathsTests {

using namespace quorvik;

class tst_UserDataPaths : public QObject {
    Q_OBJECT
private slots:
    void folderName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("kept");
        QTest::newRow("uuid") << "0F8FAD5B-D9CB-469F-A165-70867728950E" << true;
        QTest::newRow("letters digits - _") << "user_01-a" << true;
        // Letters and digits are judged by Unicode, not ASCII: U+00E9 and U+00F4 are letters and
        // U+0663 is an Arabic-Indic digit.
        QTest::newRow("accented letters and other digits") << QString::fromUtf8("J\u00e9r\u00f4me\u0663") << true;
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301") << true;
        QTest::newRow("dot") << "a.b" << false;
        QTest::newRow("slash") << "../etc" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("at sign") << "me@example.com" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("only dropped characters") << "..." << false;
        QTest::newRow("control character") << QString::fromUtf8("a\u0007") << false;
        QTest::newRow("emoji") << QString::fromUtf8("\U0001F600") << false;
        // The characters are all allowed; the length alone forces the other form, as common file
        // systems stop a name at 255 bytes.
        QTest::newRow("too long for a file name") << QString(300, u'a') << false;
    }
    void folderName()
    {
        QFETCH(QString, id);
        QFETCH(bool, kept);
        const QString name = UserDataPaths::folderName(id);
        if (kept) {
            QCOMPARE(name, id);
        } else {
            QVERIFY(name.startsWith(u"x."));
            // Two characters for `x.` and 64 after them, whatever the length of the id, so the
            // 300-character one fits too.
            QCOMPARE(name.size(), 66);
            QVERIFY(!name.contains(u'/'));
        }
    }

    void differentIdsNeverShareAFolder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::newRow("dropped character") << "a.b"
                                           << "ab";
        QTest::newRow("two ids of dropped characters") << "..."
                                                       << "@@@";
        // The empty id takes the `x.` form, so it does not share a folder with a user whose id
        // really is `unknown`.
        QTest::newRow("empty and unknown") << ""
                                           << "unknown";
        // Takes the name made for `.` and swaps its dot for a dash. The result starts with `x-`,
        // so it imitates such a name without the dot that sets it apart.
        QTest::newRow("kept id shaped like a hashed name") << "." << UserDataPaths::folderName(".").replace(u'.', u'-');
        QTest::newRow("case") << "ABC"
                              << "abc";
        // A lone surrogate has no UTF-8 form, and a conversion that puts the same substitute in
        // place of each would make these two ids one.
        QTest::newRow("lone surrogates") << QString(QChar(0xD800)) << QString(QChar(0xDFFF));
        QTest::newRow("lone surrogate and its replacement") << QString(QChar(0xDC00)) << QString(QChar(0xFFFD));
    }
    void differentIdsNeverShareAFolder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QVERIFY(UserDataPaths::folderName(a) != UserDataPaths::folderName(b));
    }

    void layoutAndPermissions()
    {
        test::ScopedTempHome home;
        const QString id = QStringLiteral("6a1d3f0e-1111-4c4c-9c9c-000000000001");
        // Asking for the path also creates the directory: the test makes none itself, yet expects
        // it to exist right after.
        const QString dir = UserDataPaths::userDirectory(id);
        QCOMPARE(dir, home.path() + QStringLiteral("/share/quorvik/users/") + id);
        QVERIFY(QFileInfo(dir).isDir());
        QCOMPARE(UserDataPaths::userDirectory(id), dir); // repeated calls are harmless

        for (const QString& path : { home.path() + QStringLiteral("/share/quorvik"),
                 home.path() + QStringLiteral("/share/quorvik/users"), dir }) {
            struct stat st { };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            // The mask drops the file type bits, leaving full rights for the owner and none for
            // group or others. The two parent levels are held to this as well.
            QCOMPARE(st.st_mode & 0777, 0700u);
        }

        QCOMPARE(UserDataPaths::clipboardStoreURL(id), dir + QStringLiteral("/clipboard.sqlite"));
        QCOMPARE(UserDataPaths::askHistoryStoreURL(id), dir + QStringLiteral("/ask_history.sqlite"));
        QCOMPARE(UserDataPaths::pendingDirectory(id), dir + QStringLiteral("/pending"));
        QCOMPARE(UserDataPaths::recordingsDirectory(id), dir + QStringLiteral("/recordings"));
        QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/pending"))); // left to its store
        QCOMPARE(UserDataPaths::modelsDirectory(), home.path() + QStringLiteral("/share/quorvik/Models"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_UserDataPaths)

} // namespace UserDataPathsTests

#include "tst_UserDataPaths.moc"
