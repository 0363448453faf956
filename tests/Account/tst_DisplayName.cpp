/*
 * Checks how a user's name and e-mail address turn into avatar-style initials, a short name and a
 * greeting. Table rows pass through a small builder that makes an AuthUser, and the result is
 * compared as exact text. Names come first, and the part of the address before the "@" serves when
 * they are absent or blank. When nothing usable is left, initials fall back to "?" and the name
 * and greeting to "there". The functions are static and the slots share no state, so they can run
 * in any order.
 */
#include "Account/DisplayName.h"

#include "support/TestEntry.h"

#include <QTest>

namespace DisplayNameTests {

using namespace quorvik;
using OptString = std::optional<QString>;

namespace {
// Names default to absent, not to empty strings, so a test can tell a missing name from a blank
// one.
AuthUser user(const QString& email, OptString first = {}, OptString last = {})
{
    AuthUser u;
    u.id = QStringLiteral("id");
    u.email = email;
    u.firstName = first;
    u.lastName = last;
    return u;
}
} // namespace

class tst_DisplayName : public QObject {
    Q_OBJECT
private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("expected");
        // An empty first or last column means the name is absent.
        QTest::newRow("two lowercase names") << "x@y.z"
                                             << "ada"
                                             << "lovelace"
                                             << "AL";
        QTest::newRow("first name only") << "x@y.z"
                                         << "ada"
                                         << ""
                                         << "A";
        // Names holding only whitespace count as missing, so both letters come from the two parts
        // of the address.
        QTest::newRow("names of spaces fall back to e-mail") << "grace.hopper@y.z"
                                                             << "   "
                                                             << "\t"
                                                             << "GH";
        // Upper-casing the sharp s yields two letters, so one name can give "SS". Code that shows
        // or stores initials cannot assume one character per name.
        QTest::newRow("sharp s becomes two letters") << "x@y.z" << QString::fromUtf8("\u00dfen") << ""
                                                     << "SS";
        // The first letter is an "e" followed by a combining accent, two code units in all. Taking
        // only the first unit would lose the accent.
        QTest::newRow("accented letter is one character")
            << "x@y.z" << QString::fromUtf8("e\u0301mile") << "zola" << QString::fromUtf8("E\u0301Z");
        QTest::newRow("separator local part") << "mary_jane-watson@y.z"
                                              << ""
                                              << ""
                                              << "MJ";
        // Without a separator, a capital inside the word starts the second part, giving "JD". The
        // all-lowercase spelling in the next row has no such boundary and gives just "J".
        QTest::newRow("camel case local part") << "johnDoe@y.z"
                                               << ""
                                               << ""
                                               << "JD";
        QTest::newRow("plain lowercase local part") << "johndoe@y.z"
                                                    << ""
                                                    << ""
                                                    << "J";
        QTest::newRow("leading @ is skipped") << "@bob@y.z"
                                              << ""
                                              << ""
                                              << "B";
        QTest::newRow("only @") << "@"
                                << ""
                                << ""
                                << "?";
        QTest::newRow("empty e-mail") << ""
                                      << ""
                                      << ""
                                      << "?";
    }
    void initials()
    {
        QFETCH(QString, email);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, expected);
        // Turns an empty column into an absent name. The blank-name row is not empty, so it
        // reaches the code as a real value.
        const auto opt = [](const QString& s) { return s.isEmpty() ? OptString() : OptString(s); };
        QCOMPARE(DisplayName::initials(user(email, opt(first), opt(last))), expected);
    }

    void initialsWithoutUser()
    {
        QCOMPARE(DisplayName::initials(std::nullopt), QStringLiteral("?"));
        QCOMPARE(DisplayName::initialsFromEmail(std::nullopt), QStringLiteral("?"));
    }

    void fromEmail_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        QTest::newRow("separators") << "mary.jane@y.z"
                                    << "Mary";
        QTest::newRow("trailing digits dropped") << "alice1987@y.z"
                                                 << "Alice";
        // These are Arabic-Indic digits, so a test for 0 to 9 alone would leave them in the name.
        QTest::newRow("trailing digits of another script dropped") << QString::fromUtf8("alice١٩٨٧@y.z") << "Alice";
        QTest::newRow("digits only kept") << "12345@y.z"
                                          << "12345";
        // Fourteen letters are cut to 10, while the 12 letters of the next row stay whole: the
        // length that triggers the cut is greater than the length it leaves.
        QTest::newRow("long word cut to 10") << "abcdefghijklmn@y.z"
                                             << "Abcdefghij";
        QTest::newRow("exactly 12 stays whole") << "abcdefghijkl@y.z"
                                                << "Abcdefghijkl";
        QTest::newRow("camel case") << "johnDoe@y.z"
                                    << "John";
        // A separator takes precedence over capitals: the address splits at the dot and "mcDonald"
        // stays in one piece, whereas "johnDoe" above, with no separator, is split at the "D".
        QTest::newRow("only first letter changes") << "mcDonald.x@y.z"
                                                   << "McDonald";
        QTest::newRow("nothing usable") << "@"
                                        << "there";
        QTest::newRow("empty") << ""
                               << "there";
    }
    void fromEmail()
    {
        QFETCH(QString, email);
        QFETCH(QString, expected);
        QCOMPARE(DisplayName::fromEmail(email), expected);
    }

    void greeting()
    {
        QCOMPARE(DisplayName::greeting(std::nullopt), QStringLiteral("there"));
        QCOMPARE(DisplayName::greeting(user(QStringLiteral("@"))), QStringLiteral("there"));
        // The name is trimmed and only its first letter raised, so the inner capital survives. A
        // name of one space, in the next check, falls back to the address.
        QCOMPARE(DisplayName::greeting(user(QStringLiteral("x@y.z"), QStringLiteral("  deAndre \t"))),
            QStringLiteral("DeAndre"));
        QCOMPARE(
            DisplayName::greeting(user(QStringLiteral("sam.smith@y.z"), QStringLiteral(" "))), QStringLiteral("Sam"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_DisplayName)

} // namespace DisplayNameTests

#include "tst_DisplayName.moc"
