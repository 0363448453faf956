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
    // The controller announces a prompt before it brings the panel up: the view is in
    // the panel by the time it maps.
    connect(&notice, &BluetoothMicrophoneNotificationController::promptChanged, this, [this, &notice] {
        if (!m_engine && notice.hasPrompt())
            build();
    });
}

void BluetoothNoticeViewHost::build()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_root = loadPanelView(*m_engine, "BluetoothMicrophoneNotification",
        &m_container.bluetoothMicrophoneNotificationController(), QStringLiteral("Bluetooth microphone notice"));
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
