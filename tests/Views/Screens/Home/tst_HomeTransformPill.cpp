#include "Views/Screens/Home/HomeTransformPill.h"

#include "support/TestEntry.h"

#include <QImage>
#include <QPainter>
#include <QTest>

namespace HomeTransformPillTests {

using namespace quorvik;

class tst_HomeTransformPill : public QObject {
    Q_OBJECT
private slots:
    // Drawn at four times the size, so a quarter of a point is a whole pixel.
    void lettersAreHolesCentredInThePill()
    {
        constexpr int scale = 4;
        const QSizeF size(80, 27);
        QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            painter.fillPath(HomeTransformPill::path(size), Qt::white);
        }

        // The margin left of the words is opaque white.
        QCOMPARE(image.pixelColor(8 * scale, image.height() / 2), QColor(Qt::white));

        // The holes: every clear pixel well inside the rounded corners.
        const int inset = int(HomeTransformPill::cornerRadius * scale);
        int left = image.width(), right = -1, top = image.height(), bottom = -1;
        for (int y = inset; y < image.height() - inset; ++y)
            for (int x = inset; x < image.width() - inset; ++x)
                if (qAlpha(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(right > left && bottom > top, "no letter was cut out");
        const double centreX = (left + right + 1) / 2.0 / scale;
        const double centreY = (top + bottom + 1) / 2.0 / scale;
        QVERIFY2(std::abs(centreX - size.width() / 2) <= 0.5, qPrintable(QString::number(centreX)));
        QVERIFY2(std::abs(centreY - size.height() / 2) <= 0.5, qPrintable(QString::number(centreY)));

        // Fully clear inside the stem of the T, the first letter, halfway up.
        const int middle = (top + bottom) / 2;
        int stemStart = left;
        while (stemStart < right && qAlpha(image.pixel(stemStart, middle)) >= 128)
            ++stemStart;
        int stemEnd = stemStart;
        while (stemEnd < right && qAlpha(image.pixel(stemEnd, middle)) < 128)
            ++stemEnd;
        QCOMPARE(qAlpha(image.pixel((stemStart + stemEnd) / 2, middle)), 0);

        // Upright: the T's bar lies at the top of the words; only the y reaches down.
        const auto clearNearLeft = [&](int y) {
            for (int x = left; x < left + 3 * scale; ++x)
                if (qAlpha(image.pixel(x, y)) < 128)
                    return true;
            return false;
        };
        QVERIFY(clearNearLeft(top + 1));
        QVERIFY(!clearNearLeft(bottom - 1));
    }
};

QUORVIK_TEST_MAIN(tst_HomeTransformPill)

} // namespace HomeTransformPillTests

#include "tst_HomeTransformPill.moc"
