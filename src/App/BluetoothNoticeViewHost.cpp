#include "App/BluetoothNoticeViewHost.h"

#include "App/IndicatorViewHost.h"
#include "App/ServiceContainer.h"
#include "Views/Indicator/IndicatorViewModel.h"

#include <QQuickItem>

namespace quorvik {

BluetoothNoticeViewHost::BluetoothNoticeViewHost(ServiceContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
    BluetoothMicrophoneNotificationController& notice = container.bluetoothMicrophoneNotificationController();
    if (!notice.panel())
        return;
    m_root = loadPanelView(
        m_engine, "BluetoothMicrophoneNotification", &notice, QStringLiteral("Bluetooth microphone notice"));
    if (!m_root)
        return;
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
