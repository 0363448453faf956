#include "Views/Components/MainHeaderText.h"
#include "Views/Theme/AppFonts.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace MainHeaderTextTests {

using namespace quorvik;

class tst_MainHeaderText : public QObject {
    Q_OBJECT
private slots:
    void identifier_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("two words") << "Ask History"
                                   << "screen.askhistory.title";
        QTest::newRow("punctuation only") << " -- !? "
                                          << "screen..title";
        QTest::newRow("empty") << ""
                               << "screen..title";
        QTest::newRow("digits kept") << "Top 10 Apps"
                                     << "screen.top10apps.title";
        QTest::newRow("non-ASCII letters kept") << "Wörterbuch Übersicht"
                                                << "screen.wörterbuchübersicht.title";
        QTest::newRow("decomposed accent stays") << "Cafe\u0301 Menu"
                                                 << "screen.cafe\u0301menu.title";
        QTest::newRow("other scripts") << "Настройки 設定"
                                       << "screen.настройки設定.title";
        QTest::newRow("markup is not letters") << "<b>x</b>@y"
                                               << "screen.bxby.title";
    }
    void identifier()
    {
        QFETCH(QString, title);
        QFETCH(QString, identifier);
        QCOMPARE(MainHeaderText::titleAccessibilityIdentifier(title), identifier);
    }

    void crumbIsUpperCased()
    {
        QCOMPARE(MainHeaderText::crumb(QStringLiteral("workspace · straße")), QStringLiteral("WORKSPACE · STRASSE"));
    }

    void wordmark()
    {
        QCOMPARE(MainHeaderText::wordmarkSpacing(20), 5.6);
        QCOMPARE(AppFonts::displayTracking(20), -0.4);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_MainHeaderText)

} // namespace MainHeaderTextTests

#include "tst_MainHeaderText.moc"
