#include "Views/Components/MenuBarIcon.h"

#include "support/MappedLibraries.h"
#include "support/TestEntry.h"

#include <QPixmap>
#include <QTest>

namespace MenuBarIconTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_MenuBarIcon : public QObject {
    Q_OBJECT
private slots:
    // Every size of the artwork is drawn from its PNG by Qt's own decoder: a launch
    // drawing the tray icon opens none of the image plugins installed beside Qt.
    void eachSizeIsDrawnWithoutAnImagePlugin_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("tray") << MenuBarIcon::size;
        QTest::newRow("tray, high density") << 2 * MenuBarIcon::size;
        QTest::newRow("launcher") << 48;
        QTest::newRow("largest") << 256;
        QTest::newRow("beyond the largest") << 512;
    }
    void eachSizeIsDrawnWithoutAnImagePlugin()
    {
        QFETCH(int, side);
        const QByteArrayList plugins { "/imageformats/" };
        QVERIFY(!anyLibraryMapped(plugins));
        const QPixmap drawn = MenuBarIcon::icon().pixmap(side, side);
        QCOMPARE(drawn.size(), QSize(side, side));
        const QImage image = drawn.toImage();
        // The artwork itself, not an empty square: its middle is drawn.
        QVERIFY(qAlpha(image.pixel(side / 2, side / 2)) > 0);
        QVERIFY(!anyLibraryMapped(plugins));
    }
};

QUORVIK_TEST_MAIN(tst_MenuBarIcon)

} // namespace MenuBarIconTests

#include "tst_MenuBarIcon.moc"
