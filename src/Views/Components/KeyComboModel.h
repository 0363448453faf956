#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A binding's token list and its written and spoken forms, for the key-cap row and
// the inline hint. `keyCode` and `modifiers` are a HotkeyBinding's fields; the tokens
// are worked out again on every read, so a new keyboard layout shows at once.
class KeyComboModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int keyCode READ keyCode WRITE setKeyCode NOTIFY changed)
    Q_PROPERTY(qint64 modifiers READ modifiers WRITE setModifiers NOTIFY changed)
    Q_PROPERTY(QStringList parts READ parts NOTIFY changed)
    Q_PROPERTY(QString titlePhrase READ titlePhrase NOTIFY changed)
    Q_PROPERTY(QString accessibilityLabel READ accessibilityLabel NOTIFY changed)
public:
    explicit KeyComboModel(QObject* parent = nullptr);

    int keyCode() const { return m_binding.keyCode; }
    void setKeyCode(int keyCode);
    qint64 modifiers() const { return m_binding.modifiers; }
    void setModifiers(qint64 modifiers);
    HotkeyBinding binding() const { return m_binding; }

    QStringList parts() const;
    QString titlePhrase() const;
    QString accessibilityLabel() const;

signals:
    void changed();

private:
    HotkeyBinding m_binding;
};

} // namespace quorvik
