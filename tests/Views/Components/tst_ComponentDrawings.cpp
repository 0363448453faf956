/*
 * Draws QML components in a real window and checks single pixels of a screenshot in the light and
 * dark themes. initTestCase builds what the scene needs, in order: theme service, test backend,
 * avatar models, engine, then the window. bothThemes runs once for each theme on that same scene:
 * it sets the mode, grabs the window, finds points through object names and compares them mostly
 * with colours resolved from Tokens. cleanupTestCase takes the scene down before the theme service
 * it draws from.
 */
#include "Backend/BackendHTTP.h"
#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Components/ProfileAvatarImage.h"
#include "Views/Components/ProfileAvatarModel.h"
#include "Views/Components/ProfileAvatarPreset.h"
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Tokens.h"

#include "support/QuickItems.h"
#include "support/QuorvikPluginImport.h"
#include "support/Screenshots.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QBuffer>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace ComponentDrawingsTests {

using namespace quorvik;
using namespace quorvik::test;
using Mode = ThemeService::Mode;

namespace {

const QColor uploaded(220, 30, 40);

// Every drawn component once, at fixed places.
const char* scene = R"(
import QtQuick
import Quorvik
Rectangle {
    required property ProfileAvatarModel imageAvatar
    required property ProfileAvatarModel initialsAvatar
    width: 520
    height: 250
    color: Tokens.paper

    Sparkline {
        objectName: "sparkline"
        x: 20; y: 20; width: 100; height: 40
        values: [1, 3, 2]
        gridColor: Tokens.rule2
    }
    Heatmap {
        objectName: "heatmap"
        x: 140; y: 20; width: 220
        rows: 7; cols: 13
        levels: [4, 4, 4, 4, 4, 4, 4, 0, 1, 2, 3, 5, -1]
    }
    ProfileAvatarView { objectName: "avatar.image"; x: 20; y: 90; size: 48; avatar: imageAvatar }
    ProfileAvatarView { objectName: "avatar.disc"; x: 80; y: 90; size: 48; avatar: initialsAvatar }
    Row {
        x: 20; y: 160; spacing: 8
        Repeater {
            model: ["sunny", "rose", "mint", "sky", "lilac", "peach"]
            SimpleAvatarView { required property string modelData; objectName: "preset." + modelData; preset: modelData; size: 40 }
        }
    }
    AppButton { objectName: "button.primary"; x: 380; y: 20; title: "Continue"; kind: AppButton.Primary }
    AppButton { objectName: "button.normal"; x: 380; y: 50; title: "Cancel" }
    CastShadow { target: card; shadow: Tokens.cardHoverShadow; cornerRadius: 12 }
    Rectangle {
        id: card
        objectName: "card"
        x: 380; y: 100; width: 110; height: 50; radius: 12
        color: Tokens.bgRaised
        border.width: 0.5
        border.color: Tokens.rule
    }
    DashedOutline { objectName: "dashed"; x: 380; y: 188; width: 110; height: 50; radius: 12 }
}
)";

// A solid image, so scaling it to the avatar's size leaves its colour as it is, and PNG stores
// that colour without loss.
QByteArray png()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(uploaded);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares channel by channel and ignores alpha. The tolerance absorbs rounding and edge
// smoothing, so callers pick it by how even the sampled spot is.
bool near(QColor got, QColor wanted, int tolerance)
{
    return std::abs(got.red() - wanted.red()) <= tolerance && std::abs(got.green() - wanted.green()) <= tolerance
        && std::abs(got.blue() - wanted.blue()) <= tolerance;
}

// `over` at its own alpha, times `opacity`, over the opaque `under`.
QColor blend(QColor under, QColor over, qreal opacity)
{
    // With opaque black over white at opacity 0.45, `a` is 0.45 and each channel comes to 1 * 0.55
    // + 0 * 0.45 = 0.55.
    const qreal a = over.alphaF() * opacity;
    return QColor::fromRgbF(float(under.redF() * (1 - a) + over.redF() * a),
        float(under.greenF() * (1 - a) + over.greenF() * a), float(under.blueF() * (1 - a) + over.blueF() * a));
}

int brightness(QColor c)
{
    // An unweighted sum from 0 for black to 765 for white, used to tell whether paper got darker.
    return c.red() + c.green() + c.blue();
}

} // namespace

class tst_ComponentDrawings : public QObject {
    Q_OBJECT

    std::unique_ptr<UserDefaults> m_defaults;
    // Tokens is handed this pointer, so cleanupTestCase takes it back before the service dies with
    // the test object.
    std::unique_ptr<ThemeService> m_theme;
    std::unique_ptr<test::TestBackend> m_backend;
    std::unique_ptr<BackendHTTP> m_http;
    std::unique_ptr<ProfileAvatarModel> m_imageAvatar;
    std::unique_ptr<ProfileAvatarModel> m_initialsAvatar;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Owned here and not by the window, as setParentItem sets a visual parent only.
    std::unique_ptr<QQuickItem> m_root;

