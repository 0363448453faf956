#pragma once

#include <QObject>
#include <QQmlEngine>

#include <memory>

class QQuickItem;

namespace quorvik {

class ServiceContainer;

// Builds the Bluetooth-microphone notice's view on an engine of its own the first time
// the notice shows (most launches never show it: no engine, no view until then), puts
// it into the notice's panel and clips the panel to the card it draws. The view stays
// for the later notices. Does nothing when the container has no panel for it.
class BluetoothNoticeViewHost : public QObject {
    Q_OBJECT
public:
    explicit BluetoothNoticeViewHost(ServiceContainer& container, QObject* parent = nullptr);
    ~BluetoothNoticeViewHost() override;

    // Null until the notice first shows.
    QQuickItem* root() const { return m_root.get(); }

private:
    void build();

    ServiceContainer& m_container;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace quorvik
