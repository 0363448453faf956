// Which corrections teach terms and which phrases they give, under a scripted spell
// checker that fails the test when it is asked about a spelling the learner did not
// name in advance.
#include "Vocabulary/CorrectionLearner.h"
#include "Vocabulary/CorrectionWordShape.h"

#include "support/TestEntry.h"

#include <QTest>

namespace CorrectionLearnerTests {

using namespace quorvik;

namespace {

// A small English dictionary as a spell checker answers it: a common word in lower
// case, capitalised or in capitals; a proper noun as written or in capitals.
const QSet<QString> kCommon { "a", "i", "the", "of", "and", "or", "in", "on", "to", "at", "we", "you", "my", "me", "it",
    "is", "hello", "world", "said", "hi", "cat", "dog", "sat", "like", "use", "with", "production", "today", "send",
    "please", "notes", "team", "after", "lunch", "deploy", "now", "see", "meet", "call", "mail", "check", "site", "saw",
    "big", "red", "car", "near", "meetup", "our", "town", "work", "may", "apple", "new", "york", "later" };
// These names are known with their capital or all in capitals, but not in lower case: "Paris" and
// "PARIS" pass, "paris" does not.
const QSet<QString> kProper { "Paris", "John", "Jan", "America" };

// Lower case is tried first against the common words, and a hit there settles the answer without
// looking at the proper nouns. "cat", "Cat" and "CAT" are known, while "cAT" finds its entry but
// matches none of the three accepted forms and is unknown.
bool dictionaryKnows(const QString& s)
{
    const QString lower = s.toLower();
    if (kCommon.contains(lower))
        return s == lower || s == CorrectionWordShape::capitalized(lower) || s == s.toUpper();
    for (const QString& p : kProper)
        if (s == p || s == p.toUpper())
            return true;
    return false;
}

struct Outcome {
    QStringList terms;
    QSet<QString> lookup;
    QStringList strayQuestions; // spellings asked about that lookupWords did not name
};

// Runs the two steps of the learner in order: first the spellings it wants to look up, then the
// terms. The lookup set has to be filled before learnedTerms runs, because the callback checks
// each question against it.
Outcome learn(const QString& original, const QString& edited, const QSet<QString>& existing = {})
{
    Outcome out;
    out.lookup = CorrectionLearner::lookupWords(original, edited);
    out.terms = CorrectionLearner::learnedTerms(
        original, edited,
        [&](const QString& spelling) {
            // The question is composed before the comparison, so a decomposed spelling of a word
            // named in advance does not count as stray.
            if (!out.lookup.contains(spelling.normalized(QString::NormalizationForm_C)))
                out.strayQuestions << spelling;
            // A stray question still gets a true answer, so the terms come out as usual and the
            // stray list reports the problem separately.
            return dictionaryKnows(spelling);
        },
        existing);
    return out;
}

// Gives exactly as many tokens as asked for, one blank apart, so callers can set the size of a
// text to the word.
QString repeated(const QString& word, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out << word;
    return out.join(QLatin1Char(' '));
}

} // namespace

// The filters and phrases tests both go through learn() and also require an empty stray list, so a
// row fails when the terms are right but the learner asked about a spelling it had not announced.
class tst_CorrectionLearner : public QObject {
    Q_OBJECT
private slots:
    void filters_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QStringList>("terms");
        // False marks edits that must be turned down before any spelling is sent to the checker;
        // true marks those where the dictionary has a say, even if nothing is learned in the end.
        QTest::addColumn<bool>("lookedUp"); // lookupWords was not empty

