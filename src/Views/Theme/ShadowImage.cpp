#include "Views/Theme/ShadowImage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvik::ShadowImage {

namespace {

// One horizontal, then one vertical running-sum pass of a box of 2r+1 pixels over every
// channel of a premultiplied image; three of them come close to a Gaussian blur.
void boxBlur(QImage& image, int r)
{
    if (r <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(std::max(w, h));
    // The pixels once: QImage::scanLine checks for a detach on every call, which for
    // every channel of every pixel cost more than the blur itself.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const auto pass = [&](bool horizontal, int channel) {
        const int outer = horizontal ? h : w;
        const int n = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            const auto at = [&](int i) -> uchar& {
                return horizontal ? bits[o * stride + i * 4 + channel] : bits[i * stride + o * 4 + channel];
            };
            for (int i = 0; i < n; ++i)
                line[i] = at(i);
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < n) ? line[i] : 0;
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / (2 * r + 1));
                const int out = i - r;
                const int in = i + r + 1;
                sum += (in < n ? line[in] : 0) - (out >= 0 ? line[out] : 0);
            }
        }
    };
    for (int channel = 0; channel < 4; ++channel) {
        pass(true, channel);
        pass(false, channel);
    }
}

} // namespace

int margin(qreal blurRadius)
{
    return int(std::ceil(std::max<qreal>(blurRadius, 0) * 1.5)) + 1;
}

QImage rounded(QSizeF shape, qreal cornerRadius, qreal blurRadius, const QColor& color)
{
    if (shape.width() <= 0 || shape.height() <= 0)
        return {};
    const int room = margin(blurRadius);
    const QSize size(int(std::ceil(shape.width())) + 2 * room, int(std::ceil(shape.height())) + 2 * room);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QRectF rect(room, room, shape.width(), shape.height());
        const qreal corner = std::clamp<qreal>(cornerRadius, 0, std::min(rect.width(), rect.height()) / 2);
        painter.drawRoundedRect(rect, corner, corner);
    }
    // A shadow radius is about two standard deviations of its blur.
    const double sigma = blurRadius / 2;
    const int box = int(std::lround(std::sqrt(12 * sigma * sigma / 3 + 1) / 2 - 0.5));
    for (int i = 0; i < 3; ++i)
        boxBlur(image, std::max(box, blurRadius > 0 ? 1 : 0));
    return image;
}

} // namespace quorvik::ShadowImage
