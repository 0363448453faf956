// The learning analyzer on the real spell checker (Hunspell with Debian's en_US) and
// a dictionary in memory: what an edit learns and how each analysis ends in the log.
#include "Linux/Desktop/SystemSpellChecker.h"
#include "Vocabulary/DictionaryLearningAnalyzer.h"
#include "support/FakeVocabulary.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace DictionaryLearningAnalyzerTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

QStringList texts(const QList<VocabularyTerm>& terms)
{
    QStringList out;
    for (const auto& t : terms)
        out << t.term;
    return out;
}

// The analyzer takes the vocabulary and the checker, so both are declared before it: members are
// built in order of declaration and destroyed in reverse.
struct Fixture {
    FakeVocabulary vocabulary;
    SystemSpellChecker checker;
    DictionaryLearningAnalyzer analyzer { vocabulary, checker };
};

} // namespace

// Qt Test runs a private slot once for each row of the slot with the same name plus _data, or once
// when there is none.
class tst_DictionaryLearningAnalyzer : public QObject {
    Q_OBJECT
private slots:
    void analyze_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QStringList>("declined"); // phrases the dictionary does not insert
        QTest::addColumn<QStringList>("learned");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("misheard name") << "Jan Kowalski said hi"
                                       << "Jan Kowalsky said hi" << QStringList {} << QStringList { "Kowalsky" }
                                       << QStringList { "Edit analyzed: learned 1 of 1 term(s)" };
        QTest::newRow("product name") << "deploy cubernetes now"
                                      << "deploy Kubernetes now" << QStringList {} << QStringList { "Kubernetes" }
                                      << QStringList { "Edit analyzed: learned 1 of 1 term(s)" };
        // A difference in case alone ends before terms are looked for, hence a log line of its own
        // and not "no terms to learn".
        QTest::newRow("capitals only") << "hello world"
                                       << "Hello World" << QStringList {} << QStringList {}
                                       << QStringList { "Edit analyzed: not a correction" };
        // This too changes nothing but the case, yet the log shows it passing as a correction and
        // then yielding no term, since the checker knows the word.
        QTest::newRow("known word in capitals")
            << "hello"
            << "HELLO" << QStringList {} << QStringList {} << QStringList { "Edit analyzed: no terms to learn" };
        QTest::newRow("ordinary words") << "see you kater"
                                        << "see you later" << QStringList {} << QStringList {}
                                        << QStringList { "Edit analyzed: no terms to learn" };
        // Two phrases are proposed and one is inserted, so the log counts 1 of 2 and the result
        // holds what was stored, not what was proposed.
        QTest::newRow("one of two declined")
            << "we use cubernetes with posgres today"
            << "we use Kubernetes with Postgres today" << QStringList { "Postgres" } << QStringList { "Kubernetes" }
            << QStringList { "Edit analyzed: learned 1 of 2 term(s)" };
        // Equal texts return without a line in the log, unlike an edit that was analyzed and gave
        // nothing.
        QTest::newRow("equal texts") << "Jan Kowalski"
                                     << "Jan Kowalski" << QStringList {} << QStringList {} << QStringList {};
    }
    void analyze()
    {
        QFETCH(QString, original);
        QFETCH(QString, edited);
        QFETCH(QStringList, declined);
        QFETCH(QStringList, learned);
        QFETCH(QStringList, log);
        Fixture f;
        f.vocabulary.declinedPhrases = QSet<QString>(declined.cbegin(), declined.cend());
        // The capture has to exist before the analysis starts, or its line would be missed.
        LogCapture capture(QStringLiteral("dictionary-learning"));
        const auto terms = QCoro::waitFor(f.analyzer.analyze(original, edited));
        QCOMPARE(texts(terms), learned);
        QCOMPARE(capture.lines(), log);
        // A learn is expected as soon as a row has a phrase to propose, stored or declined. Both
        // phrases of the "one of two declined" row travel in one call, so the count is 1 there and
        // not 2.
        QCOMPARE(f.vocabulary.learnCalls.size(), learned.isEmpty() && declined.isEmpty() ? 0 : 1);
    }

    void existingAndOwnTerms()
    {
        Fixture f;
        // Stored in lower case while the edit yields "Kowalsky": the phrase still counts as known,
        // so the match ignores case.
        f.vocabulary.list << FakeVocabulary::term(QStringLiteral("kowalsky"), VocabularyTermSource::manual);
        const QString original = QStringLiteral("Jan Kowalski said hi");
        const QString edited = QStringLiteral("Jan Kowalsky said hi");
        LogCapture capture(QStringLiteral("dictionary-learning"));
        const QSet<QString> none;
        QCOMPARE(QCoro::waitFor(f.analyzer.phrases(original, edited, none)), QStringList {});
        QCOMPARE(capture.lines(), QStringList { "Edit analyzed: no terms to learn" });
        // The own terms are given as lower-case keys. With this key the same edit reports
        // "Kowalsky" although the dictionary still holds it.
        const QSet<QString> own { QStringLiteral("kowalsky") };
        QCOMPARE(QCoro::waitFor(f.analyzer.phrases(original, edited, own)), QStringList { "Kowalsky" });
        // Asking for phrases stores nothing; of the two entry points, analyze is the one that
        // learns.
        QVERIFY(f.vocabulary.learnCalls.isEmpty());
    }

    // The checker starts unloaded and prepare loads it, and a second call must do no harm. The
    // last check needs an installed dictionary that the checker can find.
    void prepareLoadsTheChecker()
    {
        Fixture f;
        QVERIFY(!f.checker.isLoaded());
        f.analyzer.prepare();
        f.analyzer.prepare();
        QVERIFY(f.checker.hasDictionary());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DictionaryLearningAnalyzer)

} // namespace DictionaryLearningAnalyzerTests

#include "tst_DictionaryLearningAnalyzer.moc"
