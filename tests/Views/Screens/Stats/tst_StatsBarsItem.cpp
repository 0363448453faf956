#include "Views/Screens/Stats/StatsBarsItem.h"

#include "support/TestEntry.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include <cstdlib>

namespace StatsBarsItemTests {

using namespace quorvik;

namespace {

StatsBar bar(qreal height, bool highlighted = false, qreal opacity = 1)
{
    return StatsBar { QString(), height, highlighted, opacity };
}

// Red at the left edge of a box to blue at its right.
AppGradient redToBlue()
{
    return AppGradient { QPointF(0, 0), QPointF(1, 0), { { 0, QColor(255, 0, 0) }, { 1, QColor(0, 0, 255) } } };
}

StatsBarsItem::Style style(qreal spacing, qreal radius)
{
    return StatsBarsItem::Style { spacing, QColor(0, 0, 0), radius, redToBlue() };
}

// Alike to within the rounding of an opacity to 8 bits.
bool alike(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
        && std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

QImage painted(const QList<StatsBar>& bars, QSize size, const StatsBarsItem::Style& style)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    StatsBarsItem::paintBars(painter, bars, QSizeF(size), style);
    return image;
}

} // namespace

// The bars of a Stats chart drawn by one item: where each stands, and what it paints.
class tst_StatsBarsItem : public QObject {
    Q_OBJECT
private slots:
    // The renderer the benchmark's goal is set on; it skips scene-graph nodes it does
    // not know, so an item that draws nothing there would pass everywhere else.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void layout_data()
    {
        QTest::addColumn<QList<StatsBar>>("bars");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<QList<QRectF>>("rects");
        const qreal third = 88.0 / 3;
        QTest::newRow("three share the width, the last ends at the edge")
            << QList<StatsBar> { bar(120), bar(60), bar(2) } << 6.0
            << QList<QRectF> { { 0, 0, third, 120 }, { third + 6, 60, third, 60 }, { 2 * third + 12, 118, third, 2 } };
        QTest::newRow("a bar without height keeps its slot")
            << QList<StatsBar> { bar(0), bar(30) } << 0.0 << QList<QRectF> { { 0, 120, 50, 0 }, { 50, 90, 50, 30 } };
        QTest::newRow("a negative height stands for none")
            << QList<StatsBar> { bar(-5) } << 1.0 << QList<QRectF> { { 0, 120, 100, 0 } };
        QTest::newRow("more spacing than width leaves the bars no width") << QList<StatsBar> { bar(10),
            bar(10) } << 150.0 << QList<QRectF> { { 0, 110, 0, 10 }, { 150, 110, 0, 10 } };
        QTest::newRow("no bars") << QList<StatsBar> {} << 6.0 << QList<QRectF> {};
    }
    void layout()
    {
        QFETCH(QList<StatsBar>, bars);
        QFETCH(qreal, spacing);
        QFETCH(QList<QRectF>, rects);
        QCOMPARE(StatsBarsItem::barRects(bars, QSizeF(100, 120), spacing), rects);
    }

    // Square at the bottom, rounded at the top, the colour at the bar's opacity or the
    // gradient across the bar; nothing in an empty slot or above a bar.
    void paintsEachBar()
    {
        // Slots 10 wide, 5 apart, in a box 40 high: a half-opaque bar, an empty slot,
        // the highlighted bar, and one lower than its corners' radius.
        const QList<StatsBar> bars { bar(40, false, 0.5), bar(0), bar(20, true, 0.3), bar(2, false, 1) };
        const QImage image = painted(bars, QSize(55, 40), style(5, 4));
        const QColor halfBlack(0, 0, 0, 128);
        QVERIFY(alike(image.pixelColor(5, 20), halfBlack));
        QVERIFY(alike(image.pixelColor(0, 39), halfBlack));
        QVERIFY(alike(image.pixelColor(9, 39), halfBlack));
        QVERIFY2(image.pixelColor(0, 0).alpha() < 40, qPrintable(QString::number(image.pixelColor(0, 0).alpha())));
        for (int y = 0; y < 40; ++y)
            QCOMPARE(image.pixelColor(17, y).alpha(), 0);
        // The gradient at the bar's full opacity, red at its left, blue at its right.
        const QColor left = image.pixelColor(30, 35);
        const QColor right = image.pixelColor(39, 35);
        QCOMPARE(left.alpha(), 255);
        QCOMPARE(right.alpha(), 255);
        QVERIFY(left.red() > left.blue() && right.blue() > right.red());
        QCOMPARE(image.pixelColor(35, 19).alpha(), 0);
        // The low bar: its two rows, square at the bottom, nothing above.
        QCOMPARE(image.pixelColor(50, 39), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(50, 38), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(50, 37).alpha(), 0);
    }

    // On the software renderer, the item's bars reach the window, and a new set of bars
    // replaces them.
    void drawsOnTheSoftwareRenderer()
    {
        QQuickWindow window;
        window.resize(100, 120);
        window.setColor(Qt::white);
        StatsBarsItem item(window.contentItem());
        item.setSize(QSizeF(100, 120));
        item.setColor(QColor(0, 0, 0));
        item.setHighlight(redToBlue());
        item.setBarList(StatsBarList { { bar(120, true), bar(60) } });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);

        QImage frame = window.grabWindow();
        const qreal dpr = frame.devicePixelRatio();
        const auto at = [&](int x, int y) { return frame.pixelColor(QPoint(x, y) * dpr); };
        QVERIFY(at(5, 60).red() > 200 && at(5, 60).blue() < 100);
        QCOMPARE(at(75, 100), QColor(0, 0, 0));
        QCOMPARE(at(75, 30), QColor(Qt::white));

        item.setBarList(StatsBarList { { bar(0), bar(120) } });
        frame = window.grabWindow();
        QCOMPARE(at(25, 100), QColor(Qt::white));
        QCOMPARE(at(75, 30), QColor(0, 0, 0));
    }
};

QUORVIK_TEST_MAIN(tst_StatsBarsItem)

} // namespace StatsBarsItemTests

#include "tst_StatsBarsItem.moc"
