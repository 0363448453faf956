#include "Views/Indicator/IndicatorImageProvider.h"

#include "Views/Components/MenuBarIcon.h"
#include "Views/Theme/ShadowImage.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQmlEngine>

#include <algorithm>

namespace quorvik {

namespace {

struct IconStore {
    QMutex mutex;
    QString key;
    QImage icon;
};

IconStore& icons()
{
    static IconStore store;
    return store;
}

} // namespace

IndicatorImageProvider::IndicatorImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

void IndicatorImageProvider::install(QQmlEngine& engine)
{
    if (!engine.imageProvider(QStringLiteral("indicator")))
        engine.addImageProvider(QStringLiteral("indicator"), new IndicatorImageProvider);
}

void IndicatorImageProvider::setAppIcon(const QString& key, const QImage& icon)
{
    QMutexLocker lock(&icons().mutex);
    icons().key = key;
    icons().icon = icon;
}

int IndicatorImageProvider::shadowMargin(double radius)
{
    return ShadowImage::margin(radius);
}

QImage IndicatorImageProvider::shadow(QSize capsule, double radius, int alpha)
{
    const double corner = std::min(capsule.width(), capsule.height()) / 2.0;
    return ShadowImage::rounded(capsule, corner, radius, QColor(0, 0, 0, std::clamp(alpha, 0, 255)));
}

QImage IndicatorImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(requestedSize);
    QImage image;
    if (id.startsWith(QLatin1String("app/"))) {
        QMutexLocker lock(&icons().mutex);
        if (id.mid(4) == icons().key)
            image = icons().icon;
    } else if (id == QLatin1String("menubar")) {
        image = MenuBarIcon::icon().pixmap(28, 28).toImage();
    } else if (id.startsWith(QLatin1String("shadow/"))) {
        const QStringList parts = id.mid(7).split(QLatin1Char('/'));
        const QStringList dims = parts.value(0).split(QLatin1Char('x'));
        bool ok[4] = {};
        const int w = dims.value(0).toInt(&ok[0]);
        const int h = dims.value(1).toInt(&ok[1]);
        const double radius = parts.value(1).toDouble(&ok[2]);
        const int alpha = parts.value(2).toInt(&ok[3]);
        if (ok[0] && ok[1] && ok[2] && ok[3] && w > 0 && h > 0 && w <= 2048 && h <= 2048 && radius >= 0 && radius <= 64)
            image = shadow(QSize(w, h), radius, alpha);
    }
    if (size)
        *size = image.size();
    return image;
}

} // namespace quorvik
