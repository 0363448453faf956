#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace quorvik {

// The program's in-process notifications: a name and an optional object, delivered
// synchronously to every observer on the thread that posts (the main thread).
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariant& object = {});

signals:
    void posted(const QString& name, const QVariant& object);
};

} // namespace quorvik
