/*
 * Checks the rules behind the account page's name editor: when the typed names count as changed,
 * when Save is off, which help or error text goes with that, and what a name field shows after the
 * stored user changes. The functions under test take plain strings and flags, so no service or
 * window is set up. The two table functions fill the rows for the tests that share their names,
 * which Qt Test runs once per row, looking values up by column name.
 */
#include "Views/Screens/Settings/AccountProfileRules.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AccountProfileRulesTests {

using namespace quorvik;
namespace R = quorvik::AccountProfileRules;

class tst_AccountProfileRules : public QObject {
    Q_OBJECT
private slots:
    // Rows stream their values in column order: the typed names, the stored names, whether a save
    // is running, then the four expected answers. Qt Test checks the types against the columns at
    // run time, so a new column needs a value in every row.
    void editor_data()
    {
        QTest::addColumn<QString>("typedFirst");
        QTest::addColumn<QString>("typedLast");
        QTest::addColumn<QString>("storedFirst");
        QTest::addColumn<QString>("storedLast");
        QTest::addColumn<bool>("saving");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("line"); // "" for none
        QTest::newRow("clean") << "Ada"
                               << "L"
                               << "Ada"
                               << "L" << false << false << true << "No changes to save"
                               << "";
        // Names are compared trimmed: "  Ada \n" becomes "Ada" and "L " becomes "L", both equal to
        // the stored pair, so nothing is dirty.
        QTest::newRow("only spaces added") << "  Ada \n"
                                           << "L "
                                           << "Ada"
                                           << "L" << false << false << true << "No changes to save"
                                           << "";
        // The comparison is case-sensitive, so "ada" against a stored "Ada" is a change that can
        // be saved.
        QTest::newRow("a case change") << "ada"
                                       << "L"
                                       << "Ada"
                                       << "L" << false << true << false << "Save your name"
                                       << "";
        QTest::newRow("nothing stored, a name typed") << "Ada"
                                                      << ""
                                                      << ""
                                                      << "" << false << true << false << "Save your name"
                                                      << "";
        // Not dirty, yet the help names the missing first name instead of "No changes to save".
        // The error line stays empty here; it is filled in the next row, where a stored name was
        // emptied.
        QTest::newRow("nothing stored, nothing typed") << ""
                                                       << ""
                                                       << ""
                                                       << "" << false << false << true << "First name is required"
                                                       << "";
        // Three spaces trim to nothing, so Save is off although the names differ from the stored
        // ones: being dirty isn't enough to enable it.
        QTest::newRow("first name emptied") << "   "
                                            << "L"
                                            << "Ada"
                                            << "L" << false << true << true << "First name is required"
                                            << "First name is required.";
        QTest::newRow("last name may be empty") << "Ada"
                                                << ""
                                                << "Ada"
                                                << "L" << false << true << false << "Save your name"
                                                << "";
        // A running save comes first: the names are valid and changed, but Save is off and the
        // help speaks of the save. Dirty stays true, as profileDirty isn't told about saving.
        QTest::newRow("saving") << "Bea"
                                << "L"
                                << "Ada"
                                << "L" << true << true << true << "Saving your name"
                                << "";
    }
    void editor()
    {
        QFETCH(QString, typedFirst);
        QFETCH(QString, typedLast);
        QFETCH(QString, storedFirst);
        QFETCH(QString, storedLast);
        QFETCH(bool, saving);
        const R::Names names { typedFirst, typedLast, storedFirst, storedLast };
        QTEST(R::profileDirty(names), "dirty");
        QTEST(R::saveDisabled(names, saving), "disabled");
        QTEST(R::saveHelp(names, saving), "help");
        // No server error is passed, so this sees just the rule's own line; an absent line becomes
        // "" to match the column.
        QTEST(R::errorLine(names, std::nullopt).value_or(QString()), "line");
    }

    // An emptied first name over a stored "Ada" would by itself give "First name is required.";
    // the server's error takes its place, passed through unaltered with its markup.
    void aFailedSaveShowsItsErrorOverTheRequiredLine()
    {
        const R::Names emptied { QString(), QStringLiteral("L"), QStringLiteral("Ada"), QStringLiteral("L") };
        QCOMPARE(R::errorLine(emptied, QStringLiteral("Server error 500: <b>x</b>")),
            std::optional<QString>(QStringLiteral("Server error 500: <b>x</b>")));
    }

    void reseeding_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("oldStored");
        QTest::addColumn<QString>("newStored");
        QTest::addColumn<bool>("userChanged");
        QTest::addColumn<QString>("result");
        // The stored name stays "Ada" and the text differs from it, so the text is an edit in
        // progress and is kept.
        QTest::newRow("avatar change keeps a name being typed") << "Adalin"
                                                                << "Ada"
                                                                << "Ada" << false << "Adalin";
        // The field still equals the old stored name, so it holds no edit and takes the new one.
        QTest::newRow("untouched field follows a refresh") << "Ada"
                                                           << "Ada"
                                                           << "Adele" << false << "Adele";
        // The text differs from the old "Bea" but, once trimmed, equals the new "Ada". It
        // therefore isn't kept as an edit, and the stored spelling replaces it.
        QTest::newRow("a save shows the trimmed name") << "  Ada "
                                                       << "Bea"
                                                       << "Ada" << false << "Ada";
        // With userChanged set, the edit no longer counts: "Adalin" would be kept for the same
        // account, but here it gives way to the new account's name.
        QTest::newRow("another account replaces the text") << "Adalin"
                                                           << "Ada"
                                                           << "Cy" << true << "Cy";
        QTest::newRow("signed out empties it") << "Adalin"
                                               << "Ada"
                                               << "" << true << "";
    }
    void reseeding()
    {
        QFETCH(QString, field);
        QFETCH(QString, oldStored);
        QFETCH(QString, newStored);
        QFETCH(bool, userChanged);
        QTEST(R::reseeded(field, oldStored, newStored, userChanged), "result");
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_AccountProfileRules)

} // namespace AccountProfileRulesTests

#include "tst_AccountProfileRules.moc"
