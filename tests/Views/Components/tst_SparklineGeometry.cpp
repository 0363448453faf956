#include "Views/Components/SparklineGeometry.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace SparklineGeometryTests {

using namespace quorvik;

namespace {
QList<QPointF> polygonOf(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points << QPointF(path.elementAt(i));
    return points;
}
} // namespace

class tst_SparklineGeometry : public QObject {
    Q_OBJECT
private slots:
    void points_data()
    {
        QTest::addColumn<QList<qreal>>("values");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("none") << QList<qreal> {} << QList<QPointF> {};
        QTest::newRow("one: bottom left") << QList<qreal> { 7 } << QList<QPointF> { { 0, 40 } };
        QTest::newRow("1, 3, 2") << QList<qreal> { 1, 3, 2 } << QList<QPointF> { { 0, 40 }, { 50, 0 }, { 100, 20 } };
        QTest::newRow("equal: flat on the bottom")
            << QList<qreal> { 5, 5, 5 } << QList<QPointF> { { 0, 40 }, { 50, 40 }, { 100, 40 } };
        QTest::newRow("negative") << QList<qreal> { -4, 0, -2 } << QList<QPointF> { { 0, 40 }, { 50, 0 }, { 100, 20 } };
    }
    void points()
    {
        QFETCH(QList<qreal>, values);
        QFETCH(QList<QPointF>, points);
        const SparklineGeometry geometry = SparklineGeometry::compute(values, QSizeF(100, 40));
        QCOMPARE(geometry.points, points);
        QCOMPARE(geometry.newest().has_value(), !points.isEmpty());
        if (!points.isEmpty())
            QCOMPARE(*geometry.newest(), points.last());
    }

    void pathsFor132()
    {
        const SparklineGeometry geometry = SparklineGeometry::compute({ 1, 3, 2 }, QSizeF(100, 40));
        QCOMPARE(polygonOf(geometry.line()), (QList<QPointF> { { 0, 40 }, { 50, 0 }, { 100, 20 } }));
        // Down to the bottom under the newest point, back along it, closed at the first.
        QCOMPARE(polygonOf(geometry.area(40)),
            (QList<QPointF> { { 0, 40 }, { 50, 0 }, { 100, 20 }, { 100, 40 }, { 0, 40 } }));
        QCOMPARE(SparklineGeometry::guideLines(40), (std::array<qreal, 3> { 10, 20, 30 }));
    }

    void emptyDrawsNoPath()
    {
        const SparklineGeometry geometry = SparklineGeometry::compute({}, QSizeF(100, 40));
        QVERIFY(geometry.line().isEmpty());
        QVERIFY(geometry.area(40).isEmpty());
        QVERIFY(!geometry.newest());
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_SparklineGeometry)

} // namespace SparklineGeometryTests

#include "tst_SparklineGeometry.moc"
