#pragma once

#include <QObject>
#include <QQmlEngine>

#include <memory>

class QQuickItem;

namespace quorvik {

class ServiceContainer;

// Builds the Bluetooth-microphone notice's view once, on an engine of its own, puts it
// into the notice's panel and clips the panel to the card it draws. Does nothing when
// the container has no panel for it.
class BluetoothNoticeViewHost : public QObject {
    Q_OBJECT
public:
    explicit BluetoothNoticeViewHost(ServiceContainer& container, QObject* parent = nullptr);
    ~BluetoothNoticeViewHost() override;

    QQuickItem* root() const { return m_root.get(); }

private:
    ServiceContainer& m_container;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace quorvik
