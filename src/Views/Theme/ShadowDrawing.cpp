/*
 * Paints a blurred shadow as a scene-graph node whose children each draw one rectangle of a shared
 * texture. Setters and size changes request an update; the paint step then asks ShadowImage for
 * the patch, uploads it if its image changed, and matches the child nodes to the pieces of the
 * layout. Nodes are reused between updates, so a resize that keeps the same image only adjusts
 * rectangles.
 */
#include "Views/Theme/ShadowDrawing.h"

#include "Views/Theme/ShadowImage.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace quorvik {

namespace {

// The shadow's pieces over one texture of its patch: the node owns the texture, the
// pieces only draw it.
class ShadowNode : public QSGNode {
public:
    ShadowNode() = default;
    ShadowNode(const ShadowNode&) = delete;
    ShadowNode& operator=(const ShadowNode&) = delete;
    ~ShadowNode() override
    {
        // The pieces go before the texture they draw.
        while (QSGNode* piece = firstChild()) {
            removeChildNode(piece);
            delete piece;
        }
        delete texture;
    }

    QSGTexture* texture = nullptr;
    qint64 imageKey = 0;
};

} // namespace

ShadowDrawing::ShadowDrawing(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ShadowDrawing::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit shadowChanged();
    update();
}

void ShadowDrawing::setBlurRadius(qreal radius)
{
    // qFuzzyCompare is relative and does not work when one value is zero, so both sides are
    // shifted by 1.
    if (qFuzzyCompare(radius + 1, m_blurRadius + 1))
        return;
    m_blurRadius = radius;
    emit shadowChanged();
    update();
}

void ShadowDrawing::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    emit shadowChanged();
    update();
}

int ShadowDrawing::margin() const
{
    return ShadowImage::margin(m_blurRadius);
}

void ShadowDrawing::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* ShadowDrawing::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data)
{
    Q_UNUSED(data);
    auto* node = static_cast<ShadowNode*>(old);
    // The item includes the margins, so they come off again: blur 10 gives a margin of 16, and an
    // item 232 wide has a shape 200 wide.
    const QSizeF shape(width() - 2 * margin(), height() - 2 * margin());
    const ShadowImage::Patch patch = m_color.alpha() == 0
        ? ShadowImage::Patch {}
        : ShadowImage::roundedPatch(shape, m_cornerRadius, m_blurRadius, m_color);
    // A transparent colour or a shape with no area gives a null image. The old node is deleted and
    // null returned, so the scene graph keeps no pointer to it.
    if (patch.image.isNull()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShadowNode;
    if (!node->texture || node->imageKey != patch.image.cacheKey()) {
        QSGTexture* texture = window()->createTextureFromImage(patch.image, QQuickWindow::TextureHasAlphaChannel);
        // Pieces switch to the new texture before the old one is deleted, so none is left pointing
        // at freed memory.
        for (QSGNode* piece = node->firstChild(); piece; piece = piece->nextSibling())
            static_cast<QSGImageNode*>(piece)->setTexture(texture);
        delete node->texture;
        node->texture = texture;
        node->imageKey = patch.image.cacheKey();
    }

    QSGNode* next = node->firstChild();
    for (const ShadowImage::Piece& piece : ShadowImage::layout(patch, size())) {
        QSGImageNode* image = static_cast<QSGImageNode*>(next);
        if (image) {
            next = next->nextSibling();
        } else {
            image = window()->createImageNode();
            // The parent node deletes the shared texture; a piece that owned it would free it
            // under the others.
            image->setOwnsTexture(false);
            // A stretched piece repeats one row or column of pixels; smoothing would
            // mix in its neighbours.
            image->setFiltering(QSGTexture::Nearest);
            image->setTexture(node->texture);
            node->appendChildNode(image);
        }
        image->setRect(piece.target);
        image->setSourceRect(piece.source);
    }
    // Pieces left over are removed: when the width becomes too short to stretch, nine can become
    // three.
    while (next) {
        QSGNode* spare = next;
        next = next->nextSibling();
        node->removeChildNode(spare);
        delete spare;
    }
    return node;
}

} // namespace quorvik
