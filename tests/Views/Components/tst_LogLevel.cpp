#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Components/LevelPillModel.h"
#include "Views/Components/LogLevel.h"

#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QtTest>

namespace LogLevelTests {

using namespace quorvik;
using Mode = ThemeService::Mode;

class tst_LogLevel : public QObject {
    Q_OBJECT
private slots:
    void rawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("level"); // -1: no level
        QTest::newRow("info") << "info" << int(LogLevel::info);
        QTest::newRow("ok") << "ok" << int(LogLevel::ok);
        QTest::newRow("warn") << "warn" << int(LogLevel::warn);
        QTest::newRow("err") << "err" << int(LogLevel::err);
        QTest::newRow("capitals") << "WARN" << -1;
        QTest::newRow("mixed case") << "Info" << -1;
        QTest::newRow("another word") << "error" << -1;
        QTest::newRow("padded") << " ok" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void rawValues()
    {
        QFETCH(QString, raw);
        QFETCH(int, level);
        const auto parsed = LogLevels::fromRawValue(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, level);
        if (parsed) {
            QCOMPARE(LogLevels::rawValue(*parsed), raw);
            QCOMPARE(LogLevels::label(*parsed), raw);
        }
    }

    void allCasesInOrder()
    {
        QStringList raws;
        for (const LogLevel level : LogLevels::allCases)
            raws << LogLevels::rawValue(level);
        QCOMPARE(raws, (QStringList { "info", "ok", "warn", "err" }));
    }

    // The pill's colours in both modes, and a flip recolours a pill already built.
    void pillColoursFollowTheTheme_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("darkFg");
        QTest::addColumn<QString>("darkBg");
        QTest::addColumn<QString>("lightFg");
        QTest::addColumn<QString>("lightBg");
        QTest::newRow("info") << "info"
                              << "#ff918fa3"
                              << "#ff26262f"
                              << "#ff6c6a82"
                              << "#fff1eff8";
        QTest::newRow("ok") << "ok"
                            << "#ff3fcf88"
                            << "#2e3fcf88"
                            << "#ff15754a"
                            << "#261a8f5a";
        QTest::newRow("warn") << "warn"
                              << "#ffe3ac48"
                              << "#24e3ac48"
                              << "#ff8f5e0c"
                              << "#1fb3760f";
        QTest::newRow("err") << "err"
                             << "#fff2716e"
                             << "#26f2716e"
                             << "#ffc22b2b"
                             << "#1fd43d3d";
        QTest::newRow("unknown word shows as info") << "debug"
                                                    << "#ff918fa3"
                                                    << "#ff26262f"
                                                    << "#ff6c6a82"
                                                    << "#fff1eff8";
    }
    void pillColoursFollowTheTheme()
    {
        QFETCH(QString, level);
        QFETCH(QString, darkFg);
        QFETCH(QString, darkBg);
        QFETCH(QString, lightFg);
        QFETCH(QString, lightBg);
        auto defaults = UserDefaults::makeTemporary();
        ThemeService theme(*defaults, [](Mode) {});
        theme.setMode(Mode::dark);
        Tokens tokens(&theme);
        LevelPillModel pill;
        pill.setLevel(level);
        pill.setTokens(&tokens);
        QCOMPARE(pill.foreground().name(QColor::HexArgb), darkFg);
        QCOMPARE(pill.background().name(QColor::HexArgb), darkBg);
        QSignalSpy changed(&pill, &LevelPillModel::changed);
        theme.setMode(Mode::light);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(pill.foreground().name(QColor::HexArgb), lightFg);
        QCOMPARE(pill.background().name(QColor::HexArgb), lightBg);
        QCOMPARE(pill.label(), level);
        QCOMPARE(pill.isValid(), LogLevels::fromRawValue(level).has_value());
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LogLevel)

} // namespace LogLevelTests

#include "tst_LogLevel.moc"
