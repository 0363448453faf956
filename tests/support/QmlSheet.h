#pragma once

#include "support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace quorvik::test {

// A piece of QML of the module "Quorvik" on a window of its own: the test gives the
// root item's source, optional initial properties, and finds items by objectName.
// The program's fonts and Tokens must be set up by the caller (AppFonts,
// Tokens::setThemeService) before the first sheet of an engine.
class QmlSheet {
public:
    using Prepare = std::function<void(QQmlEngine&)>;

    // `prepare` runs on the engine before the source loads (image providers, say).
    explicit QmlSheet(const QByteArray& source, const QVariantMap& properties = {}, QSize size = QSize(640, 480),
        const Prepare& prepare = {})
    {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        if (prepare)
            prepare(m_engine);
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Quorvik\n" + source, QUrl(QStringLiteral("qrc:/sheet.qml")));
        m_root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!m_root) {
            m_errors = component.errorString();
            return;
        }
        m_window.resize(size);
        m_root->setParentItem(m_window.contentItem());
    }
    ~QmlSheet()
    {
        m_root.reset();
        m_window.close();
    }
    QmlSheet(const QmlSheet&) = delete;
    QmlSheet& operator=(const QmlSheet&) = delete;

    bool ok() const { return m_root != nullptr; }
    QString errors() const { return m_errors; }
    QQmlEngine& engine() { return m_engine; }
    QQuickWindow& window() { return m_window; }
    QQuickItem* root() const { return m_root.get(); }

    bool show()
    {
        m_window.show();
        m_window.raise();
        m_window.requestActivate();
        return QTest::qWaitForWindowExposed(&m_window);
    }

    // By objectName; "a/b" is the first "b" below the first "a".
    QQuickItem* item(const QString& path) const
    {
        QQuickItem* found = m_root.get();
        for (const QString& name : path.split(QLatin1Char('/')))
            found = findItem(found, name);
        return found;
    }
    QList<QQuickItem*> items(const QString& name) const
    {
        QList<QQuickItem*> out;
        collect(m_root.get(), name, out);
        return out;
    }
    // A point of an item, in item coordinates, on the screen and in the window.
    static QPoint global(QQuickItem* item, QPointF at) { return item->mapToGlobal(at).toPoint(); }
    static QPoint inWindow(QQuickItem* item, QPointF at) { return item->mapToScene(at).toPoint(); }
    static QPointF centre(QQuickItem* item) { return QPointF(item->width() / 2, item->height() / 2); }

private:
    static void collect(QQuickItem* parent, const QString& name, QList<QQuickItem*>& out)
    {
        if (!parent)
            return;
        if (parent->objectName() == name)
            out.append(parent);
        for (QQuickItem* child : parent->childItems())
            collect(child, name, out);
    }

    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
    QString m_errors;
};

} // namespace quorvik::test
