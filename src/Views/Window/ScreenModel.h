#pragma once

#include "Views/Window/WindowServices.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The model of a screen, a settings page or a walkthrough, made by that screen's QML
// (`HomeScreenModel {}`): the QML engine that makes it hands it its window's services,
// and it builds itself over them before any of its properties is read. Made in C++
// (the tests) it is built by its own constructor instead.
class ScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS
public:
    using QObject::QObject;

protected:
    virtual void build(const WindowServices& window) = 0;

private:
    void classBegin() override { build(WindowServices::forModel(this)); }
    void componentComplete() override { }
};

} // namespace quorvik
