/*
 * Compares two ways of producing a blurred rounded shadow: one whole image, and a smaller patch
 * whose pieces are stretched to the full size. The helpers paint the pieces into an image and
 * measure the worst channel difference, which must stay within the tolerance of the row. Further
 * tests check when two shapes share one cached patch image, and that an empty shape gives a null
 * image and no pieces.
 */
#include "Views/Theme/ShadowImage.h"

#include "support/TestEntry.h"

#include <QPainter>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace ShadowImageTests {

using namespace quorvik;

namespace {

// The patch's pieces drawn as the scene graph lays them out over a shadow of `size`.
QImage drawn(const ShadowImage::Patch& patch, QSizeF size)
{
    // Rounded up so that a fractional size still has room for its last, partly covered row and
    // column.
    QImage image(int(std::ceil(size.width())), int(std::ceil(size.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Source mode replaces pixels instead of blending them. The shadow is translucent, so blending
    // would darken spots where pieces touch or overlap.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const ShadowImage::Piece& piece : ShadowImage::layout(patch, size))
        painter.drawImage(piece.target, patch.image, QRectF(piece.source));
    return image;
}

// The largest difference of any channel of any pixel inside `size`, from the top left.
int largestDifference(const QImage& a, const QImage& b, QSize size)
{
    // The maximum is used rather than an average, so a single wrong pixel at a seam is enough to
    // show up.
    int largest = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    }
    return largest;
}

} // namespace

class tst_ShadowImage : public QObject {
    Q_OBJECT
private slots:
    // The nine-patch, stretched to the shape's size, draws the shadow the whole blur draws.
    void patchDrawsTheWholeShadow_data()
    {
        QTest::addColumn<QSizeF>("shape");
        QTest::addColumn<qreal>("corner");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("tolerance");
        const QColor card(0, 0, 0, 0x33);
        const QColor tinted(0x17, 0x14, 0x32, 0x0d);
        QTest::newRow("tall card") << QSizeF(1052, 315) << 16.0 << 2.0 << card << 0;
        QTest::newRow("short card") << QSizeF(1052, 189) << 16.0 << 2.0 << tinted << 0;
        // Here the height is too short to leave a stretchable middle, so the patch can stretch
        // along the width alone.
        QTest::newRow("thin bar: its height drawn whole") << QSizeF(600, 20) << 10.0 << 2.0 << card << 0;
        QTest::newRow("small both ways") << QSizeF(30, 24) << 6.0 << 14.0 << card << 0;
        QTest::newRow("modal") << QSizeF(480, 360) << 12.0 << 45.0 << QColor(0x14, 0x12, 0x2d, 0x47) << 0;
        QTest::newRow("square corners") << QSizeF(200, 100) << 0.0 << 14.0 << card << 0;
        // The corner of 32 exceeds half the height, 20, so both ways of drawing have to settle on
        // the same smaller radius for the images to match exactly.
        QTest::newRow("corner past half the height") << QSizeF(200, 40) << 32.0 << 14.0 << card << 0;
        QTest::newRow("no blur") << QSizeF(120, 80) << 12.0 << 0.0 << card << 0;
        // Edges between pixels land a fraction away from the whole image's.
        QTest::newRow("fractional size") << QSizeF(300.5, 120.25) << 12.0 << 2.0 << card << 8;
    }
    void patchDrawsTheWholeShadow()
    {
        QFETCH(QSizeF, shape);
        QFETCH(qreal, corner);
        QFETCH(qreal, blur);
        QFETCH(QColor, color);
        QFETCH(int, tolerance);
        const int room = ShadowImage::margin(blur);
        // The blur spreads beyond the shape, so the image is wider and taller by the margin on
        // both sides: shape plus twice the room.
        const QSizeF size = shape + QSizeF(2 * room, 2 * room);
        const QImage whole = ShadowImage::rounded(shape, corner, blur, color);
        const ShadowImage::Patch patch = ShadowImage::roundedPatch(shape, corner, blur, color);
        QVERIFY(!patch.image.isNull());
        // A patch larger than the whole image would defeat its purpose; equal size is allowed for
        // shapes too small to stretch.
        QVERIFY(patch.image.width() <= whole.width() && patch.image.height() <= whole.height());
        // Truncated, unlike the rounded-up image: for the 300.5 by 120.25 shape the partly covered
        // last row and column are left out of the comparison.
        const QSize compared(int(size.width()), int(size.height()));
        const int difference = largestDifference(drawn(patch, size), whole, compared);
        QVERIFY2(difference <= tolerance, qPrintable(QString::number(difference)));
    }

    // A card that grows or shrinks, or another of the same corner, blur and colour, finds
    // the image already blurred; a short side is drawn whole, so its length counts.
    void longerShapeSharesThePatch_data()
    {
        QTest::addColumn<QSizeF>("first");
        QTest::addColumn<QSizeF>("second");
        QTest::addColumn<bool>("shared");
        QTest::newRow("taller") << QSizeF(1052, 189) << QSizeF(1052, 315) << true;
        QTest::newRow("wider") << QSizeF(300, 189) << QSizeF(1052, 189) << true;
        // At a height of 20 or 24 the corners and blur leave no middle to stretch, so the height
        // is part of what identifies the patch.
        QTest::newRow("a short side longer") << QSizeF(600, 20) << QSizeF(600, 24) << false;
    }
    void longerShapeSharesThePatch()
    {
        QFETCH(QSizeF, first);
        QFETCH(QSizeF, second);
        QFETCH(bool, shared);
        const QColor color(0, 0, 0, 0x33);
        const ShadowImage::Patch a = ShadowImage::roundedPatch(first, 16, 2, color);
        const ShadowImage::Patch b = ShadowImage::roundedPatch(second, 16, 2, color);
        // Equal cache keys mean the two QImages share the same pixel data. Comparing pixels
        // instead would also pass for two separately blurred copies.
        QCOMPARE(a.image.cacheKey() == b.image.cacheKey(), shared);
        // A change of alpha alone, 0x33 to 0x57, must give another image, since the colour is
        // baked into the patch.
        QCOMPARE(ShadowImage::roundedPatch(first, 16, 2, QColor(0, 0, 0, 0x57)).image.cacheKey() == a.image.cacheKey(),
            false);
    }

    void emptyShapeHasNoPatch_data()
    {
        QTest::addColumn<QSizeF>("shape");
        QTest::newRow("no width") << QSizeF(0, 40);
        QTest::newRow("no height") << QSizeF(40, 0);
        // Negative sides count as empty, just like a zero width or height.
        QTest::newRow("negative") << QSizeF(-8, -8);
    }
    void emptyShapeHasNoPatch()
    {
        QFETCH(QSizeF, shape);
        const ShadowImage::Patch patch = ShadowImage::roundedPatch(shape, 12, 2, Qt::black);
        QVERIFY(patch.image.isNull());
        // Laying out a null patch over a real size gives an empty list, so a caller looping over
        // the pieces draws nothing and needs no check of its own.
        QVERIFY(ShadowImage::layout(patch, QSizeF(100, 100)).isEmpty());
    }
};

QUORVIK_TEST_MAIN(tst_ShadowImage)

} // namespace ShadowImageTests

#include "tst_ShadowImage.moc"
