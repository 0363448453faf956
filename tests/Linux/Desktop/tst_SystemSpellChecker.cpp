// The spell checker on Hunspell with Debian's en_US dictionary: which spellings it
// knows, the candidates it never asks about, and a missing dictionary.
#include "Linux/Desktop/SystemSpellChecker.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace SystemSpellCheckerTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

QSet<QString> known(SystemSpellChecker& checker, const QStringList& words)
{
    return QCoro::waitFor(checker.knownWords(QSet<QString>(words.cbegin(), words.cend())));
}

} // namespace

class tst_SystemSpellChecker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")))
            QFAIL("hunspell-en-us is not installed (scripts/setup installs it)");
    }

    void judgesEnglish_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("isKnown");
        QTest::newRow("hello") << "hello" << true;
        QTest::newRow("HELLO") << "HELLO" << true;
        QTest::newRow("Hello") << "Hello" << true;
        QTest::newRow("Paris") << "Paris" << true;
        QTest::newRow("New York") << "New York" << true;
        QTest::newRow("NASA") << "NASA" << true;
        QTest::newRow("paris") << "paris" << false;
        QTest::newRow("nasa") << "nasa" << false;
        QTest::newRow("kubernetes") << "kubernetes" << false;
        QTest::newRow("Kowalsky") << "Kowalsky" << false;
        QTest::newRow("hello wrld") << "hello wrld" << false;
    }
    void judgesEnglish()
    {
        QFETCH(QString, word);
        QFETCH(bool, isKnown);
        SystemSpellChecker checker;
        QCOMPARE(known(checker, { word }).contains(word), isKnown);
    }

    void answersOnlyAboutItsInput()
    {
        SystemSpellChecker checker;
        const QSet<QString> result = known(checker, { "hello", "world", "qwzxv", "Paris", "paris" });
        QCOMPARE(result, (QSet<QString> { "hello", "world", "Paris" }));
    }

    void leavesOutEmptyWordsAndLineBreaks()
    {
        SystemSpellChecker checker;
        QVERIFY(known(checker, {}).isEmpty());
        QVERIFY(known(checker, { "", "hello\nworld", "hello\r\n", "a\u2028b" }).isEmpty());
        QVERIFY(!checker.isLoaded());
        QCOMPARE(known(checker, { "hello\nworld", "hello" }), QSet<QString> { "hello" });
        QVERIFY(checker.isLoaded());
    }

    void prepareLoadsOnce()
    {
        SystemSpellChecker checker;
        QVERIFY(!checker.isLoaded());
        checker.prepare();
        QVERIFY(checker.hasDictionary());
        checker.prepare();
        QCOMPARE(known(checker, { "hello" }), QSet<QString> { "hello" });
    }

    // Learning then rests on word shape alone: nothing counts as an unknown word.
    void missingDictionaryKnowsEverything()
    {
        QTemporaryDir empty;
        LogCapture log(QStringLiteral("dictionary-learning"));
        SystemSpellChecker checker(QStringLiteral("en"), empty.path());
        QCOMPARE(known(checker, { "qwzxv", "hello" }), (QSet<QString> { "qwzxv", "hello" }));
        QCOMPARE(known(checker, { "kubernetes" }), QSet<QString> { "kubernetes" });
        checker.prepare();
        QVERIFY(!checker.hasDictionary());
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().contains("not found"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_SystemSpellChecker)

} // namespace SystemSpellCheckerTests

#include "tst_SystemSpellChecker.moc"
