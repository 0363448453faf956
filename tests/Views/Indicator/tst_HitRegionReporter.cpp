#include "Views/Indicator/HitRegionReporter.h"

#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace HitRegionReporterTests {

using namespace quorvik;

namespace {

// Records what a controller would be told.
class Target : public QObject {
    Q_OBJECT
public:
    QList<QPair<int, QRectF>> reports;
    Q_INVOKABLE void reportHitRect(int region, const QRectF& rect) { reports.append({ region, rect }); }
};

} // namespace

class tst_HitRegionReporter : public QObject {
    Q_OBJECT
private slots:
    void reportsMovesOfItsAncestors()
    {
        QQuickWindow window;
        window.resize(300, 120);
        // Built as a view would build it: through the module.
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Quorvik
            Item {
                property alias group: group
                property alias reporter: reporter
                Item {
                    id: group
                    x: 20; y: 10; width: 200; height: 80
                    HitRegionReporter { id: reporter; x: 5; y: 6; width: 30; height: 20 }
                }
            }
        )",
            QUrl(QStringLiteral("qrc:/tst_HitRegionReporter.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        qobject_cast<QQuickItem*>(root.get())->setParentItem(window.contentItem());
        auto& group = *root->property("group").value<QQuickItem*>();
        auto* made = qobject_cast<HitRegionReporter*>(root->property("reporter").value<QObject*>());
        QVERIFY(made);
        auto& reporter = *made;
        Target target;
        reporter.setRegion(9);
        reporter.setTarget(&target);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTRY_COMPARE(target.reports.size(), 1);
        QCOMPARE(target.reports.last(), (QPair<int, QRectF>(9, QRectF(25, 16, 30, 20))));

        // The ancestor moves; the reporter itself is told nothing. (These items draw
        // nothing, so the test asks for the frame that drawn content would cause.)
        group.setPosition({ 40, 30 });
        window.update();
        QTRY_COMPARE(target.reports.size(), 2);
        QCOMPARE(target.reports.last().second, QRectF(45, 36, 30, 20));

        // Frames with nothing moved report nothing; asked again, it reports once more.
        QSignalSpy frames(&window, &QQuickWindow::afterAnimating);
        window.update();
        QTRY_VERIFY(frames.size() >= 1);
        QCOMPARE(target.reports.size(), 2);
        reporter.reportAgain();
        QCOMPARE(target.reports.size(), 3);
        QCOMPARE(target.reports.last().second, QRectF(45, 36, 30, 20));

        // Hidden, it stays quiet.
        reporter.setVisible(false);
        group.setPosition({ 0, 0 });
        window.update();
        QCoreApplication::processEvents();
        QCOMPARE(target.reports.size(), 3);
    }
};

QUORVIK_TEST_MAIN(tst_HitRegionReporter)

} // namespace HitRegionReporterTests

#include "tst_HitRegionReporter.moc"
