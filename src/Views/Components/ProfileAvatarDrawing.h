#pragma once

#include "Views/Components/ProfileAvatarPreset.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace quorvik {

// The round avatar of a preset (drawn from its shapes at the item's size, so it is
// sharp at any size) or of an uploaded image (filling the circle, the overflow cut
// off). With neither it paints nothing and the initials beneath show.
class ProfileAvatarDrawing : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString presetID READ presetID WRITE setPresetID NOTIFY drawingChanged)
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY drawingChanged)
public:
    explicit ProfileAvatarDrawing(QQuickItem* parent = nullptr);

    // A preset wins over an image.
    QString presetID() const { return m_presetID; }
    void setPresetID(const QString& id);
    QImage image() const { return m_image; }
    void setImage(const QImage& image);

    // A preset's figure in a circle of side `size` at the painter's origin, with its
    // outline.
    static void paintPreset(QPainter& painter, const ProfileAvatarPreset& preset, qreal size);
    // `image` scaled to fill a circle of side `size` at the painter's origin.
    static void paintImage(QPainter& painter, const QImage& image, qreal size);

    void paint(QPainter* painter) override;

signals:
    void drawingChanged();

private:
    QString m_presetID;
    QImage m_image;
};

} // namespace quorvik
