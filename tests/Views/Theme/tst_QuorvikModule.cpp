/*
 * Loads a small QML scene that imports the Quorvik module and checks that its tokens, fonts and
 * symbol icons reach QML with the right values. The scene copies tokens into plain properties,
 * which the test reads back from C++ by name. It then switches the theme on the same live scene,
 * so the second round of checks passes only if the bindings re-evaluate. The theme service is a
 * local handed to a static setter, so it must be in place before the scene is built and withdrawn
 * before the function ends.
 */
#include "Config/UserDefaults.h"
#include "Shell/ThemeService.h"
#include "Views/Theme/Tokens.h"

#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace QuorvikModuleTests {

using namespace quorvik;

class tst_QuorvikModule : public QObject {
    Q_OBJECT
private slots:
    void loadsAndFollowsTheTheme()
    {
        // Declared before the service that takes a reference to it, so it is destroyed after that
        // service.
        auto defaults = UserDefaults::makeTemporary();
        ThemeService theme(*defaults, [](ThemeService::Mode) {});
        Tokens::setThemeService(&theme);

        QQmlEngine engine;
        // Lets the engine look for the Quorvik module among the resources compiled into the
        // binary.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Quorvik
            Rectangle {
                width: 100; height: 40
                color: Tokens.paper
                property color shadow: Tokens.cardShadow.color
                property color gradientEnd: Tokens.accentGrad.colors[1]
                // Two stops: the third typed stop repeats the last.
                property color gradientThird: Tokens.accentGrad.color2
                property real gradientThirdAt: Tokens.accentGrad.position2
                property real gradientEndX: Tokens.accentGrad.endX
                property int eyebrowPixels: Tokens.eyebrowFont.pixelSize
                property int monoPixels: Tokens.mono(11.5, Font.Medium).pixelSize
                property alias icon: icon
                property alias keyCap: keyCap
                SymbolIcon { id: icon; name: "xmark"; size: 16 }
                SymbolIcon { id: keyCap; name: "shift"; fallback: "⇧" }
            }
        )",
            QUrl(QStringLiteral("qrc:/tst_QuorvikModule.qml")));
        // create() returns null when the QML does not compile or an import is missing; errorString
        // then tells which, so the check must come before the first property read.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));

        // No mode has been set yet, and the fresh temporary defaults resolve to light: paper is
        // white.
        QCOMPARE(root->property("color").value<QColor>(), QColor(Qt::white));
        QCOMPARE(root->property("shadow").value<QColor>(), QColor(0x17, 0x14, 0x32, 13));
        QCOMPARE(root->property("gradientEnd").value<QColor>(), QColor(0x4d, 0x43, 0xe0));
        QCOMPARE(root->property("gradientThird").value<QColor>(), QColor(0x4d, 0x43, 0xe0));
        QCOMPARE(root->property("gradientThirdAt").toReal(), 1.0);
        QCOMPARE(root->property("gradientEndX").toReal(), 1.0);
        QCOMPARE(root->property("eyebrowPixels").toInt(), 11);
        // The requested 11.5 passes through the same rounding as on the C++ side and arrives as
        // 12.
        QCOMPARE(root->property("monoPixels").toInt(), 12);
        auto* icon = root->property("icon").value<QObject*>();
        // "xmark" has a glyph in the icon font, so the text is that one codepoint and the font
        // family must be the icon font to draw it.
        QCOMPARE(icon->property("text").toString(), QString(QChar(0xe5cd)));
        QCOMPARE(icon->property("font").value<QFont>().family(), QStringLiteral("Material Icons"));
        QCOMPARE(icon->property("color").value<QColor>(), QColor(0x16, 0x16, 0x20));
        auto* keyCap = root->property("keyCap").value<QObject*>();
        // "shift" has no glyph in the symbol table, so the item shows its fallback character.
        QCOMPARE(keyCap->property("text").toString(), QStringLiteral("⇧"));

        theme.setMode(ThemeService::Mode::dark);
        // Nothing is reloaded between the two rounds: the same root and icon objects must now
        // report the dark values.
        QCOMPARE(root->property("color").value<QColor>(), QColor(0x18, 0x18, 0x1d));
        QCOMPARE(root->property("shadow").value<QColor>(), QColor(0, 0, 0, 51));
        QCOMPARE(root->property("gradientEnd").value<QColor>(), QColor(0x6f, 0x63, 0xf5));
        QCOMPARE(root->property("gradientThird").value<QColor>(), QColor(0x6f, 0x63, 0xf5));
        QCOMPARE(icon->property("color").value<QColor>(), QColor(0xf2, 0xf1, 0xf7));

        // The scene goes first, while the service its bindings read is still set. The static
        // pointer is then cleared because the service is about to leave scope.
        root.reset();
        Tokens::setThemeService(nullptr);
    }
};

QUORVIK_TEST_MAIN(tst_QuorvikModule)

} // namespace QuorvikModuleTests

#include "tst_QuorvikModule.moc"
