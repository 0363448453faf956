#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// What one transform's card shows.
struct TransformCardContent {
    Q_GADGET
    QML_VALUE_TYPE(transformCardContent)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString glyph MEMBER glyph)
    Q_PROPERTY(bool builtIn MEMBER builtIn)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(bool hasHotkey MEMBER hasHotkey)
    Q_PROPERTY(int keyCode MEMBER keyCode)
    Q_PROPERTY(int modifiers MEMBER modifiers)
    Q_PROPERTY(QString tooltip MEMBER tooltip)
public:
    QString id; // the upper-case UUID
    QString name;
    QString description; // "No description." for none
    QString glyph; // a known symbol, else the neutral one
    bool builtIn = false;
    QString kind; // its label: "built-in" or "custom"
    bool hasHotkey = false;
    int keyCode = 0xFFFF;
    int modifiers = 0;
    QString tooltip;

    bool operator==(const TransformCardContent&) const = default;
};

} // namespace quorvik
