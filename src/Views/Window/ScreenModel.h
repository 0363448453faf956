#pragma once

#include "Views/Window/WindowServices.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The model of a screen, a settings page or a walkthrough, made by that screen's QML
// (`HomeScreenModel {}`): the QML engine that makes it hands it its window's services,
// and it builds itself over them before any of its properties is read. Made in C++
// (the tests) it is built by its own constructor instead. A model names it with its
// namespace (`public quorvik::ScreenModel`): Qt 6.4's type registrar finds a base class
// only by the name the class declaration spells, and the QML tools then know the
// model is a QObject.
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
