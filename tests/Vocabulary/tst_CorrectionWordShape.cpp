// The word shapes and the word judge of correction learning: inner capitals,
// acronyms, private details, skeletons and similarity, stretched words, and what the
// judge decides under a scripted spell checker that may only be asked about the
// spellings lookupForms names.
#include "Vocabulary/CorrectionAlignment.h"
#include "Vocabulary/CorrectionWordJudge.h"
#include "Vocabulary/CorrectionWordShape.h"

#include "support/TestEntry.h"

#include <QTest>

namespace CorrectionWordShapeTests {

using namespace quorvik;
using namespace quorvik::CorrectionWordShape;

// The shape functions look at the spelling alone, while the judge combines them with a checker
// passed in as a callback. The tests therefore feed the judge a list of known words and need no
// real dictionary.
class tst_CorrectionWordShape : public QObject {
    Q_OBJECT
private slots:
    void shapes_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("internalCapital");
        QTest::addColumn<bool>("acronym");
        QTest::addColumn<bool>("stretched");
        QTest::addColumn<bool>("letterLed");
        QTest::newRow("iPhone") << "iPhone" << true << false << false << false;
        QTest::newRow("eBay") << "eBay" << true << false << false << false;
        QTest::newRow("McDonald") << "McDonald" << true << false << false << false;
        QTest::newRow("PhD") << "PhD" << true << false << false << false;
        QTest::newRow("macOS") << "macOS" << true << false << false << false;
        // A capital after a capital is enough for an inner capital when a small letter follows.
        // The word is not an acronym, since that shape allows no small letters.
        QTest::newRow("ABc") << "ABc" << true << false << false << false;
        QTest::newRow("Hello") << "Hello" << false << false << false << false;
        // A capital right after a hyphen begins a new part of the word and does not count as an
        // inner one.
        QTest::newRow("Hello-World") << "Hello-World" << false << false << false << false;
        QTest::newRow("NASA") << "NASA" << false << true << false << false;
        // The sign between the letters does not spoil the acronym. The words with one or two
        // letters below are not acronyms, while three letters, as in "III", are enough.
        QTest::newRow("AT&T") << "AT&T" << false << true << false << false;
        QTest::newRow("OK") << "OK" << false << false << false << false;
        QTest::newRow("PM") << "PM" << false << false << false << false;
        QTest::newRow("A") << "A" << false << false << false << false;
        QTest::newRow("MP3") << "MP3" << false << false << false << true;
        // Three capitals would make an acronym, but the digit moves the word to the letter-led
        // shape instead. "4K" starts with its digit and has neither shape.
        QTest::newRow("GPT4") << "GPT4" << false << false << false << true;
        QTest::newRow("iOS17") << "iOS17" << true << false << false << true;
        QTest::newRow("4K") << "4K" << false << false << false << false;
        QTest::newRow("Hmmm") << "Hmmm" << false << false << true << false;
        // Two equal letters in a row are normal spelling; the third one, in the next row, makes
        // the word stretched.
        QTest::newRow("Yess") << "Yess" << false << false << false << false;
        QTest::newRow("Yesss") << "Yesss" << false << false << true << false;
        // The shapes do not exclude each other: three equal capitals are an acronym and a
        // stretched word at once.
        QTest::newRow("III") << "III" << false << true << true << false;
        // Three equal digits in a row are not a stretched word, so the rule is about letters.
        QTest::newRow("1000") << "1000" << false << false << false << false;
        // A capital made of a letter and a combining accent is still a capital.
        QTest::newRow("decomposed capital") << "me\u0301E\u0301ta" << true << false << false << false;
        QTest::newRow("Greek capitals") << "\u0391\u0392\u0393" << false << true << false << false;
    }
    void shapes()
    {
        QFETCH(QString, word);
        QFETCH(bool, internalCapital);
        QFETCH(bool, acronym);
        QFETCH(bool, stretched);
        QFETCH(bool, letterLed);
        QCOMPARE(hasInternalCapital(word), internalCapital);
        QCOMPARE(isAcronymShaped(word), acronym);
        QCOMPARE(isStretched(word), stretched);
        QCOMPARE(isLetterLedAlphanumeric(word), letterLed);
    }

