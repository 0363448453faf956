#include "Integrity/StringInterner.h"

#include "support/TestEntry.h"

#include <QTest>

namespace StringInternerTests {

using namespace quorvik;

class tst_StringInterner : public QObject {
    Q_OBJECT
private slots:
    // Ids count up in the order first seen, whichever way a text comes in: a view, a
    // copy of a string already interned, or equal text in a string of its own.
    void idsFollowFirstSight()
    {
        StringInterner interner;
        const QString the = QStringLiteral("the");
        QCOMPARE(interner.intern(the), 0);
        QCOMPARE(interner.intern(QStringView(u"cat")), 1);
        QCOMPARE(interner.intern(QString(the)), 0); // shares the data
        QCOMPARE(interner.intern(QString::fromUtf16(u"the")), 0); // own data, same text
        QCOMPARE(interner.intern(QStringView(u"the")), 0);
        QCOMPARE(interner.intern(QStringLiteral("cat")), 1); // static data
        QCOMPARE(interner.size(), 2);
        QCOMPARE(interner.string(1), QStringLiteral("cat"));
        QCOMPARE(interner.find(QStringView(u"dog")), -1);
    }

    // A string looked up before it was added must be found once it is.
    void missBeforeInternIsForgotten()
    {
        StringInterner interner;
        const QString word = QStringLiteral("kubernetes").toLower(); // heap data
        QCOMPARE(interner.find(word), -1);
        QCOMPARE(interner.find(word), -1);
        interner.intern(QStringView(u"other"));
        QCOMPARE(interner.find(word), -1);
        const int id = interner.intern(QStringView(word));
        QCOMPARE(interner.find(word), id);
        QVERIFY(interner.contains(word));
    }

    // Thousands of distinct words: the table grows and the caches keep meeting words
    // that share a slot; every id stays the one first given.
    void manyWordsKeepTheirIds()
    {
        StringInterner interner(4);
        QStringList words;
        for (int k = 0; k < 5000; ++k)
            words << QStringLiteral("w%1").arg(k);
        for (int k = 0; k < words.size(); ++k)
            QCOMPARE(interner.intern(words[k]), k);
        for (int round = 0; round < 2; ++round)
            for (int k = words.size() - 1; k >= 0; --k) {
                QCOMPARE(interner.intern(QStringView(words[k])), k);
                QCOMPARE(interner.find(QString(words[k])), k);
                QCOMPARE(interner.find(QStringLiteral("w%1").arg(k)), k);
            }
        QCOMPARE(interner.size(), 5000);
        QCOMPARE(interner.find(QStringLiteral("w5000")), -1);
    }

    // Text that differs only past the units the view cache hashes, or only in length.
    void nearTextsStayApart()
    {
        StringInterner interner;
        const QStringList texts
            = { QStringLiteral("abcdXXefgh"), QStringLiteral("abcdYYefgh"), QStringLiteral("abcdefgh"),
                  QStringLiteral("abcdZefgh"), QString(), QStringLiteral("a"), QString::fromUtf8("\xF0\x9F\x98\x80") };
        for (int k = 0; k < texts.size(); ++k)
            QCOMPARE(interner.intern(QStringView(texts[k])), k);
        for (int k = 0; k < texts.size(); ++k) {
            QCOMPARE(interner.intern(texts[k]), k);
            QCOMPARE(interner.string(k), texts[k]);
        }
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_StringInterner)

} // namespace StringInternerTests

#include "tst_StringInterner.moc"
