#include "Linux/Desktop/DesktopWorkspace.h"
#include "support/StandInProgram.h"
#include "support/TestEntry.h"

#include <QTest>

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

    void settingsPanesOpenTheFirstInstalledProgram_data()
    {
        QTest::addColumn<Pane>("pane");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("started");
        QTest::newRow("gnome sound") << Pane::microphone << QStringList { "gnome-control-center", "pavucontrol" }
                                     << "gnome-control-center sound";
        QTest::newRow("pavucontrol") << Pane::microphone << QStringList { "pavucontrol" } << "pavucontrol --tab=4";
        QTest::newRow("kde access") << Pane::accessibility << QStringList { "systemsettings" }
                                    << "systemsettings kcm_access";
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
