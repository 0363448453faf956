#include "App/IndicatorViewHost.h"

#include "App/ServiceContainer.h"
#include "Logging/Logger.h"
#include "Views/Indicator/IndicatorImageProvider.h"
#include "Views/Indicator/IndicatorViewModel.h"
#include "Views/Theme/Tokens.h"

#include <QQmlComponent>
#include <QQuickItem>

namespace quorvik {

std::unique_ptr<QQuickItem> loadPanelView(
    QQmlEngine& engine, const QByteArray& type, QObject* controller, const QString& what)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import Quorvik\n" + type + " {}\n", QUrl(QStringLiteral("qrc:/") + type + ".qml"));
    QObject* made = component.createWithInitialProperties(
        { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller) } });
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(made));
    if (!root) {
        delete made;
        Logger(LogCategory::indicator).error("%1 failed to load: %2", what, component.errorString());
    }
    return root;
}

IndicatorViewHost::IndicatorViewHost(ServiceContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
    if (!container.indicator().panel())
        return;
    Tokens::setThemeService(&container.theme());
    IndicatorImageProvider::install(m_engine);
    m_root = loadPanelView(m_engine, "IndicatorView", &container.indicator(), QStringLiteral("Indicator view"));
    if (!m_root)
        return;
    auto* model = m_root->property("viewModel").value<IndicatorViewModel*>();
    if (model) {
        connect(model, &IndicatorViewModel::drawnShapeChanged, this,
            [this](const QList<QRect>& shape) { m_container.shapeIndicatorPanel(shape); });
        m_container.shapeIndicatorPanel(model->drawnShape());
    }
    m_container.hostIndicatorView(m_root.get());
}

IndicatorViewHost::~IndicatorViewHost()
{
    if (m_root)
        m_container.hostIndicatorView(nullptr);
}

} // namespace quorvik
