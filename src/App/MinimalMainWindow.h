#pragma once

#include <QRasterWindow>

namespace quorvik {

// A stand-in for the main window until its screens exist: a plain window with the
// program's name, so that routing has something to bring forward.
class MinimalMainWindow : public QRasterWindow {
    Q_OBJECT
public:
    explicit MinimalMainWindow(QWindow* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quorvik
