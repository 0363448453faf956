#include "Views/Components/MenuBarIcon.h"

#include <QIconEngine>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace quorvik::MenuBarIcon {

namespace {

// One artwork (data/icons/quorvik.svg) at the sizes the tray, the window frame and the
// launchers ask for; the smallest first, as the tray's own size. Each size's file is
// read when it is first drawn: a launch draws only the tray's.
class ArtworkEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const QPixmap& best = artwork(std::max(size.width(), size.height()));
        if (mode == QIcon::Normal)
            return best.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Disabled and selected looks as Qt draws them for any other icon.
        return QIcon(best).pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> list;
        for (const int side : sides)
            list.append(QSize(side, side));
        return list;
    }
    QIconEngine* clone() const override { return new ArtworkEngine(*this); }
    QString key() const override { return QStringLiteral("MenuBarIcon"); }

private:
    static constexpr int sides[] = { size, 2 * size, 48, 256 };

    // The smallest file at least `side` wide, else the largest.
    const QPixmap& artwork(int side) const
    {
        int chosen = sides[std::size(sides) - 1];
        for (const int candidate : sides) {
            if (candidate >= side) {
                chosen = candidate;
                break;
            }
        }
        QPixmap& kept = (*m_read)[chosen];
        if (kept.isNull()) {
            // Read as the PNG it is, by Qt's own decoder: left to guess, the reader
            // opens every image plugin installed to ask each about the file, tens of
            // milliseconds before the tray icon's first frame.
            QImageReader reader(QStringLiteral(":/icons/quorvik-%1.png").arg(chosen), "png");
            reader.setAutoDetectImageFormat(false);
            kept = QPixmap::fromImage(reader.read());
        }
        return kept;
    }

    // Shared by the copies Qt makes of the icon.
    std::shared_ptr<QMap<int, QPixmap>> m_read = std::make_shared<QMap<int, QPixmap>>();
};

} // namespace

QIcon icon()
{
    return QIcon(new ArtworkEngine);
}

} // namespace quorvik::MenuBarIcon
