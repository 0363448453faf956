/*
 * Checks how a chosen picture becomes the JPEG that is uploaded: scaled to fit 512 pixels,
 * flattened onto white, turned upright, or rejected when it can't be read. Test pictures are drawn
 * in memory, encoded, passed through AvatarJpeg::jpegData and decoded again, so the checks look at
 * real pixels rather than at settings. Two-coloured pictures show the orientation as well as the
 * size. The rejection tests go through the overload that takes a file path; the others use the one
 * that reads a device.
 */
#include "Views/Screens/Settings/AvatarJpeg.h"

#include "support/TestEntry.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace AvatarJpegTests {

using namespace quorvik;

namespace {

// Returns an empty array when Qt has no writer for the format, which lets the caller tell a
// missing image plugin from a failed conversion.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return {};
    return bytes;
}

// Takes the bytes by value because QBuffer needs a non-const array to point at; the copy lives
// until jpegData has returned.
std::optional<QByteArray> prepare(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return AvatarJpeg::jpegData(buffer);
}

// The reader isn't asked to auto-transform, so an orientation tag left in the file would not be
// applied: the size and pixels come back as stored. A failed read gives a null image, which the
// size checks catch.
QImage decodedJpeg(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    return reader.read();
}

// Left half red, right half blue.
QImage halves(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is returned.
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    return image;
}

// JPEG is lossy, so each channel may be off by up to 39: a red of 216 passes for 255, 215 does
// not.
bool near(QRgb pixel, QColor expected)
{
    return std::abs(qRed(pixel) - expected.red()) < 40 && std::abs(qGreen(pixel) - expected.green()) < 40
        && std::abs(qBlue(pixel) - expected.blue()) < 40;
}

// The JPEG with an EXIF block saying "rotate 90 degrees clockwise to show" (orientation 6).
QByteArray withOrientation6(const QByteArray& jpeg)
{
    // The explicit lengths here and below are needed because the data holds zero bytes, where a
    // plain string literal would end.
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8); // big-endian, first IFD at 8
    tiff += QByteArray("\x00\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12); // Orientation, SHORT, 6
    tiff += QByteArray("\x00\x00\x00\x00", 4); // no next IFD
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 8 + 2 + 12 + 4 bytes of TIFF
    // plus the 6-byte Exif header make 32, so 34 is written, high byte first.
    const int length = int(payload.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.left(2) + segment + jpeg.mid(2); // right after the start-of-image marker
}

} // namespace

class tst_AvatarJpeg : public QObject {
    Q_OBJECT
private slots:
    void sizes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("uploaded");
        QTest::newRow("4000 x 3000 PNG") << QSize(4000, 3000) << QByteArray("png") << QSize(512, 384);
        QTest::newRow("4000 x 3000 JPEG") << QSize(4000, 3000) << QByteArray("jpeg") << QSize(512, 384);
        // The longer side sets the scale: 1200 becomes 512, and 300 * 512 / 1200 gives 128.
        QTest::newRow("300 x 1200") << QSize(300, 1200) << QByteArray("png") << QSize(128, 512);
        QTest::newRow("512 x 512 kept") << QSize(512, 512) << QByteArray("png") << QSize(512, 512);
        QTest::newRow("200 x 100 kept, never enlarged") << QSize(200, 100) << QByteArray("png") << QSize(200, 100);
        // Here 600 becomes 512 and 300 becomes 256. This row needs a Qt plugin that can write WebP
        // as well as read it.
        QTest::newRow("WebP") << QSize(600, 300) << QByteArray("webp") << QSize(512, 256);
    }
    void sizes()
    {
        QFETCH(QSize, source);
        QFETCH(QByteArray, format);
        QFETCH(QSize, uploaded);
        const QByteArray file = encode(halves(source), format.constData());
        QVERIFY2(!file.isEmpty(), "this Qt can't write the format (qt6-image-formats-plugins for WebP)");
        const std::optional<QByteArray> jpeg = prepare(file);
        QVERIFY(jpeg);
        QVERIFY(jpeg->startsWith("\xff\xd8")); // re-encoded as JPEG, whatever came in
        const QImage out = decodedJpeg(*jpeg);
        QCOMPARE(out.size(), uploaded);
        // Samples near the left and right edges, well away from the middle, where scaling and
        // compression blend the two colours.
        QVERIFY(near(out.pixel(2, out.height() / 2), Qt::red));
        QVERIFY(near(out.pixel(out.width() - 3, out.height() / 2), Qt::blue));
    }

    // JPEG has no alpha channel, and Qt::transparent is black with zero alpha, so merely dropping
    // the alpha would give a black border instead of a white one.
    void transparencyBecomesWhite()
    {
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(QRect(25, 25, 50, 50), Qt::red);
        const QImage out = decodedJpeg(*prepare(encode(image, "png")));
        QVERIFY(near(out.pixel(2, 2), Qt::white));
        QVERIFY(near(out.pixel(50, 50), Qt::red));
    }

    void exifRotationIsApplied()
    {
        // Stored as 200 x 100 with red on the left. A clockwise quarter turn swaps the sides to
        // 100 x 200 and brings the left edge to the top.
        const QByteArray rotated = withOrientation6(encode(halves(QSize(200, 100)), "jpeg"));
        const QImage out = decodedJpeg(*prepare(rotated));
        // Turned upright: the left half is now on top.
        QCOMPARE(out.size(), QSize(100, 200));
        QVERIFY(near(out.pixel(50, 5), Qt::red));
        QVERIFY(near(out.pixel(50, 195), Qt::blue));
    }

    // The last row has a valid PNG signature and nothing after it, so recognising the format is
    // not enough: the picture itself must decode.
    void notAPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text named x.png") << QByteArray("just some words, not a picture\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("PNG signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8);
    }
    void notAPicture()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // The name says PNG for every row, so a rejection must come from the content and not from
        // the extension.
        const QString path = dir.filePath(QStringLiteral("x.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        QVERIFY(!AvatarJpeg::jpegData(path));
        // A path with no file behind it gives the same empty result as unreadable content, so
        // callers have one failure to handle.
        QVERIFY(!AvatarJpeg::jpegData(dir.filePath(QStringLiteral("missing.png"))));
        QCOMPARE(AvatarJpeg::unreadableText(), QStringLiteral("Couldn't read that image."));
    }
};

QUORVIK_TEST_MAIN(tst_AvatarJpeg)

} // namespace AvatarJpegTests

#include "tst_AvatarJpeg.moc"
