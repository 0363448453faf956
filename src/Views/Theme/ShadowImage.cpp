#include "Views/Theme/ShadowImage.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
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

constexpr int blurPasses = 3;

// The half width of each of the box passes that make a blur of `blurRadius`.
int boxRadius(qreal blurRadius)
{
    // A shadow radius is about two standard deviations of its blur.
    const double sigma = blurRadius / 2;
    const int box = int(std::lround(std::sqrt(12 * sigma * sigma / blurPasses + 1) / 2 - 0.5));
    return std::max(box, blurRadius > 0 ? 1 : 0);
}

qreal clampedCorner(QSizeF shape, qreal cornerRadius)
{
    return std::clamp<qreal>(cornerRadius, 0, std::min(shape.width(), shape.height()) / 2);
}

// `shape`, already known not to be empty, with a corner that fits it.
QImage blurred(QSizeF shape, qreal corner, qreal blurRadius, const QColor& color)
{
    const int room = margin(blurRadius);
    const QSize size(int(std::ceil(shape.width())) + 2 * room, int(std::ceil(shape.height())) + 2 * room);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(room, room, shape.width(), shape.height()), corner, corner);
    }
    const int box = boxRadius(blurRadius);
    for (int i = 0; i < blurPasses; ++i)
        boxBlur(image, box);
    return image;
}

// The patches last blurred, newest first. Every window's scene graph asks for them, and
// with a threaded render loop each window paints on a thread of its own.
struct PatchKey {
    QSizeF shape;
    qreal corner = 0;
    qreal blurRadius = 0;
    QRgba64 color;

    bool operator==(const PatchKey& other) const
    {
        return shape == other.shape && qFuzzyCompare(corner + 1, other.corner + 1)
            && qFuzzyCompare(blurRadius + 1, other.blurRadius + 1) && color == other.color;
    }
};

class PatchImages {
public:
    QImage image(const PatchKey& key)
    {
        {
            const QMutexLocker lock(&m_mutex);
            const auto found
                = std::find_if(m_kept.begin(), m_kept.end(), [&](const auto& kept) { return kept.first == key; });
            if (found != m_kept.end()) {
                std::rotate(m_kept.begin(), found, found + 1);
                return m_kept.front().second;
            }
        }
        const QImage made = blurred(key.shape, key.corner, key.blurRadius, QColor::fromRgba64(key.color));
        const QMutexLocker lock(&m_mutex);
        m_kept.insert(m_kept.begin(), { key, made });
        if (m_kept.size() > kept)
            m_kept.pop_back();
        return made;
    }

private:
    // Enough for every corner, blur and colour on screen at once in both themes, and the
    // shapes too short to stretch.
    static constexpr std::size_t kept = 64;
    QMutex m_mutex;
    std::vector<std::pair<PatchKey, QImage>> m_kept;
};

PatchImages& patchImages()
{
    static PatchImages images;
    return images;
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
    return blurred(shape, clampedCorner(shape, cornerRadius), blurRadius, color);
}

Patch roundedPatch(QSizeF shape, qreal cornerRadius, qreal blurRadius, const QColor& color)
{
    if (shape.width() <= 0 || shape.height() <= 0)
        return {};
    const int room = margin(blurRadius);
    const qreal corner = clampedCorner(shape, cornerRadius);
    // How far in from an end of the shape a pixel's blur still sees the corner: the
    // corner itself and every box pass's half width.
    const int reach = int(std::ceil(corner)) + blurPasses * boxRadius(blurRadius);
    const int straight = 2 * reach + 1;
    struct Axis {
        qreal length; // of the shape drawn into the patch
        int fixedStart;
        int fixedEnd;
    };
    const auto axis = [&](qreal length) -> Axis {
        if (length < straight)
            return { length, int(std::ceil(length)) + 2 * room, 0 };
        return { qreal(straight), room + reach, room + reach };
    };
    const Axis across = axis(shape.width());
    const Axis down = axis(shape.height());
    const PatchKey key { QSizeF(across.length, down.length), corner, blurRadius, color.rgba64() };
    return { patchImages().image(key), QMargins(across.fixedStart, down.fixedStart, across.fixedEnd, down.fixedEnd) };
}

QList<Piece> layout(const Patch& patch, QSizeF size)
{
    if (patch.image.isNull())
        return {};
    struct Span {
        qreal from;
        qreal to;
        int sourceFrom;
        int sourceTo;
    };
    // The fixed start, the stretch and the fixed end along one axis.
    const auto spans = [](qreal length, int image, int start, int end) {
        const qreal endFrom = std::max<qreal>(start, length - end);
        return std::array<Span, 3> { Span { 0, qreal(start), 0, start },
            Span { qreal(start), endFrom, start, image - end }, Span { endFrom, endFrom + end, image - end, image } };
    };
    const auto columns = spans(size.width(), patch.image.width(), patch.fixed.left(), patch.fixed.right());
    const auto rows = spans(size.height(), patch.image.height(), patch.fixed.top(), patch.fixed.bottom());
    QList<Piece> pieces;
    for (const Span& row : rows) {
        for (const Span& column : columns) {
            if (column.to <= column.from || row.to <= row.from || column.sourceTo <= column.sourceFrom
                || row.sourceTo <= row.sourceFrom)
                continue;
            pieces.append({ QRectF(QPointF(column.from, row.from), QPointF(column.to, row.to)),
                QRect(QPoint(column.sourceFrom, row.sourceFrom), QPoint(column.sourceTo - 1, row.sourceTo - 1)) });
        }
    }
    return pieces;
}

} // namespace quorvik::ShadowImage
