/*
 * Checks who may see the logs: an address is normalised, hashed with SHA-256 and looked up in a
 * set of allowed digests. The tests cover the lookup, the digest itself and the parsing of a
 * configured list of digests, all of which must agree on lowercase hex for a match to happen.
 */
#include "Shell/LogsAccess.h"

#include "support/TestEntry.h"

#include <QTest>

namespace LogsAccessTests {

using namespace quorvik;

class tst_LogsAccess : public QObject {
    Q_OBJECT
private slots:
    void isAllowed_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("exact") << "dev@example.com" << true;
        QTest::newRow("case differs") << "Dev@Example.COM" << true;
        QTest::newRow("surrounding white space and newlines") << " \t dev@example.com\n" << true;
        // White space is trimmed at the ends alone; a space inside the address changes the digest
        // and so refuses it.
        QTest::newRow("inner space") << "dev @example.com" << false;
        QTest::newRow("extra character") << "dev1@example.com" << false;
        QTest::newRow("other account") << "someone@example.com" << false;
    }
    void isAllowed()
    {
        QFETCH(QString, email);
        QFETCH(bool, allowed);
        const QSet<QString> hashes { LogsAccess::digest(QStringLiteral("dev@example.com")) };
        QCOMPARE(LogsAccess::isAllowed(email, hashes), allowed);
    }

    // The set holds the digest of the empty string, so this fails if a missing address is treated
    // as an empty one.
    void noAddressIsNeverAllowed() { QVERIFY(!LogsAccess::isAllowed(std::nullopt, { LogsAccess::digest(QString()) })); }

    // Trimming and lowercasing turn " ABC\n" into "abc" before hashing, which gives the well-known
    // test value.
    void digestOfNormalisedAddress()
    {
        // SHA-256 of "abc", written in lowercase hex
        QCOMPARE(LogsAccess::digest(QStringLiteral(" ABC\n")),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void parseHashesDropsMalformedOnes()
    {
        const QString good = LogsAccess::digest(QStringLiteral("a@b.c"));
        // Three entries split by a semicolon and a comma: the good digest stays, its upper-case
        // copy and the too short "abc" are dropped, leaving a set of one.
        const QSet<QString> parsed
            = LogsAccess::parseHashes(good + QStringLiteral(" ; ") + good.toUpper() + QStringLiteral(",abc"));
        QCOMPARE(parsed, QSet<QString> { good }); // an upper-case digest would never match, so it is not kept
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LogsAccess)

} // namespace LogsAccessTests

#include "tst_LogsAccess.moc"