    QQuickItem* item(const QString& name) const { return findItem(m_root.get(), name); }
    // A point of an item, in unit coordinates of its box, in window pixels.
    QPoint at(const QString& name, qreal u = 0.5, qreal v = 0.5) const
    {
        // A name that is not found gives a point outside the shot, where QImage::pixelColor
        // returns an invalid colour.
        QQuickItem* it = item(name);
        if (!it)
            return { -1, -1 };
        // The root sits at the window's origin, so scene coordinates are window coordinates. They
        // can index the shot because bothThemes first requires it to have the window's size.
        return it->mapToScene(QPointF(u * it->width(), v * it->height())).toPoint();
    }

private slots:
    void initTestCase()
    {
        AppFonts::registerBundled();
        // Makes sure that the avatar comes from the test backend and not from an image cached
        // before.
        ProfileAvatarImage::clearCache();
        m_defaults = UserDefaults::makeTemporary();
        m_theme = std::make_unique<ThemeService>(*m_defaults, [](Mode) {});
        Tokens::setThemeService(m_theme.get());

        m_backend = std::make_unique<test::TestBackend>();
        m_backend->route("GET", QStringLiteral("/avatar.png"), test::ScriptedReply::text(200, png(), "image/png"));
        m_http = std::make_unique<BackendHTTP>();
        AuthUser user;
        user.id = QStringLiteral("u1");
        user.email = QStringLiteral("grace.hopper@example.com");
        m_initialsAvatar = std::make_unique<ProfileAvatarModel>(m_http.get());
        // Done before avatarURL is filled in, so this model has no image to load and stays with
        // the initials.
        m_initialsAvatar->setUser(user);
        user.avatarURL = m_backend->url(QStringLiteral("/avatar.png")).toString();
        m_imageAvatar = std::make_unique<ProfileAvatarModel>(m_http.get());
        m_imageAvatar->setUser(user);
        // The load is asynchronous; a shot taken earlier would show initials in place of the
        // image.
        QTRY_VERIFY(!m_imageAvatar->showsInitials());

        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        component.setData(scene, QUrl(QStringLiteral("qrc:/tst_ComponentDrawings.qml")));
        // The scene declares both avatars as required properties, so they must be given at
        // creation; setting them on the finished object would be too late.
        QObject* made = component.createWithInitialProperties({
            { QStringLiteral("imageAvatar"), QVariant::fromValue<QObject*>(m_imageAvatar.get()) },
            { QStringLiteral("initialsAvatar"), QVariant::fromValue<QObject*>(m_initialsAvatar.get()) },
        });
        QVERIFY2(made, qPrintable(component.errorString()));
        m_root.reset(qobject_cast<QQuickItem*>(made));
        m_window = std::make_unique<QQuickWindow>();
        m_root->setParentItem(m_window->contentItem());
        m_window->resize(int(m_root->width()), int(m_root->height()));
        m_window->show();
        // Before it is exposed, the window may have nothing rendered to grab.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // The items go before the window that shows them and the engine that made them. Tokens
        // lets go of the theme service last, when no item is left that draws from it.
        m_root.reset();
        m_window.reset();
        m_engine.reset();
        Tokens::setThemeService(nullptr);
    }

