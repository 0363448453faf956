// Every shared component on the session's X server, in both themes: clicks given
// through XTest (a selected segment written again, the corners of a ghost button and
// of a switch), literal texts, and the fills at the components' centres by their
// theme tokens; the sheet is kept as a screenshot in each theme.

#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Components/MenuBarIconProvider.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"
#include "Views/Window/NavigationModel.h"

#include "support/QmlSheet.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestEntry.h"
#include "support/XTestInput.h"

#include <QDir>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlExtensionPlugin>
#include <QtTest>

namespace ComponentSheetTests {

using namespace quorvik;
using namespace quorvik::test;
using quorvik::test::XTestInput;
using Mode = ThemeService::Mode;

namespace {

// The path is a string literal set when the test is built. A file that cannot be opened gives an
// empty source, and the tests check ok() before they use the sheet.
QByteArray sheetSource()
{
    QFile file(QStringLiteral(QUORVIK_COMPONENT_SHEET));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// `over` with `top` composited on it (source-over), as the renderer blends a
// translucent fill.
QColor composite(QColor top, QColor over)
{
    // Each channel is top * a + over * (1 - a): a channel of 1.0 at alpha 0.25 over 0.2 gives 0.25
    // + 0.15 = 0.4. The alpha of `over` is ignored, so it must be opaque, and the result is opaque
    // as well.
    const qreal a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + over.redF() * (1 - a)),
        float(top.greenF() * a + over.greenF() * (1 - a)), float(top.blueF() * a + over.blueF() * (1 - a)));
}

// Compares channel by channel in 0 to 255 and leaves alpha out. The tolerance takes up the
// rounding between the blend computed here and the one drawn.
bool near(QColor got, QColor wanted, int tolerance = 3)
{
    return std::abs(got.red() - wanted.red()) <= tolerance && std::abs(got.green() - wanted.green()) <= tolerance
        && std::abs(got.blue() - wanted.blue()) <= tolerance;
}

// Every Text item below `item`.
void texts(QQuickItem* item, QList<QQuickItem*>& out)
{
    // Matching by class name needs no private Qt header and also finds types derived from Text.
    // The item itself is tested before its children, so the list is in depth-first order.
    if (item->inherits("QQuickText"))
        out.append(item);
    for (QQuickItem* child : item->childItems())
        texts(child, out);
}

} // namespace

// One theme service and one navigation model serve all the tests, while each test builds its own
// sheet. What a test leaves in the theme is undone by init().
class tst_ComponentSheet : public QObject {
    Q_OBJECT

    std::unique_ptr<UserDefaults> m_defaults;
    // Declared after m_defaults, from which it is built, so it is destroyed first.
    std::unique_ptr<ThemeService> m_theme;
    // Raised on each call of the callback given to ThemeService. It reveals a write of the mode
    // already set, which mode() alone cannot show.
    int m_applied = 0;
    NavigationModel m_nav;

    // Builds the sheet without showing it. Theme and model are handed over as plain pointers and
    // stay owned by this class. Errors are only printed here: QVERIFY returns without a value and
    // cannot be used in a function that returns one, so each caller checks ok() itself.
    std::unique_ptr<QmlSheet> openSheet()
    {
        auto sheet = std::make_unique<QmlSheet>(sheetSource(),
            QVariantMap { { QStringLiteral("theme"), QVariant::fromValue<QObject*>(m_theme.get()) },
                { QStringLiteral("nav"), QVariant::fromValue<QObject*>(&m_nav) } },
            QSize(1000, 760), [](QQmlEngine& engine) {
                // The engine takes ownership of the provider, so the bare new needs no matching
                // delete.
                engine.addImageProvider(QString::fromLatin1(MenuBarIconProvider::id), new MenuBarIconProvider);
            });
        if (!sheet->ok())
            qWarning().noquote() << sheet->errors();
        return sheet;
    }

private slots:
    void initTestCase()
    {
        AppFonts::registerBundled();
        m_defaults = UserDefaults::makeTemporary();
        m_theme = std::make_unique<ThemeService>(*m_defaults, [this](Mode) { ++m_applied; });
        // Tokens receives a plain pointer, which cleanupTestCase() takes back before the service
        // is destroyed with the test object.
        Tokens::setThemeService(m_theme.get());
    }
    void cleanupTestCase() { Tokens::setThemeService(nullptr); }
    // Runs before every test function and every data row, so a test that ends in dark does not
    // affect the next. The call may itself raise m_applied, so tests compare with a count taken
    // beforehand.
    void init() { m_theme->setMode(Mode::light); }

