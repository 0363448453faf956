#include "App/MinimalMainWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace quorvik {

MinimalMainWindow::MinimalMainWindow(QWindow* parent)
    : QRasterWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setTitle(QStringLiteral("Quorvik"));
    resize(720, 480);
}

void MinimalMainWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette palette = QGuiApplication::palette();
    painter.fillRect(QRect(QPoint(), size()), palette.color(QPalette::Window));
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(QRect(QPoint(), size()), Qt::AlignCenter, QStringLiteral("Quorvik"));
}

} // namespace quorvik
