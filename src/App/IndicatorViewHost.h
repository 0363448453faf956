#pragma once

#include <QObject>
#include <QQmlEngine>

#include <memory>

class QQuickItem;

namespace quorvik {

class ServiceContainer;

// Makes `type` of the Quorvik module as a panel's root view on `engine`, with
// `controller` as its controller; logs "<what> failed to load" and gives null when
// the view can't be made.
std::unique_ptr<QQuickItem> loadPanelView(
    QQmlEngine& engine, const QByteArray& type, QObject* controller, const QString& what);

// Builds the indicator's root view once, on an engine of its own, puts it into the
// indicator's panel and keeps the panel's visible shape on what the view draws. Does
// nothing when the container has no panel.
class IndicatorViewHost : public QObject {
    Q_OBJECT
public:
    explicit IndicatorViewHost(ServiceContainer& container, QObject* parent = nullptr);
    ~IndicatorViewHost() override;

    QQuickItem* root() const { return m_root.get(); }

private:
    ServiceContainer& m_container;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace quorvik