    void clickingTheSelectedSegmentWritesAgain()
    {
        auto sheet = openSheet();
        QVERIFY(sheet->ok());
        QVERIFY(sheet->show());
        XTestInput input;
        QQuickItem* light = sheet->item(QStringLiteral("themePill/segment.0"));
        QQuickItem* dark = sheet->item(QStringLiteral("themePill/segment.1"));
        QVERIFY(light && dark);
        QVERIFY(light->property("selected").toBool());

        // Earlier tests and init() may have moved the counter, so only the difference from here on
        // counts.
        const int before = m_applied;
        // XTest moves the real pointer, so the item's centre is converted to screen coordinates.
        input.click(QmlSheet::global(light, QmlSheet::centre(light)));
        // The click travels through the X server and arrives later, hence the polling. The count
        // goes up by one while the mode stays light: the selected segment has written its value
        // again.
        QTRY_COMPARE(m_applied, before + 1);
        QCOMPARE(m_theme->mode(), Mode::light);
        QVERIFY(light->property("selected").toBool());

        input.click(QmlSheet::global(dark, QmlSheet::centre(dark)));
        QTRY_COMPARE(m_theme->mode(), Mode::dark);
        // Two clicks, two writes: the change to dark must apply the mode once and not twice.
        QCOMPARE(m_applied, before + 2);
        QTRY_VERIFY(dark->property("selected").toBool());
        QVERIFY(!light->property("selected").toBool());
    }

    // The whole rounded rectangle takes the click, its corners included, though a
    // ghost button draws nothing there and a switch's corners lie outside its capsule.
    void cornersTakeTheClick_data()
    {
        // The second column names a property of the sheet's root that counts what the target has
        // taken.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("counter");
        QTest::newRow("ghost button") << "ghost"
                                      << "ghostClicks";
        QTest::newRow("switch") << "toggleRow/row.switch"
                                << "toggles";
    }
    void cornersTakeTheClick()
    {
        QFETCH(QString, name);
        QFETCH(QString, counter);
        auto sheet = openSheet();
        QVERIFY(sheet->ok());
        QVERIFY(sheet->show());
        QQuickItem* target = sheet->item(name);
        QVERIFY(target);
        XTestInput input;
        const qreal w = target->width();
        const qreal h = target->height();
        // The points lie just inside, since an item covers 0 up to but not including its width. A
        // target of 40 by 24 is clicked at (0.5, 0.5), (39, 0.5), (0.5, 23) and (39, 23).
        const QPointF corners[] = { { 0.5, 0.5 }, { w - 1, 0.5 }, { 0.5, h - 1 }, { w - 1, h - 1 } };
        int expected = 0;
        for (const QPointF corner : corners) {
            input.click(QmlSheet::global(target, corner));
            ++expected;
            // Waiting after each click ties a missing count to its corner: 2 where 3 is expected
            // means the lower left one.
            QTRY_COMPARE(sheet->root()->property(counter.toLatin1()).toInt(), expected);
        }
        // Just outside takes none.
        input.click(QmlSheet::global(target, QPointF(w + 2, h / 2)));
        input.click(QmlSheet::global(target, QPointF(w / 2, -2)));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QTRY_COMPARE(sheet->root()->property(counter.toLatin1()).toInt(), expected);
    }

