/*
 * Checks how the theme mode is read from the settings, corrected there, and applied. Construction
 * settles the mode and rewrites a missing or unknown value without applying anything; apply() and
 * setMode() then pass the mode on and log it. One test receives the mode through a callback, the
 * other lets the service change the application's real palette.
 */
#include "Shell/ThemeService.h"
#include "support/LogCapture.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace ThemeServiceTests {

using namespace quorvik;
using quorvik::test::LogCapture;
using Mode = ThemeService::Mode;

class tst_ThemeService : public QObject {
    Q_OBJECT
private slots:
    void storedModeAtConstruction_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("absent") << QVariant() << Mode::light << true;
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << Mode::dark << false;
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << Mode::light << false;
        // The stored text is compared with case: "Dark" is not "dark", so it falls back to light
        // and is overwritten.
        QTest::newRow("other text") << QVariant(QStringLiteral("Dark")) << Mode::light << true;
    }
    void storedModeAtConstruction()
    {
        QFETCH(QVariant, stored);
        QFETCH(Mode, mode);
        QFETCH(bool, rewritten);
        auto defaults = UserDefaults::makeTemporary();
        if (stored.isValid())
            defaults->setValue(QStringLiteral("theme.mode"), stored);
        // Created after the setup write above, so it counts only what the constructor writes.
        QSignalSpy writes(defaults.get(), &UserDefaults::changed);
        QList<Mode> applied;
        ThemeService theme(*defaults, [&](Mode m) { applied.append(m); });
        QCOMPARE(theme.mode(), mode);
        QCOMPARE(writes.count(), rewritten ? 1 : 0);
        QCOMPARE(defaults->stringValue(QStringLiteral("theme.mode")), ThemeService::rawValue(mode));
        QVERIFY(applied.isEmpty()); // construction does not apply

        LogCapture log(QStringLiteral("theme"));
        theme.apply();
        QCOMPARE(applied, QList { mode });
        QCOMPARE(log.lines(), QStringList { QStringLiteral("Theme applied: ") + ThemeService::rawValue(mode) });
    }

    void everyAssignmentStoresAndApplies()
    {
        auto defaults = UserDefaults::makeTemporary();
        // Without a callback the service works on the application's palette, which is why this
        // test needs a main with a GUI application.
        ThemeService theme(*defaults); // the real palette
        QSignalSpy changes(&theme, &ThemeService::modeChanged);
        LogCapture log(QStringLiteral("theme"));
        theme.setMode(Mode::dark);
        QCOMPARE(defaults->stringValue(QStringLiteral("theme.mode")), QStringLiteral("dark"));
        // Lightness runs from 0 to 255, so below 64 is the darkest quarter and above 192 the
        // lightest. Bounds leave the exact colours free to change.
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() < 64);
        QVERIFY(theme.isDark());
        theme.setMode(Mode::dark); // the same mode again still applies
        theme.setMode(Mode::light);
        QVERIFY(QGuiApplication::palette().color(QPalette::Window).lightness() > 192);
        // Dark, dark again and light: a repeated mode is announced, applied and logged like a new
        // one.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(log.lines().size(), 3);
        QCOMPARE(ThemeService::label(Mode::dark), QStringLiteral("Dark"));
    }
};

QUORVIK_TEST_MAIN(tst_ThemeService)

} // namespace ThemeServiceTests

#include "tst_ThemeService.moc"
