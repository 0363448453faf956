/*
 * Checks how font requests are turned into the bundled JetBrains Mono faces and whole pixel sizes.
 * The faces are registered once before the tests, after which weights are snapped to a face, sizes
 * are rounded, and the ready-made fonts are compared with the values the screens rely on. Where
 * the real match matters, the tests ask QFontInfo, which reports the font the database resolved,
 * whereas QFont just repeats what was requested.
 */
#include "Views/Theme/AppFonts.h"

#include "support/TestEntry.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QtTest>

namespace AppFontsTests {

using namespace quorvik;

class tst_AppFonts : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the test functions. Without the registration the
    // JetBrains Mono lookups below would depend on the fonts installed on the machine.
    void initTestCase() { AppFonts::registerBundled(); }

    void faceTable_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("snapped");
        QTest::newRow("thin") << int(QFont::Thin) << "JetBrainsMono-Thin" << int(QFont::Thin);
        // ExtraLight (200) goes down to Thin (100), not up to Light (300); likewise ExtraBold
        // (800) and Black (900) fall back to Bold (700).
        QTest::newRow("extra light") << int(QFont::ExtraLight) << "JetBrainsMono-Thin" << int(QFont::Thin);
        QTest::newRow("light") << int(QFont::Light) << "JetBrainsMono-Light" << int(QFont::Light);
        QTest::newRow("regular") << int(QFont::Normal) << "JetBrainsMono-Regular" << int(QFont::Normal);
        QTest::newRow("medium") << int(QFont::Medium) << "JetBrainsMono-Medium" << int(QFont::Medium);
        QTest::newRow("semibold") << int(QFont::DemiBold) << "JetBrainsMono-SemiBold" << int(QFont::DemiBold);
        QTest::newRow("bold") << int(QFont::Bold) << "JetBrainsMono-Bold" << int(QFont::Bold);
        QTest::newRow("extra bold") << int(QFont::ExtraBold) << "JetBrainsMono-Bold" << int(QFont::Bold);
        QTest::newRow("black") << int(QFont::Black) << "JetBrainsMono-Bold" << int(QFont::Bold);
        // Values that are not a named weight are neither clamped nor moved to the nearest face:
        // 450, 0 and 5000 all end at Regular (400).
        QTest::newRow("between the named weights") << 450 << "JetBrainsMono-Regular" << int(QFont::Normal);
        QTest::newRow("zero") << 0 << "JetBrainsMono-Regular" << int(QFont::Normal);
        QTest::newRow("out of range") << 5000 << "JetBrainsMono-Regular" << int(QFont::Normal);
    }
    void faceTable()
    {
        QFETCH(int, weight);
        QFETCH(QString, face);
        QFETCH(int, snapped);
        QCOMPARE(AppFonts::jetBrainsMonoFace(weight), face);
        QCOMPARE(int(AppFonts::snappedWeight(weight)), snapped);
        // The face name has to be one that was really registered, so a misspelt table entry fails
        // here even if the expected column repeats it.
        QVERIFY(AppFonts::hasFace(face));

        // The font database hands out the bundled face itself, never the system's
        // ExtraLight or ExtraBold for the weights between.
        const QFont font = AppFonts::mono(12, weight);
        const QFontInfo info(font);
        QCOMPARE(info.family(), QStringLiteral("JetBrains Mono"));
        QCOMPARE(info.weight(), snapped);
        QCOMPARE(info.pixelSize(), 12);
    }

    void pixelSizes_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("pixels");
        QTest::newRow("9") << 9.0 << 9;
        // Halves round up rather than to the even neighbour: 10.5 gives 11 and 12.5 gives 13,
        // while 16.49 stays at 16.
        QTest::newRow("9.5") << 9.5 << 10;
        QTest::newRow("10.5") << 10.5 << 11;
        QTest::newRow("11.5") << 11.5 << 12;
        QTest::newRow("12.5") << 12.5 << 13;
        QTest::newRow("16.49") << 16.49 << 16;
        QTest::newRow("16.5") << 16.5 << 17;
        QTest::newRow("58") << 58.0 << 58;
        // One pixel is the floor, because QFont refuses a pixel size of zero or less. Not-a-number
        // ends there too instead of reaching an integer conversion.
        QTest::newRow("zero") << 0.0 << 1;
        QTest::newRow("negative") << -3.0 << 1;
        QTest::newRow("not a number") << qQNaN() << 1;
    }
    void pixelSizes()
    {
        QFETCH(qreal, size);
        QFETCH(int, pixels);
        QCOMPARE(AppFonts::pixelSize(size), pixels);
    }

    void namedFonts()
    {
        QCOMPARE(AppFonts::screenTitle().pixelSize(), 29);
        QCOMPARE(AppFonts::screenTitle().weight(), QFont::Bold);
        QCOMPARE(AppFonts::cardTitle().pixelSize(), 17);
        QCOMPARE(AppFonts::heroNumber().pixelSize(), 58);
        QCOMPARE(AppFonts::button().pixelSize(), 12);
        QCOMPARE(AppFonts::button().weight(), QFont::DemiBold);
        // Buttons use the application's own family, not the bundled mono face, so this check needs
        // a running QGuiApplication.
        QCOMPARE(AppFonts::button().family(), QGuiApplication::font().family());
        const QFontInfo eyebrow(AppFonts::eyebrow());
        QCOMPARE(eyebrow.family(), QStringLiteral("JetBrains Mono"));
        QCOMPARE(eyebrow.weight(), int(QFont::Medium));
        QCOMPARE(eyebrow.pixelSize(), 11);
        // Tracking is -2% of the size: 29 × -0.02 = -0.58, and 16.5 × -0.02 = -0.33. The
        // fractional size is used as given, without rounding to 17 first.
        QCOMPARE(AppFonts::displayTracking(29), -0.58);
        QCOMPARE(AppFonts::displayTracking(16.5), -0.33);
        QCOMPARE(AppFonts::displayTracking(58), -1.16);
    }
};

QUORVIK_TEST_MAIN(tst_AppFonts)

} // namespace AppFontsTests

#include "tst_AppFonts.moc"