    void bothThemes_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::newRow("light") << Mode::light;
        QTest::newRow("dark") << Mode::dark;
    }
    void bothThemes()
    {
        QFETCH(Mode, mode);
        m_theme->setMode(mode);
        // Resolves from the row's own mode and not through the theme service, so a switch that did
        // not reach the scene shows up as a wrong colour.
        const auto token = [mode](Tokens::Color c) { return Tokens::resolve(c, mode); };
        const QImage shot = m_window->grabWindow();
        QCOMPARE(shot.size(), m_window->size());
        QVERIFY(keepScreenshot(shot, QStringLiteral("draw-components-%1").arg(QLatin1String(QTest::currentDataTag()))));
        const auto pixel = [&](QPoint p) { return shot.pixelColor(p); };
        const QColor paper = token(Tokens::Color::paper);
        const QColor accent = token(Tokens::Color::accent);

        // Sparkline: the dot on the newest value (100, 20), the soft area under the peak.
        QVERIFY(near(pixel(at(QStringLiteral("sparkline"), 1.0, 0.5)), accent, 8));
        // The point (50, 35) in the 100 by 40 box, straight below the peak that the middle value 3
        // makes.
        QVERIFY(near(pixel(at(QStringLiteral("sparkline"), 0.5, 0.875)), blend(paper, accent, 0.12), 6));
        // The point (90, 4). A straight line from the peak at (50, 0) to the last value at (100,
        // 20) passes x 90 at y 16, so this lies above the line, on bare paper.
        QVERIFY(near(pixel(at(QStringLiteral("sparkline"), 0.9, 0.1)), paper, 2));

        // Heatmap: column 0 is all level 4, column 1 holds 0 to 3 and two outside levels.
        const auto cellCentre
            = [&](int col, int row) { return at(QStringLiteral("heatmap.cell.%1.%2").arg(col).arg(row)); };
        // Levels fill column by column: index = column * 7 + row. The list has 13 entries, so
        // column 1 ends at row 5.
        QVERIFY(near(pixel(cellCentre(0, 0)), accent, 2));
        QVERIFY(near(pixel(cellCentre(0, 6)), accent, 2));
        QVERIFY(near(pixel(cellCentre(1, 0)), token(Tokens::Color::paper3), 2));
        // Index 1 * 7 + 2 = 9 holds level 2, which is drawn as accent at 0.45.
        QVERIFY(near(pixel(cellCentre(1, 2)), blend(paper, accent, 0.45), 3));
        QVERIFY(near(pixel(cellCentre(1, 4)), token(Tokens::Color::paper3), 2)); // level 5
        // Index 2 * 7 + 0 = 14, while the last entry is at 12. A cell with no entry looks the same
        // as level 0.
        QVERIFY(near(pixel(cellCentre(2, 0)), token(Tokens::Color::paper3), 2)); // past the list

        // Avatars: the uploaded image fills its circle; the initials sit on paper3;
        // each preset shows its skin at the middle.
        QVERIFY(near(pixel(at(QStringLiteral("avatar.image"))), uploaded, 3));
        // About 1.4 px in from the corner of the 48 px box: inside the box but outside the circle.
        QVERIFY(near(pixel(at(QStringLiteral("avatar.image"), 0.03, 0.03)), paper, 2));
        // About 6 px below the top: inside the disc and above the initials, whose strokes could be
        // hit at the middle.
        QVERIFY(near(pixel(at(QStringLiteral("avatar.disc"), 0.5, 0.12)), token(Tokens::Color::paper3), 2));
        // Goes by the C++ list, while the scene names six presets by hand; one added only to the
        // list finds no item in the scene.
        for (const ProfileAvatarPreset& preset : ProfileAvatarPreset::all())
            QVERIFY2(near(pixel(at(QStringLiteral("preset.") + preset.id)), preset.skin, 3), qPrintable(preset.id));

        // The primary button runs the accent gradient corner to corner; the normal one
        // is bgRaised.
        const AppGradient gradient = Tokens::resolve(Tokens::Gradient::accentGrad, mode);
        QQuickItem* primary = item(QStringLiteral("button.primary"));
        QVERIFY(primary);
        const auto inPrimary = [&](qreal x, qreal y) { return primary->mapToScene(QPointF(x, y)).toPoint(); };
        // Four pixels in, the gradient has already moved a little off its first stop, hence the
        // wide tolerance.
        QVERIFY(near(pixel(inPrimary(4, 4)), gradient.stops.first().second, 14));
        QVERIFY(near(pixel(inPrimary(primary->width() - 5, primary->height() - 5)), gradient.stops.last().second, 14));
        // Keeps a flat fill from passing: if the two stops are close, one colour could lie within
        // 14 of both.
        QVERIFY(!near(pixel(inPrimary(4, 4)), pixel(inPrimary(primary->width() - 5, primary->height() - 5)), 10));
        // Sampled near the top edge to stay above the title.
        QVERIFY(near(pixel(at(QStringLiteral("button.normal"), 0.5, 0.12)), token(Tokens::Color::bgRaised), 2));

        // The card's shadow darkens the paper below it, and none falls above it.
        const QPoint below = at(QStringLiteral("card"), 0.5, 1.0) + QPoint(0, 5);
        // The sum of the three channels must drop by more than 4, so a rounding step of one in
        // each does not count as a shadow.
        QVERIFY2(brightness(pixel(below)) < brightness(paper) - 4, qPrintable(pixel(below).name()));
        QVERIFY(near(pixel(at(QStringLiteral("card"), 0.5, 0.0) - QPoint(0, 12)), paper, 2));

        // The dashed outline: dashes and gaps along its straight top edge.
        int dash = 0;
        int gap = 0;
        // Steps of 1.1 px along the 110 px edge, from 22 px to 88 px, which stays clear of the 12
        // px corners.
        for (qreal u = 0.2; u <= 0.8; u += 0.01) {
            const QColor c = pixel(at(QStringLiteral("dashed"), u, 0.0));
            // Smoothed dash ends are neither colour, so a sample may count in neither sum. The
            // bound for accent is loose to take in softened dashes.
            dash += near(c, accent, 40) ? 1 : 0;
            gap += near(c, paper, 6) ? 1 : 0;
        }
        // Of about 60 samples, a solid line would leave `gap` near 0 and a missing outline would
        // leave `dash` near 0; both must pass 10.
        QVERIFY2(dash > 10 && gap > 10, qPrintable(QStringLiteral("%1 dash, %2 gap").arg(dash).arg(gap)));
    }
};

QUORVIK_TEST_MAIN(tst_ComponentDrawings)

} // namespace ComponentDrawingsTests

#include "tst_ComponentDrawings.moc"
