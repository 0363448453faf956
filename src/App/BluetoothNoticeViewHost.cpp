#include "App/BluetoothNoticeViewHost.h"

#include "App/ServiceContainer.h"
#include "Logging/Logger.h"
#include "Views/Indicator/IndicatorViewModel.h"

#include <QQmlComponent>
#include <QQuickItem>

namespace quorvik {

BluetoothNoticeViewHost::BluetoothNoticeViewHost(ServiceContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
    BluetoothMicrophoneNotificationController& notice = container.bluetoothMicrophoneNotificationController();
    if (!notice.panel())
        return;
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&m_engine);
    component.setData("import Quorvik\nBluetoothMicrophoneNotification {}\n",
        QUrl(QStringLiteral("qrc:/BluetoothNoticeViewHost.qml")));
    QObject* made = component.createWithInitialProperties(
        { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(&notice) } });
    m_root.reset(qobject_cast<QQuickItem*>(made));
    if (!m_root) {
        delete made;
        Logger(LogCategory::indicator).error("Bluetooth microphone notice failed to load: %1", component.errorString());
        return;
    }
    // The card never moves inside the panel: its rounded shape is all the panel shows.
    const QRectF card = m_root->property("cardRect").toRectF();
    const double radius = m_root->property("cardRadius").toDouble();
    m_container.shapeBluetoothNoticePanel(IndicatorViewModel::capsuleShape(card, radius));
    m_container.hostBluetoothNoticeView(m_root.get());
}

BluetoothNoticeViewHost::~BluetoothNoticeViewHost()
{
    if (m_root)
        m_container.hostBluetoothNoticeView(nullptr);
}

} // namespace quorvik
