/*
 * Checks the heatmap's pure functions: which level a cell takes from the flat list, which colour a
 * level has in each theme, and which rows carry a label. No window or application object is
 * involved, so values are compared directly.
 */
#include "Views/Components/HeatmapGrid.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace HeatmapGridTests {

using namespace quorvik;

class tst_HeatmapGrid : public QObject {
    Q_OBJECT
private slots:
    void levelAt()
    {
        // Seven rows by thirteen columns, with the row as first argument: the element is column *
        // 7 + row. levelAt(0, 1) reads element 7, a 4, while levelAt(1, 1) would need element 8 of
        // a list of eight and gives 0.
        HeatmapGrid grid { { 0, 1, 2, 3, 4, 0, 1, 4 }, 7, 13 };
        // Column after column: element 7 is the first cell of the second column.
        QCOMPARE(grid.levelAt(0, 1), 4);
        QCOMPARE(grid.levelAt(1, 0), 1);
        QCOMPARE(grid.levelAt(6, 0), 1);
        // Cells past the list are empty.
        QCOMPARE(grid.levelAt(1, 1), 0);
        QCOMPARE(grid.levelAt(6, 12), 0);
        // With no rows there are no cells, so the result is 0 although the list holds values.
        const HeatmapGrid empty { { 1, 2 }, 0, 3 };
        QCOMPARE(empty.levelAt(0, 0), 0);
    }

    void colors_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        const QColor paper3Light(0xf1, 0xef, 0xf8);
        const QColor paper3Dark(0x26, 0x26, 0x2f);
        const auto accent = [](QColor c, qreal opacity) {
            c.setAlphaF(opacity);
            return c;
        };
        const QColor accentLight(0x5b, 0x52, 0xf0);
        const QColor accentDark(0x8b, 0x81, 0xff);
        QTest::newRow("0") << 0 << paper3Light << paper3Dark;
        QTest::newRow("1") << 1 << accent(accentLight, 0.25) << accent(accentDark, 0.25);
        QTest::newRow("2") << 2 << accent(accentLight, 0.45) << accent(accentDark, 0.45);
        QTest::newRow("3") << 3 << accent(accentLight, 0.7) << accent(accentDark, 0.7);
        QTest::newRow("4") << 4 << accentLight << accentDark;
        // Levels outside 0 to 4, on either side, take the colour of an empty cell.
        QTest::newRow("5 is empty") << 5 << paper3Light << paper3Dark;
        QTest::newRow("-1 is empty") << -1 << paper3Light << paper3Dark;
    }
    void colors()
    {
        QFETCH(int, level);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        // rgba() compares eight bits per channel, alpha included, so the opacity is checked
        // without depending on QColor's finer internal values.
        QCOMPARE(HeatmapGrid::color(level, ThemeService::Mode::light).rgba(), light.rgba());
        QCOMPARE(HeatmapGrid::color(level, ThemeService::Mode::dark).rgba(), dark.rgba());
    }

    void rowLabels()
    {
        QStringList labels;
        // Every second row is labelled, beginning with the first; the others give an empty string.
        for (int row = 0; row < 7; ++row)
            labels << HeatmapGrid::rowLabel(row);
        QCOMPARE(labels, (QStringList { "M", "", "W", "", "F", "", "S" }));
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_HeatmapGrid)

} // namespace HeatmapGridTests

#include "tst_HeatmapGrid.moc"