    void looksPrivate_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<bool>("isPrivate");
        QTest::newRow("e-mail in brackets") << "(jan@example.com)" << true;
        QTest::newRow("link") << "https://example.com" << true;
        QTest::newRow("host") << "WWW.Example.com" << true;
        QTest::newRow("path") << "docs/readme" << true;
        QTest::newRow("windows path") << "C:\\Temp" << true;
        QTest::newRow("clock time") << "12:30" << true;
        // Two digits against one letter make this private. "A1" has one of each and "GPT4" one
        // digit against three letters, and both stay allowed.
        QTest::newRow("B12") << "B12" << true;
        QTest::newRow("A1") << "A1" << false;
        QTest::newRow("GPT4") << "GPT4" << false;
        // The length limit lies between this row and the next: 40 characters pass, 41 do not.
        QTest::newRow("41 characters") << QString(41, QLatin1Char('x')) << true;
        QTest::newRow("40 characters") << QString(40, QLatin1Char('x')) << false;
        // This text has 80 code units but 40 characters, so it passes only if accents are counted
        // together with their letters.
        QTest::newRow("40 accented characters") << QStringLiteral("e\u0301").repeated(40) << false;
    }
    void looksPrivate()
    {
        QFETCH(QString, piece);
        QFETCH(bool, isPrivate);
        const auto tokens = CorrectionAlignment::tokenize(piece);
        QCOMPARE(tokens.size(), 1);
        // The slot hides the function of the same name, so the call names its namespace.
        QCOMPARE(CorrectionWordShape::looksPrivate(tokens[0]), isPrivate);
    }

    void skeletonAndSimilarity()
    {
        // The skeleton joins the words in lower case without blanks, so a name written as one word
        // or as two compares as equal.
        QCOMPARE(skeleton(CorrectionAlignment::tokenize("New York")), QStringLiteral("newyork"));
        QCOMPARE(skeleton(CorrectionAlignment::tokenize("Newyork")), QStringLiteral("newyork"));
        // The hyphen inside the word disappears in the skeleton, while the possessive is already
        // removed by tokenize.
        QCOMPARE(skeleton(CorrectionAlignment::tokenize("Mc-Donald's")), QStringLiteral("mcdonald"));
        // Two empty texts count as equal, a case where dividing by the longer length would mean
        // dividing by zero.
        QCOMPARE(similarity("", ""), 1.0);
        // One replaced letter out of eight gives 1 - 1/8 = 0.875. For "jon" and "john" below, one
        // added letter is measured against the longer word: 1 - 1/4 = 0.75.
        QCOMPARE(similarity("kowalski", "kowalsky"), 0.875);
        QCOMPARE(similarity("cat", "dog"), 0.0);
        QCOMPARE(similarity("jon", "john"), 0.75);
        QCOMPARE(similarity("", "abc"), 0.0);
        // One character each, whatever the code units.
        QCOMPARE(similarity("caf\u00e9", "cafe\u0301"), 1.0);
        // A letter with its accent is one character and differs from the bare letter as a whole.
        // Counting code units would find half of it equal and give 0.5.
        QCOMPARE(similarity("e\u0301", "e"), 0.0);
    }

    void wordLists()
    {
        // The sizes are fixed here so that a word added to or lost from a list is noticed; a
        // deliberate change has to update the numbers. "may" must stay out because it is also an
        // ordinary word.
        QCOMPARE(calendarWords().size(), 40);
        QVERIFY(calendarWords().contains("sept"));
        QVERIFY(!calendarWords().contains("may"));
        QCOMPARE(acronymStoplist().size(), 3);
    }

    void lookupForms_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("forms");
        // Four forms: as written, in lower case, in lower case with a first capital, and without
        // the hyphen.
        QTest::newRow("Mc-Donald") << "Mc-Donald" << QStringList { "Mc-Donald", "mc-donald", "Mc-donald", "mcdonald" };
        // The word already is its own lower-case form, so the set shrinks to two. The form in
        // capitals is not among them.
        QTest::newRow("nasa") << "nasa" << QStringList { "nasa", "Nasa" };
        QTest::newRow("KUBERNETES") << "KUBERNETES" << QStringList { "KUBERNETES", "kubernetes", "Kubernetes" };
        // An empty set means that the checker may not be asked about this word at all.
        QTest::newRow("stretched") << "Yesss" << QStringList {};
        QTest::newRow("digits only") << "42" << QStringList { "42" };
        // The input is decomposed but the forms come out composed, which is why the tests compose
        // a question before they look it up among the forms.
        QTest::newRow("composed") << "Caf"
                                     "e\u0301"
                                  << QStringList { "Caf\u00e9", "caf\u00e9" };
    }
    void lookupForms()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, forms);
        // Compared as sets, so the order of the forms in a row has no meaning.
        QCOMPARE(CorrectionWordJudge::lookupForms(word), QSet<QString>(forms.cbegin(), forms.cend()));
    }

    // The scripted checker knows exactly `known`; it records every question outside
    // the word's lookup forms, and every question at all.
    void judge_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<bool>("special");
        QTest::addColumn<bool>("properNounOnly");
        QTest::addColumn<bool>("asksChecker"); // whether isSpecial needs the checker

        // An inner capital makes the word special by shape alone, so the checker is not asked,
        // even though the word is unknown to it.
        QTest::newRow("iPhone") << "iPhone" << QStringList {} << true << false << false;
        QTest::newRow("GPT4") << "GPT4" << QStringList {} << true << false << false;
        QTest::newRow("4K") << "4K" << QStringList {} << false << false << false;
        QTest::newRow("U.S") << "U.S" << QStringList {} << false << false << false;
        QTest::newRow("e.g") << "e.g" << QStringList {} << false << false << false;
        QTest::newRow("OK") << "OK" << QStringList {} << false << false << false;
        // The known "i" plays no part in whether this is special: a single letter is turned down
        // before any question.
        QTest::newRow("I") << "I" << QStringList { "i" } << false << false << false;
        QTest::newRow("NASA unknown") << "NASA" << QStringList {} << true << false << true;
        // An acronym is special only while its letters do not form a known word; knowing "nasa" is
        // enough to make it ordinary, just as "cat" does for "CAT".
        QTest::newRow("NASA known as nasa") << "NASA" << QStringList { "nasa" } << false << false << true;
        QTest::newRow("CAT") << "CAT" << QStringList { "cat" } << false << false << true;
        QTest::newRow("Kubernetes unknown") << "Kubernetes" << QStringList {} << true << true << true;
        // Known with its capital, the word is no longer special but still a proper noun. Known in
        // lower case, in the next row, it is neither.
        QTest::newRow("Kubernetes known") << "Kubernetes" << QStringList { "Kubernetes" } << false << true << true;
        QTest::newRow("kubernetes known") << "Kubernetes" << QStringList { "kubernetes" } << false << false << true;
        QTest::newRow("McDonald") << "McDonald" << QStringList {} << true << false << false;
        // Unlike "McDonald" above, the capital after the apostrophe does not settle the matter by
        // shape; the checker is asked and knows the name.
        QTest::newRow("O'Neil") << "O'Neil" << QStringList { "O'Neil" } << false << false << true;
        QTest::newRow("Paris") << "Paris" << QStringList { "Paris" } << false << true << true;
        QTest::newRow("Apple") << "Apple" << QStringList { "apple" } << false << false << true;
        QTest::newRow("hello") << "hello" << QStringList { "hello" } << false << false << true;
        // A word in lower case also counts as known when the checker accepts it only with a first
        // capital.
        QTest::newRow("hello by its capital") << "hello" << QStringList { "Hello" } << false << false << true;
    }
    void judge()
    {
        QFETCH(QString, word);
        QFETCH(QStringList, known);
        QFETCH(bool, special);
        QFETCH(bool, properNounOnly);
        QFETCH(bool, asksChecker);
        // Fetched before the judge is built, because the callback measures each question against
        // this set.
        const QSet<QString> forms = CorrectionWordJudge::lookupForms(word);
        QStringList stray;
        int questions = 0;
        const CorrectionWordJudge judge { [&](const QString& s) {
            ++questions;
            if (!forms.contains(s.normalized(QString::NormalizationForm_C)))
                stray << s;
            return known.contains(s);
        } };
        QCOMPARE(judge.isSpecial(word), special);
        // This has to follow isSpecial directly: the calls below may ask the checker too and would
        // raise the count.
        QCOMPARE(questions > 0, asksChecker);
        QCOMPARE(judge.isProperNounOnly(word), properNounOnly);
        // The answer does not matter here. The call is made so that the questions isKnown asks are
        // also checked for strays.
        judge.isKnown(word);
        QCOMPARE(stray, QStringList {});
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_CorrectionWordShape)

} // namespace CorrectionWordShapeTests

#include "tst_CorrectionWordShape.moc"
