/*
 * Feeds well-formed and malformed hex strings to the colour parser and compares the resulting
 * channels. A valid string has six digits for an opaque colour or eight with alpha at the end,
 * after at most one #. Whatever else comes in yields opaque black instead of an invalid colour, so
 * callers get no error to react to.
 */
#include "Views/Theme/HexColor.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace HexColorTests {

using namespace quorvik;

class tst_HexColor : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QColor>("expected");
        // Opaque black is the answer to bad input; it differs from the valid "#00000000" row in
        // alpha alone, 255 against 0.
        const QColor black(Qt::black);
        QTest::newRow("six digits") << "#5b52f0" << QColor(0x5b, 0x52, 0xf0);
        QTest::newRow("six digits, no #") << "5b52f0" << QColor(0x5b, 0x52, 0xf0);
        // Alpha is the last byte, not the first as QColor's own parser reads it.
        QTest::newRow("eight digits: alpha last") << "#ffffff14" << QColor(255, 255, 255, 20);
        QTest::newRow("upper case") << "#FFFFFF14" << QColor(255, 255, 255, 20);
        QTest::newRow("mixed case") << "#8B81ff29" << QColor(0x8b, 0x81, 0xff, 0x29);
        QTest::newRow("fully transparent") << "#00000000" << QColor(0, 0, 0, 0);
        QTest::newRow("eight digits, no #") << "17143221" << QColor(0x17, 0x14, 0x32, 0x21);
        QTest::newRow("empty") << "" << black;
        QTest::newRow("lone #") << "#" << black;
        QTest::newRow("two #") << "##ffffff" << black;
        // The three-digit CSS form is not expanded: the length has to be exactly six or eight, so
        // three, seven and nine digits are refused alike.
        QTest::newRow("shorthand") << "#fff" << black;
        QTest::newRow("seven digits") << "#fffffff" << black;
        QTest::newRow("nine digits") << "#ffffff140" << black;
        QTest::newRow("non-hex digit") << "#ffffgf" << black;
        QTest::newRow("space") << "#fff fff" << black;
        QTest::newRow("trailing space") << "#ffffff " << black;
        // Six characters long and still refused: a minus sign is not let through the way a plus
        // is.
        QTest::newRow("negative") << "-fffff" << black;
        QTest::newRow("overflow") << "#ffffffffffffffffff" << black;
        // The integer parse takes a leading plus, which counts among the characters.
        QTest::newRow("plus and five digits") << "+fffff" << QColor(0x0f, 0xff, 0xff);
        // Eight characters with the plus, so it is read as red, green, blue and alpha: the value
        // 0x0a0b0c0d splits into 0a, 0b, 0c, 0d. With six digits the plus makes seven characters,
        // which fails on length.
        QTest::newRow("plus and seven digits") << "+a0b0c0d" << QColor(0x0a, 0x0b, 0x0c, 0x0d);
        QTest::newRow("plus and six digits") << "+ffffff" << black;
        QTest::newRow("lone plus") << "+" << black;
    }
    void parse()
    {
        QFETCH(QString, hex);
        QFETCH(QColor, expected);
        const QColor color = HexColor::parse(hex);
        QCOMPARE(color.rgba(), expected.rgba());
        // Plain RGB: converting it to RGB changes nothing (equality compares the model too).
        QCOMPARE(color.convertTo(QColor::Rgb), color);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_HexColor)

} // namespace HexColorTests

#include "tst_HexColor.moc"
