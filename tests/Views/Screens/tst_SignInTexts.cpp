/*
 * Pins the exact English wording of the sign-in texts against the strings a user would read. Each
 * data function fills a table, and Qt Test runs the slot of the same name once per row, so a
 * message and the status or locale behind it sit side by side. The footer checks go through the
 * process-wide default locale or an explicit backend argument, and the locale test puts back the
 * default it replaced.
 */
#include "Views/Screens/SignInTexts.h"

#include "support/TestEntry.h"

#include <QTest>

namespace SignInTextsTests {

using namespace quorvik;

class tst_SignInTexts : public QObject {
    Q_OBJECT
private slots:
    void keychainIssue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString denied = QStringLiteral(
            "Quorvik couldn't open your saved login because keyring access was denied. Click Try Again and unlock "
            "the keyring when asked, or sign in again.");
        // This status keeps its number in the message, while the two rows below share one text
        // about denied access that shows no number.
        QTest::newRow("-25308, interaction not allowed")
            << -25308
            << "Quorvik couldn't open your saved login in the system keyring (error -25308). Click Try Again, or sign "
               "in again.";
        QTest::newRow("-25293, authentication failed") << -25293 << denied;
        QTest::newRow("-128, cancelled") << -128 << denied;
    }
    void keychainIssue()
    {
        QFETCH(int, status);
        // The raw status is first classified by fromStatus, so a row covers both the mapping and
        // the wording; QTEST compares the result with the row's "message" column.
        QTEST(SignInTexts::keychainIssueMessage(SavedSessionIssue::fromStatus(status)), "message");
    }

    void storageNoteNamesTheKeyring()
    {
        QCOMPARE(SignInTexts::sessionStorageNote(),
            QStringLiteral(
                "Quorvik receives a one-time protected code and stores your session in the system keyring."));
    }

    void gateFooterFollowsTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("line");
        QTest::newRow("en_US") << "en_US"
                               << "Free plan: 2,000 words a month — no card required.";
        QTest::newRow("de_DE") << "de_DE"
                               << "Free plan: 2.000 words a month — no card required.";
    }
    void gateFooterFollowsTheLocale()
    {
        QFETCH(QString, locale);
        // A default-constructed QLocale takes the current default, so it has to be made before
        // setDefault replaces that value.
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        // No locale is passed in: the line picks up the default just set. The digit grouping is
        // what changes, 2,000 against 2.000, and the words stay English.
        QTEST(SignInTexts::freePlanLine(), "line");
        QLocale::setDefault(previous);
        QCOMPARE(SignInTexts::retentionLine(),
            QStringLiteral("Recordings are kept for up to 30 days, then deleted automatically."));
    }

    // Against the local backend the footer says what it does: no plan, no server copy.
    void theLocalBackendsFooter()
    {
        QCOMPARE(SignInTexts::freePlanLine(BackendDeployment::local),
            QStringLiteral("Local backend: transcription by PocketSphinx on this computer, no word limit."));
        QCOMPARE(SignInTexts::retentionLine(BackendDeployment::local),
            QStringLiteral("Recordings stay on this computer; no copy is kept on a server."));
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_SignInTexts)

} // namespace SignInTextsTests

#include "tst_SignInTexts.moc"
