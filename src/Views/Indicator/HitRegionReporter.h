#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// An invisible item that tells an indicator-style controller where a clickable part
// of its view is: its bounds in the window's coordinates, sent to `target`'s
// `reportHitRect(int region, QRectF rect)` whenever they change. An ancestor can move
// it without any signal reaching it, so it measures again after every animation step
// of its window. It takes no input itself.
class HitRegionReporter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int region READ region WRITE setRegion NOTIFY regionChanged)
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)
public:
    explicit HitRegionReporter(QQuickItem* parent = nullptr);
    ~HitRegionReporter() override;

    int region() const { return m_region; }
    void setRegion(int region);
    QObject* target() const { return m_target; }
    void setTarget(QObject* target);

    // Forgets the last report, so the next measure reports even an unchanged rectangle
    // (a controller that starts over, as at a new prompt, needs them again).
    Q_INVOKABLE void reportAgain();
    // Measures now, and reports a change.
    Q_INVOKABLE void measure();

signals:
    void regionChanged();
    void targetChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void watch(QQuickWindow* window);

    int m_region = -1;
    QPointer<QObject> m_target;
    QMetaObject::Connection m_frames;
    std::optional<QRectF> m_reported;
};

} // namespace quorvik