        QTest::newRow("identical") << "hello world"
                                   << "hello world" << QStringList {} << false;
        QTest::newRow("empty original") << ""
                                        << "Kubernetes" << QStringList {} << false;
        QTest::newRow("change of capitals") << "hello world"
                                            << "Hello World" << QStringList {} << false;
        // The letters are the same and only the case differs, as in the row above, but the capital
        // inside the word makes it a term and not a restyled sentence.
        QTest::newRow("inner capital is no restyling") << "i like my iphone"
                                                       << "i like my iPhone" << QStringList { "iPhone" } << true;
        QTest::newRow("acronym is no restyling") << "we use nasa data"
                                                 << "we use NASA data" << QStringList { "NASA" } << true;
        // "cat" and "dog" share no letter, so this is a different word and not a misspelt one. It
        // is dropped without a lookup.
        QTest::newRow("change of mind") << "the cat sat"
                                        << "the dog sat" << QStringList {} << false;
        // The two names differ in one letter of eight, a similarity of 0.875, which is close
        // enough for a correction.
        QTest::newRow("misheard name") << "Jan Kowalski said hi"
                                       << "Jan Kowalsky said hi" << QStringList { "Kowalsky" } << true;
        QTest::newRow("first word") << "cubernetes now"
                                    << "Kubernetes now" << QStringList { "Kubernetes" } << true;
        QTest::newRow("last word") << "deploy cubernetes"
                                   << "deploy Kubernetes." << QStringList { "Kubernetes" } << true;
        // Every word of this text is unmatched, and half of them in the two rows above, yet the
        // term is learned: the 40 % bound further down does not stop edits this small.
        QTest::newRow("only word") << "cubernetes"
                                   << "Kubernetes" << QStringList { "Kubernetes" } << true;
        QTest::newRow("word grown at the end") << "deploy kubernete now"
                                               << "deploy kubernetesX now" << QStringList { "kubernetesX" } << true;
        QTest::newRow("blanks around the change") << "  deploy   cubernetes \n now "
                                                  << "deploy Kubernetes now" << QStringList { "Kubernetes" } << true;
        QTest::newRow("accented words around")
            << "Gr\u00fc\u00dfe an cubernetes, sch\u00f6n"
            << "Gr\u00fc\u00dfe an Kubernetes, sch\u00f6n" << QStringList { "Kubernetes" } << true;
        QTest::newRow("accented word beside") << "caf\u00e9 cubernetes"
                                              << "caf\u00e9 Kubernetes" << QStringList { "Kubernetes" } << true;
        // The accent joins the blank before it: the word after is whole.
        QTest::newRow("accent on a blank") << "deploy \u0301cubernetes now"
                                           << "deploy \u0301Kubernetes now" << QStringList { "Kubernetes" } << true;
        // An inserted word has no misheard word to be compared with, so nothing is learned from
        // it. A deletion, in the next row, has no new spelling to offer.
        QTest::newRow("pure insertion") << "deploy now"
                                        << "deploy Kubernetes now" << QStringList {} << false;
        QTest::newRow("pure deletion") << "deploy cubernetes now"
                                       << "deploy now" << QStringList {} << false;
        // Ten words: four unmatched is exactly 40 % and still a correction; five is a rewrite.
        QTest::newRow("40 % unmatched") << "please send the notes to cubernetes team after lunch today"
                                        << "send notes to Kubernetes team lunch today" << QStringList { "Kubernetes" }
                                        << true;
        QTest::newRow("50 % unmatched") << "please send the notes to cubernetes team after lunch today"
                                        << "send notes to Kubernetes team lunch" << QStringList {} << false;
        // "kafca" stays wrong on both sides, which keeps this edit at three replacements. All
        // three are learned, in text order.
        QTest::newRow("three hunks") << "we use cubernetes with posgres and reddis or kafca in production today"
                                     << "we use Kubernetes with Postgres and Redis or kafca in production today"
                                     << QStringList { "Kubernetes", "Postgres", "Redis" } << true;
        // Four of twelve words are unmatched, about 33 %, so the share of changed words would
        // allow this edit. It is the fourth replacement that makes it teach nothing, not even the
        // first three terms.
        QTest::newRow("four hunks") << "we use cubernetes with posgres and reddis or kafca in production today"
                                    << "we use Kubernetes with Postgres and Redis or Kafka in production today"
                                    << QStringList {} << false;
        // Five of fourteen words change, about 36 %, so the edit as a whole passes. The hunk of
        // four words gives no term, but it must not take the other hunk down with it.
        QTest::newRow("four words replaced, the other hunk counts")
            << "today we saw a big red car near the cubernetes meetup in our town"
            << "today we saw Tesla Model Ess Three near the Kubernetes meetup in our town"
            << QStringList { "Kubernetes" } << true;
        QTest::newRow("web address") << "check the quorvikk site"
                                     << "check the www.Quorvik site" << QStringList {} << false;
        QTest::newRow("same word without the marker") << "check the quorvikk site"
                                                      << "check the Quorvik site" << QStringList { "Quorvik" } << true;
        QTest::newRow("e-mail address") << "mail kowalski"
                                        << "mail kowalsky@acme.io" << QStringList {} << false;
        QTest::newRow("path") << "open kowalski"
                              << "open ~/Kowalsky" << QStringList {} << false;
        // One letter and four digits look like a number someone dictated, so the word is kept out
        // of the terms and out of the lookup.
        QTest::newRow("mostly digits") << "call b1221"
                                       << "call B1212" << QStringList {} << false;
        // "kater" and "later" are similar enough to pass as a correction. Only the dictionary can
        // tell that "later" is an ordinary word, hence a lookup but no term.
        QTest::newRow("known words only") << "see you kater"
                                          << "see you later" << QStringList {} << true;
        QTest::newRow("possessive stripped") << "the cubernetes's nodes"
                                             << "the Kubernetes's nodes" << QStringList { "Kubernetes" } << true;
        // Composed text edited into its decomposed form is no edit at all.
        QTest::newRow("decomposed edit") << "caf\u00e9 Kowalsk\u00e9"
                                         << "cafe\u0301 Kowalske\u0301" << QStringList {} << false;
    }
    void filters()
    {
        QFETCH(QString, original);
        QFETCH(QString, edited);
        QFETCH(QStringList, terms);
        QFETCH(bool, lookedUp);
        const Outcome out = learn(original, edited);
        QCOMPARE(out.terms, terms);
        // Checks that private or unsuitable words are rejected early, and not just left out of the
        // result after they were looked up.
        QCOMPARE(!out.lookup.isEmpty(), lookedUp);
        QCOMPARE(out.strayQuestions, QStringList {});
    }