    // Markup given as text shows as written, in every component that shows a caller's
    // text: at least as wide as the markup itself, far wider than the rendered "x@y".
    void markupShowsLiterally()
    {
        // A raw string, because the source is full of double quotes. All the components take the
        // markup from the one property `t`, so they are tested with the same text.
        QmlSheet sheet(R"(Column {
            id: top
            spacing: 8
            property string t: "<b>x</b>@y"
            RowList { width: 420; RowItem { label: top.t; desc: top.t; isLast: true } }
            SectionTitleLabel { text: top.t }
            AppButton { title: top.t }
            PillSegmented { options: [{ value: 0, label: top.t }] }
            KeyCap { label: top.t }
            KeyboardShortcutHint { parts: [top.t] }
            LevelPill { level: top.t }
            StatusPill { label: top.t; dotColor: Tokens.ok; ringColor: Tokens.okRing }
            MainHeader { width: 600; crumb: top.t; title: top.t; HMeta { lines: [top.t] } }
            AppNotificationCard { title: top.t; message: top.t; icon: "info.circle.fill"; accent: Tokens.accent }
            AuthErrorText { message: top.t }
        })",
            {}, QSize(700, 900));
        QVERIFY2(sheet.ok(), qPrintable(sheet.errors()));
        QVERIFY(sheet.show());
        QList<QQuickItem*> all;
        texts(sheet.root(), all);
        int checked = 0;
        for (QQuickItem* text : all) {
            const QString shown = text->property("text").toString();
            // Case is ignored because the header's crumb turns its text into capitals and then
            // holds "<B>X</B>@Y".
            if (!shown.contains(QLatin1String("<b>"), Qt::CaseInsensitive))
                continue;
            const QFont font = text->property("font").value<QFont>();
            // Measured in the item's own font, so the ratio holds for large and small texts alike.
            // The markup has ten characters and its rendered form three; the factor 2.5 lies
            // between the two widths without needing an exact one.
            const qreal rendered = QFontMetricsF(font).horizontalAdvance(QStringLiteral("x@y"));
            const qreal width = text->property("contentWidth").toReal();
            QVERIFY2(width > 2.5 * rendered,
                qPrintable(QStringLiteral("%1 in %2: %3 wide")
                               .arg(shown, text->parentItem()->metaObject()->className())
                               .arg(width)));
            ++checked;
        }
        // Two texts each in a row, a header and a banner; one in every other component.
        QCOMPARE(checked, 15);
    }

    // The sheet in each theme: fills at the components' centres (or at a point of
    // their padding, where the centre holds text) match their tokens.
    void fillsFollowTheTokens_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("light") << Mode::light;
        QTest::newRow("dark") << Mode::dark;
    }
    void fillsFollowTheTokens()
    {
        QFETCH(Mode, mode);
        auto sheet = openSheet();
        QVERIFY(sheet->ok());
        // Set before the sheet is shown, as the probe in toggleRow expects the accent fill of a
        // switch that is on.
        sheet->root()->setProperty("toggleOn", true);
        QVERIFY(sheet->show());
        // init() has set light and the sheet is already up, so the dark row tests a change of
        // theme in a live window and not just a first paint.
        m_theme->setMode(mode);
        using C = Tokens::Color;
        // Resolved for the row's mode directly, so the expected colours do not depend on the
        // service under test.
        const auto token = [mode](C c) { return Tokens::resolve(c, mode); };
        const QColor paper = token(C::paper);
        struct Probe {
            const char* name;
            QPointF at; // item coordinates; negative: from the far edge; (0, 0): the centre
            QColor wanted;
        };
        // Translucent tokens are composited over the paper, because a grabbed pixel holds the
        // blended colour. A ghost button has no fill, so the paper itself is expected. The two
        // theme segments swap their colours with the mode, as the selected one is raised.
        const QList<Probe> probes {
            { "sheet.blank", {}, paper },
            { "card", { 8, -1 }, token(C::paper2) },
            { "themePill/segment.0", { 3, 0 }, mode == Mode::light ? token(C::bgRaised) : token(C::paper3) },
            { "themePill/segment.1", { 3, 0 }, mode == Mode::dark ? token(C::bgRaised) : token(C::paper3) },
            { "toggleRow/row.switch", { 6, 0 }, token(C::accent) },
            { "switchOff2", { 24, 0 }, token(C::paper3) },
            { "button.normal", { 4, 0 }, token(C::bgRaised) },
            { "button.danger", { 4, 0 }, composite(token(C::errSoft), paper) },
            { "ghost", { 4, 0 }, paper },
            { "keycap.md", { 3, 0 }, token(C::paper3) },
            { "level.err", { 2, 0 }, composite(token(C::errSoft), paper) },
            { "level.info", { 2, 0 }, token(C::paper3) },
            { "level.ok", { 2, 0 }, composite(token(C::okRing), paper) },
            { "sidebarToggle", { 4, 4 }, token(C::paper3) },
            { "notification", { 8, 0 }, token(C::bgRaised) },
        };
        // Gathers every mismatch instead of stopping at the first, so one run reports them all.
        // The list is cleared at the start because the check is repeated until it passes.
        const auto check = [&](const QImage& image, QStringList& failures) {
            failures.clear();
            // The grabbed image is in device pixels: at a ratio of 2, window point (10, 20) is
            // pixel (20, 40).
            const qreal ratio = sheet->window().devicePixelRatio();
            for (const Probe& probe : probes) {
                QQuickItem* item = sheet->item(QString::fromLatin1(probe.name));
                if (!item) {
                    failures << QStringLiteral("%1 missing").arg(QLatin1String(probe.name));
                    continue;
                }
                QPointF at = probe.at;
                // A zero is taken for each axis separately: { 3, 0 } is 3 from the left edge at
                // half the height.
                if (at.x() == 0)
                    at.setX(item->width() / 2);
                else if (at.x() < 0)
                    at.setX(item->width() + at.x() - 8);
                if (at.y() == 0)
                    at.setY(item->height() / 2);
                else if (at.y() < 0)
                    at.setY(item->height() / 2);
                const QPoint pixel = (QmlSheet::inWindow(item, at) * ratio);
                const QColor got = image.pixelColor(pixel);
                if (!near(got, probe.wanted))
                    failures << QStringLiteral("%1 at %2,%3: %4, wanted %5")
                                    .arg(QLatin1String(probe.name))
                                    .arg(pixel.x())
                                    .arg(pixel.y())
                                    .arg(got.name(), probe.wanted.name());
            }
        };
        // The flip repaints on a later frame: grab until the probes agree.
        QImage image;
        QStringList failures;
        // Each attempt grabs a new frame, checks it and then tests the list; the inner parentheses
        // keep the macro from splitting the expression at its commas. If time runs out, the
        // message lists the probes that still differ.
        QTRY_VERIFY2_WITH_TIMEOUT((image = sheet->window().grabWindow(), check(image, failures), failures.isEmpty()),
            qPrintable(failures.join(QStringLiteral("; "))), 10000);
        const QString name = mode == Mode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Reached only once the probes agree, so the picture kept is one that passed, under a name
        // of its own for each mode.
        QVERIFY(keepScreenshot(image, QStringLiteral("components-%1").arg(name)));
    }
};

QUORVIK_TEST_MAIN(tst_ComponentSheet)

} // namespace ComponentSheetTests

#include "tst_ComponentSheet.moc"
