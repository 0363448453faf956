// The shared components' geometry, offscreen: row heights and dividers, wrapping
// descriptions, sizes that must match, key caps by size, the header's spacing.

#include "Views/Theme/AppFonts.h"

#include "support/QmlSheet.h"
#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"

#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QtTest>

namespace ComponentLayoutTests {

using namespace quorvik;
using quorvik::test::QmlSheet;

namespace {

// A name that is not in the sheet gives -1, a height no item has, so a failed lookup shows up in a
// comparison instead of dereferencing null.
qreal heightOf(const QmlSheet& sheet, const char* name)
{
    QQuickItem* item = sheet.item(QString::fromLatin1(name));
    return item ? item->height() : -1;
}

} // namespace

// Each test builds its own sheet from QML text and checks ok() before it looks up items. None of
// them calls show(): sizes, positions and the visible flag are read from the items without a shown
// window.
class tst_ComponentLayout : public QObject {
    Q_OBJECT
private slots:
    // Fonts come first because the heights and widths measured below depend on the metrics of the
    // text.
    void initTestCase() { AppFonts::registerBundled(); }

    // The trailing column is QML source pasted into the row as its child. A control must carry the
    // objectName 'control', or its height cannot be looked up.
    void rowHeightFollowsTheTallerSide_data()
    {
        QTest::addColumn<QByteArray>("trailing");
        QTest::addColumn<bool>("isLast");
        QTest::newRow("no control, not last") << QByteArray() << false;
        QTest::newRow("no control, last") << QByteArray() << true;
        QTest::newRow("switch") << QByteArray("AppSwitch { objectName: 'control' }") << false;
        QTest::newRow("tall control, last")
            << QByteArray("Rectangle { objectName: 'control'; implicitWidth: 60; implicitHeight: 44 }") << true;
        QTest::newRow("button") << QByteArray("AppButton { objectName: 'control'; title: 'Change' }") << false;
    }
    void rowHeightFollowsTheTallerSide()
    {
        QFETCH(QByteArray, trailing);
        QFETCH(bool, isLast);
        QmlSheet sheet("RowList { width: 420\n RowItem { objectName: 'row'; label: 'Sounds'; isLast: "
            + QByteArray(isLast ? "true" : "false") + "\n" + trailing + "\n} }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        const qreal label = heightOf(sheet, "row.label");
        // Without a control that side counts as 0 and the label alone sets the row's height.
        const qreal control = trailing.isEmpty() ? 0 : heightOf(sheet, "control");
        // Checked on its own, since std::max below would hide a missing (-1) or empty (0) label
        // behind a taller control.
        QVERIFY(label > 0);
        // 28 is the padding above and below together, and 0.5 the divider, which the last row does
        // not have. With the 44 high rectangle in a last row, and a label lower than that, the row
        // is 44 + 28 + 0 = 72.
        QCOMPARE(heightOf(sheet, "row"), std::max(label, control) + 28 + (isLast ? 0 : 0.5));
        QCOMPARE(sheet.item(QStringLiteral("row.divider"))->isVisible(), !isLast);
        // No desc was given, so its text is hidden and takes no part in the height above.
        QVERIFY(!sheet.item(QStringLiteral("row.desc"))->isVisible());
        // The card is exactly as tall as its rows.
        QCOMPARE(sheet.root()->height(), heightOf(sheet, "row"));
    }

    void longDescriptionWrapsAndIsNeverCut()
    {
        // The description stands in a single-quoted QML string, so its wording must stay free of
        // apostrophes.
        QmlSheet sheet("RowList { width: 360\n RowToggle { objectName: 'row'; label: 'Copy to clipboard'; desc: '"
            + QByteArray("Keeps the delivered text on the clipboard after it is pasted, so that it can be "
                         "pasted again elsewhere; the previous contents are not restored.")
            + "'; isLast: true } }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        QQuickItem* desc = sheet.item(QStringLiteral("row.desc"));
        QVERIFY(desc->isVisible());
        // A lower bound, because the exact number of lines depends on the font; three are enough
        // to prove that the text wraps.
        QVERIFY(desc->property("lineCount").toInt() >= 3);
        // The implicit height is what the whole text needs, so equality means that no line is cut
        // off.
        QCOMPARE(desc->height(), desc->implicitHeight());
        // The description stays left of the switch and inside the row.
        QQuickItem* control = sheet.item(QStringLiteral("row.switch"));
        // Both edges are mapped to the root first, as an item's own x() is relative to its parent.
        // At least 14 must stay free between text and switch.
        QVERIFY(desc->mapToItem(sheet.root(), QPointF(desc->width(), 0)).x()
            <= control->mapToItem(sheet.root(), QPointF(0, 0)).x() - 14);
        const qreal bottom = desc->mapToItem(sheet.root(), QPointF(0, desc->height())).y();
        // The only row starts at the root's top, so a bottom edge in root coordinates is also one
        // within the row. Below the text come 14 of padding and, in a last row, no divider.
        QCOMPARE(heightOf(sheet, "row"), bottom + 14);
    }

    void segmentAndButtonOfOneTitleHaveOneSize()
    {
        QmlSheet sheet("Column {\n AppButton { objectName: 'button'; title: 'Dark'; kind: AppButton.Ghost }\n"
                       " PillSegmented { objectName: 'pill'; options: [{ value: 1, label: 'Dark' }] }\n"
                       " PillSegmented { objectName: 'empty'; options: [] } }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        QQuickItem* button = sheet.item(QStringLiteral("button"));
        QQuickItem* segment = sheet.item(QStringLiteral("pill/segment.0"));
        QVERIFY(segment);
        QCOMPARE(segment->size(), button->size());
        // The track adds 6 in each direction around its single segment. With one segment there is
        // no gap between segments to count.
        QCOMPARE(sheet.item(QStringLiteral("pill"))->size(), button->size() + QSizeF(6, 6));
        // No options: only the padded track.
        QCOMPARE(sheet.item(QStringLiteral("empty"))->size(), QSizeF(6, 6));
    }

    void keyCapsKeepTheirMinimumFrame_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSizeF>("minimum");
        QTest::newRow("sm") << "sm" << QSizeF(22, 18);
        QTest::newRow("md") << "md" << QSizeF(28, 26);
        QTest::newRow("lg") << "lg" << QSizeF(40, 38);
        QTest::newRow("xl") << "xl" << QSizeF(60, 66);
        // A size name that is not known falls back to the smallest frame instead of failing, so
        // "huge" expects the same 22 by 18 as "sm".
        QTest::newRow("unknown is sm") << "huge" << QSizeF(22, 18);
    }
    void keyCapsKeepTheirMinimumFrame()
    {
        QFETCH(QString, size);
        QFETCH(QSizeF, minimum);
        // The two caps differ in their label alone. A Column only positions its children, so the
        // long cap cannot stretch the short one.
        QmlSheet sheet("Column {\n KeyCap { objectName: 'short'; label: 'A'; size: '" + size.toLatin1()
            + "' }\n KeyCap { objectName: 'long'; label: 'Right Ctrl'; size: '" + size.toLatin1() + "' } }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        // A one-letter cap keeps the minimum height, and its width the larger of the
        // minimum and the letter within its padding.
        QQuickItem* cap = sheet.item(QStringLiteral("short"));
        QCOMPARE(cap->height(), minimum.height());
        QVERIFY(cap->width() >= minimum.width());
        // A longer label widens the cap, never heightens it.
        QQuickItem* wide = sheet.item(QStringLiteral("long"));
        // Strictly wider, so the long label must outgrow even the 60 wide minimum of "xl".
        QVERIFY(wide->width() > cap->width());
        QCOMPARE(wide->height(), minimum.height());
    }

    void comboShowsOneCapPerToken_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("caps");
        // 0xFFFF puts no key cap in the list: with no modifiers a single dash is left, and with
        // modifiers only theirs are shown.
        QTest::newRow("nothing") << 0xFFFF << 0 << QStringList { "—" };
        QTest::newRow("modifiers only") << 0xFFFF << 0x900 << QStringList { "Alt", "Super" };
        // The caps follow a fixed order, modifiers before the key. 0x300 and 0x900 share the bit
        // 0x100, and their rows share "Super".
        QTest::newRow("shift super space") << 49 << 0x300 << QStringList { "Shift", "Super", "Space" };
        QTest::newRow("fn alone") << 63 << 0 << QStringList { "Right Ctrl" };
    }
    void comboShowsOneCapPerToken()
    {
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(QStringList, caps);
        QmlSheet sheet(QByteArray("KeyComboView { keyCode: ") + QByteArray::number(keyCode)
            + "; modifiers: " + QByteArray::number(modifiers) + " }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        // The computed tokens are compared before the drawn caps, which tells a wrong token list
        // from a wrong display of it.
        QCOMPARE(sheet.root()->property("parts").toStringList(), caps);
        // The caps' labels, and a "+" between neighbours only.
        QStringList labels;
        int pluses = 0;
        // A std::function, since the lambda has to call itself by name. A cap is recognised by its
        // properties, a label together with a size that is a string; labels are gathered in child
        // order, so the comparison below checks their sequence too.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (item->metaObject()->indexOfProperty("label") >= 0 && item->property("size").isValid()
                && item->property("size").userType() == QMetaType::QString)
                labels << item->property("label").toString();
            // Hidden signs are not counted, so an item may hold a "+" that it does not show.
            if (item->property("text").toString() == QLatin1String("+") && item->isVisible())
                ++pluses;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(sheet.root());
        QCOMPARE(labels, caps);
        // One sign fewer than caps: Shift, Super, Space has two, and a lone dash has none.
        QCOMPARE(pluses, caps.size() - 1);
    }

    void headerKeepsItsBlocksApart()
    {
        QmlSheet sheet("MainHeader { width: 420; crumb: 'workspace / home'; title: 'Good morning, Ana'\n"
                       " HMeta { objectName: 'meta'; lines: ['12 notes', '12 notes'] } }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        // The text property itself must hold capitals; a font that only draws them would not pass.
        QCOMPARE(sheet.item(QStringLiteral("header.crumb"))->property("text").toString(),
            QStringLiteral("WORKSPACE / HOME"));
        // The object name contains the title in lower case without its spaces and comma, so
        // changing the title above changes the name to look up.
        QQuickItem* title = sheet.item(QStringLiteral("screen.goodmorningana.title"));
        QVERIFY(title);
        QQuickItem* meta = sheet.item(QStringLiteral("meta"));
        // Two equal lines are both shown.
        int lines = 0;
        // Counts the direct children showing the repeated line; merging equal entries would give
        // 1.
        for (QQuickItem* child : meta->childItems())
            lines += child->property("text").toString() == QLatin1String("12 notes") ? 1 : 0;
        QCOMPARE(lines, 2);
        const qreal titleRight = title->mapToItem(sheet.root(), QPointF(title->width(), 0)).x();
        const qreal metaLeft = meta->mapToItem(sheet.root(), QPointF(0, 0)).x();
        // At least 48 must stay free between title and meta block, and a failure prints the gap
        // that was found.
        QVERIFY2(metaLeft - titleRight >= 48, qPrintable(QString::number(metaLeft - titleRight)));
        // The meta block ends 32 before the header's right edge, at 388 of 420.
        QCOMPARE(metaLeft + meta->width(), 420.0 - 32);
    }

    void levelPillWidthFollowsItsText()
    {
        QmlSheet sheet(
            "Row { LevelPill { objectName: 'ok'; level: 'ok' }\n LevelPill { objectName: 'warn'; level: 'warn' } }");
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        // The longer level name must give the wider pill; a fixed width would make the two equal
        // and fail.
        QVERIFY(sheet.item(QStringLiteral("ok"))->width() < sheet.item(QStringLiteral("warn"))->width());
    }
};

QUORVIK_TEST_MAIN(tst_ComponentLayout)

} // namespace ComponentLayoutTests

#include "tst_ComponentLayout.moc"