    void phrases_data()
    {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("edited");
        // The terms that are already stored, which must not be offered again.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("terms");

        // One misheard word becomes two. "Friday" is not in the small dictionary, so it would pass
        // as an unknown name; it is dropped because it is a calendar word.
        QTest::newRow("calendar word at the end")
            << "see you kowalskyfriday"
            << "see you Kowalsky Friday" << QStringList {} << QStringList { "Kowalsky" };
        QTest::newRow("short calendar word") << "see you kowalskydec"
                                             << "see you Kowalsky dec" << QStringList {} << QStringList { "Kowalsky" };
        // "may" is missing from the calendar words on purpose of the lists tested in
        // tst_CorrectionWordShape, and is dropped here because the dictionary knows it as a common
        // word.
        QTest::newRow("may is an ordinary word")
            << "see you kowalskymay"
            << "see you Kowalsky May" << QStringList {} << QStringList { "Kowalsky" };
        // "of" is a common word but stands between two words that count, so it stays. "Bank" is
        // unknown to the dictionary, and "America" is known only as a proper noun.
        QTest::newRow("inner words stay")
            << "i work at bankofamerica today"
            << "i work at Bank of America today" << QStringList {} << QStringList { "Bank of America" };
        // The comma that was cut from "Acme," separates the two words, so they become two terms
        // and not the phrase "Acme Inc".
        QTest::newRow("comma ends a run")
            << "we use acmeinc today"
            << "we use Acme, Inc today" << QStringList {} << QStringList { "Acme", "Inc" };
        // "yesss" is not in the dictionary either, so only its tripled letter keeps it out of the
        // term. It has no lookup forms, and asking about it would show up as a stray question.
        QTest::newRow("stretched word ends a run")
            << "we use kowalskyyes today"
            << "we use Kowalsky yesss today" << QStringList {} << QStringList { "Kowalsky" };
        QTest::newRow("existing term apart from capitals")
            << "deploy cubernetes now"
            << "deploy Kubernetes now" << QStringList { "KUBERNETES" } << QStringList {};
        // The two new words are the same apart from capitals, so they count as one term, and the
        // spelling that comes first in the text wins.
        QTest::newRow("first spelling of two") << "we use akme, akmee today"
                                               << "we use Acme, ACME today" << QStringList {} << QStringList { "Acme" };
        // The three hunks would give four terms because the comma splits the last one. The list
        // stops after three, so "Inc" is lost.
        QTest::newRow("only the first three") << "we use cubernetes with posgres and acmeinc in production today"
                                              << "we use Kubernetes with Postgres and Acme, Inc in production today"
                                              << QStringList {} << QStringList { "Kubernetes", "Postgres", "Acme" };
        const QString w26 = QStringLiteral("Qwertyuiopasdfghjklzxcvbnm");
        // Three words of 26 letters and two blanks make exactly 80 characters, the longest phrase
        // still accepted. The original side is a single word of 78 letters; its length must not
        // prevent the learning.
        const QString three = w26 + ' ' + w26 + ' ' + w26;
        QTest::newRow("80 characters") << "we use " + three.toLower().remove(' ') + " today"
                                       << "we use " + three + " today" << QStringList {} << QStringList { three };
        // One more letter makes 81 characters. The phrase is then dropped as a whole and not
        // shortened to its first words.
        const QString longer = three + 'q';
        QTest::newRow("81 characters") << "we use " + longer.toLower().remove(' ') + " today"
                                       << "we use " + longer + " today" << QStringList {} << QStringList {};
    }
    void phrases()
    {
        QFETCH(QString, original);
        QFETCH(QString, edited);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, terms);
        // The list from the row is turned into a set because that is what the learner takes for
        // the existing terms.
        const Outcome out = learn(original, edited, QSet<QString>(existing.cbegin(), existing.cend()));
        QCOMPARE(out.terms, terms);
        QCOMPARE(out.strayQuestions, QStringList {});
    }

    // Both ends corrected: nothing in common at either end, so the table covers all.
    void largeEdits_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("terms");
        // Two changed words among hundreds are far below the share that marks a rewrite, so size
        // alone separates the rows. At 501 tokens on each side the alignment gives no diff, and
        // without one no term is learned.
        QTest::newRow("500 tokens") << 500 << QStringList { "Kowalsky", "Kubernetes" };
        QTest::newRow("501 tokens") << 501 << QStringList {};
    }
    void largeEdits()
    {
        QFETCH(int, count);
        QFETCH(QStringList, terms);
        // Two words less than the count, because the corrected words at both ends are added below.
        const QString middle = repeated(QStringLiteral("hello"), count - 2);
        const Outcome out = learn("kowalski " + middle + " cubernetes", "Kowalsky " + middle + " Kubernetes");
        QCOMPARE(out.terms, terms);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_CorrectionLearner)

} // namespace CorrectionLearnerTests

#include "tst_CorrectionLearner.moc"
