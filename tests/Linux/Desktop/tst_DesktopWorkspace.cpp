#include "Linux/Desktop/DesktopWorkspace.h"
#include "Views/Screens/History/HistoryDetailModel.h"
#include "support/StandInProgram.h"
#include "support/TestEntry.h"

#include <QTest>
#include <QUrlQuery>

namespace DesktopWorkspaceTests {

using namespace quorvik;
using quorvik::test::StandInPrograms;
using Pane = Workspace::SettingsPane;

class tst_DesktopWorkspace : public QObject {
    Q_OBJECT
private slots:
    void urlsGoToXdgOpen()
    {
        StandInPrograms programs;
        programs.add(QStringLiteral("xdg-open"));
        DesktopWorkspace workspace;
        // The query is already percent-encoded, and the opener must receive %20 as it stands, not
        // a decoded space.
        const QUrl url(QStringLiteral("https://quorvik.example/page?q=a%20b"));
        QVERIFY(workspace.openURL(url));
        QTRY_COMPARE(
            programs.record(), QStringList { QStringLiteral("xdg-open https://quorvik.example/page?q=a%20b") });
    }

    // xdg-open says whether a handler took the URL by its exit status; one that is
    // still running has handed it to a browser that it runs in the foreground.
    void openerThatFailsSaysSo_data()
    {
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("opened");
        QTest::newRow("no handler") << "exit 3" << false;
        QTest::newRow("handler failed") << "exit 4" << false;
        QTest::newRow("opened") << "exit 0" << true;
        QTest::newRow("browser in the foreground") << "exec /bin/sleep 5" << true;
    }
    void openerThatFailsSaysSo()
    {
        QFETCH(QString, then);
        QFETCH(bool, opened);
        StandInPrograms programs;
        programs.add(QStringLiteral("xdg-open"), then);
        DesktopWorkspace workspace;
        QCOMPARE(workspace.openURL(QUrl(QStringLiteral("https://quorvik.example/sign-in"))), opened);
        QCOMPARE(programs.record(), QStringList { QStringLiteral("xdg-open https://quorvik.example/sign-in") });
    }

    // History's Report: the mail link reaches the handler as one argument holding a
    // subject and a body only, the body decoding to the report's text.
    void theReportMailArrivesWhole()
    {
        StandInPrograms programs;
        programs.add(QStringLiteral("xdg-open"));
        DesktopWorkspace workspace;
        ClipboardEntry entry;
        entry.id = QUuid::createUuid();
        // Characters that mean something in a mail link when left unencoded: & starts another
        // field, here a cc, # starts a fragment, % starts an escape, and + is read as a space by
        // some programs. The line break has to survive as well.
        entry.text = QStringLiteral("a&cc=x@evil.test #1+2%\nline2");
        QVERIFY(workspace.openURL(HistoryDetailModel::reportURL(QStringLiteral("help@example.test"), entry)));
        QTRY_COMPARE(programs.record().size(), 1);
        const QString line = programs.record().first();
        QVERIFY(line.startsWith(QStringLiteral("xdg-open mailto:help@example.test?subject=")));
        // StrictMode rejects badly encoded input, where the default mode would quietly repair it
        // and hide the mistake.
        const QUrl received(line.mid(QStringLiteral("xdg-open ").size()), QUrl::StrictMode);
        QVERIFY(received.isValid());
        QVERIFY(!received.hasFragment());
        const QUrlQuery query(received);
        // Two items show that the ampersand stayed inside the body. Unencoded, it would have made
        // cc a third one.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
        QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("Quorvik transcription report"));
        QCOMPARE(
            query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), HistoryDetailModel::reportBody(entry));
    }

    void settingsPanesOpenTheFirstInstalledProgram_data()
    {
        QTest::addColumn<Pane>("pane");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("started");
        // Both programs are there, and gnome-control-center has to win. The next row takes it
        // away, and pavucontrol gets its turn.
        QTest::newRow("gnome sound") << Pane::microphone << QStringList { "gnome-control-center", "pavucontrol" }
                                     << "gnome-control-center sound";
        QTest::newRow("pavucontrol") << Pane::microphone << QStringList { "pavucontrol" } << "pavucontrol --tab=4";
        QTest::newRow("kde access") << Pane::accessibility << QStringList { "systemsettings" }
                                    << "systemsettings kcm_access";
        // The same program as for the microphone, but with another panel as its argument.
        QTest::newRow("gnome access") << Pane::accessibility << QStringList { "gnome-control-center" }
                                      << "gnome-control-center universal-access";
    }
    void settingsPanesOpenTheFirstInstalledProgram()
    {
        QFETCH(Pane, pane);
        QFETCH(QStringList, installed);
        QFETCH(QString, started);
        StandInPrograms programs;
        for (const QString& name : installed)
            programs.add(name);
        DesktopWorkspace workspace;
        QVERIFY(workspace.openSettingsPane(pane));
        // Comparing the whole list also catches a second program started beside the expected one.
        QTRY_COMPARE(programs.record(), QStringList { started });
    }

    void noSettingsProgramSaysSo()
    {
        StandInPrograms programs; // PATH holds nothing but an empty folder
        DesktopWorkspace workspace;
        QVERIFY(!workspace.openSettingsPane(Pane::microphone));
        QVERIFY(!workspace.openSettingsPane(Pane::accessibility));
    }
};

QUORVIK_TEST_MAIN(tst_DesktopWorkspace)

} // namespace DesktopWorkspaceTests

#include "tst_DesktopWorkspace.moc"
