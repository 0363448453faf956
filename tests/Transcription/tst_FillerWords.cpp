// The filler-word settings over a temporary settings file, and the local removal.
#include "Config/UserDefaults.h"
#include "Transcription/FillerWordRemover.h"
#include "Transcription/FillerWordsSettings.h"

#include "support/TestEntry.h"

#include <QTest>

namespace FillerWordsTests {

using namespace quorvik;

// Checks two halves of filler-word handling: how the list and its switch are stored, and how words
// are cut from a text on this computer. The settings test walks one temporary store through
// saving, clearing, resetting and damaged bytes, so each step starts from what the one before left
// behind. The removal test passes rows of text and words to a plain function and needs no store;
// one row borrows the default list from the settings.
class tst_FillerWords : public QObject {
    Q_OBJECT
private slots:
    void settings()
    {
        auto defaults = UserDefaults::makeTemporary();
        QVERIFY(!FillerWordsSettings::isEnabled(*defaults));
        QCOMPARE(FillerWordsSettings::words(*defaults).size(), 19);
        QCOMPARE(FillerWordsSettings::words(*defaults).last(), QStringLiteral("you know"));

        // Entries are trimmed and lowered, empties and duplicates dropped, and the rest sorted:
        // both spellings of um become one, and like moves in front of it.
        FillerWordsSettings::saveWords({ " Um ", "UM", "", "like" }, *defaults);
        QCOMPARE(defaults->dataValue("fillerWords.list").value(), QByteArray(R"(["like","um"])"));
        QCOMPARE(FillerWordsSettings::words(*defaults), (QStringList { "like", "um" }));

        // A list with nothing but blanks removes the key instead of storing an empty array, so the
        // defaults apply again.
        FillerWordsSettings::saveWords({ "  ", "\n" }, *defaults);
        QVERIFY(!defaults->contains("fillerWords.list"));
        QCOMPARE(FillerWordsSettings::words(*defaults), FillerWordsSettings::defaultWords());

        FillerWordsSettings::saveWords({ "hmm" }, *defaults);
        FillerWordsSettings::resetWords(*defaults);
        QVERIFY(!defaults->contains("fillerWords.list"));

        // Bad bytes read as the default list and stay stored.
        for (const QByteArray& bad : { QByteArray("[1,2]"), QByteArray("nope"), QByteArray("[]"), QByteArray("{}") }) {
            // The four cases are an array of non-strings, text that is not JSON, an empty array
            // and an object instead of an array.
            defaults->setValue("fillerWords.list", bad);
            QCOMPARE(FillerWordsSettings::words(*defaults), FillerWordsSettings::defaultWords());
            QCOMPARE(defaults->dataValue("fillerWords.list").value(), bad);
        }

        // Sorted by code point, not by locale: capitals never survive, but accents sort after z.
        FillerWordsSettings::saveWords({ "zed", "\u00e9h", "ah" }, *defaults);
        // The accented letter is U+00E9 and z is U+007A, so the accented word comes last.
        QCOMPARE(FillerWordsSettings::words(*defaults), (QStringList { "ah", "zed", "\u00e9h" }));
        // A decomposed spelling is the same word as the composed one; the first entered stays.
        FillerWordsSettings::saveWords({ "e\u0301h", "\u00c9H", "zed" }, *defaults);
        // Stored decomposed, the word begins with a plain e, which would sort before z. It still
        // comes second, so the order goes by the composed form while the entered spelling is what
        // is kept.
        QCOMPARE(FillerWordsSettings::words(*defaults), (QStringList { "zed", "e\u0301h" }));

        defaults->setValue("fillerWords.enabled", true);
        QVERIFY(FillerWordsSettings::isEnabled(*defaults));
    }

    void removal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("expected");
        const QStringList umUhLike { "um", "uh", "like" };
        // Each filler goes together with a comma, so no doubled or leading comma is left behind.
        QTest::newRow("worked example") << "Um, so, like, I think, uh, we should go." << umUhLike
                                        << "so, I think, we should go.";
        // At the start of the text the full stop after the filler goes with it.
        QTest::newRow("hmm") << "Hmm. Okay um let's go" << QStringList { "um", "hmm" } << "Okay let's go";
        // A filler of two words is matched as a unit. The comma after like stays, now attached to
        // the word before it.
        QTest::newRow("default list") << "You know, it's like, really good." << FillerWordsSettings::defaultWords()
                                      << "it's, really good.";
        QTest::newRow("no words: untouched") << "  Hello ,  world " << QStringList {} << "  Hello ,  world ";
        // A list with nothing usable counts as no list: the text comes back with its odd spacing
        // intact.
        QTest::newRow("blank words: untouched")
            << "  Hello ,  world " << QStringList { " ", "" } << "  Hello ,  world ";
        // Contrast with the two rows above: with a real word in the list, spacing is tidied even
        // when nothing matches.
        QTest::newRow("no match still tidies") << "Hello ,  world " << QStringList { "zzz" } << "Hello, world";
        QTest::newRow("whole words, any case") << "Um UM umbrella Dum" << QStringList { "um" } << "umbrella Dum";
        QTest::newRow("leading word") << "Like I said" << QStringList { "like" } << "I said";
        // The dots are literal; read as a pattern, they would also match axkxa.
        QTest::newRow("metacharacters") << "a.k.a axkxa" << QStringList { "a.k.a" } << "axkxa";
        // The accented letter after ah counts as part of the word, so the second ah is not a whole
        // word and stays.
        QTest::newRow("inside a non-ASCII word")
            << "ah, ah\u00ed est\u00e1" << QStringList { "ah" } << "ah\u00ed est\u00e1";
        QTest::newRow("non-ASCII word, any case") << "\u00c4hm, ja" << QStringList { "\u00e4hm" } << "ja";
        // Tidying leaves the line break alone, and the space before it remains as well.
        QTest::newRow("line breaks kept") << "one um\ntwo" << QStringList { "um" } << "one \ntwo";
    }
    void removal()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QString, expected);
        QCOMPARE(FillerWordRemover::remove(text, words), expected);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_FillerWords)

} // namespace FillerWordsTests

#include "tst_FillerWords.moc"
