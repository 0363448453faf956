#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// How one key token is drawn and spoken: the symbol that stands for it (empty when it
// is shown as its own text) and its spoken name (the token itself when it has no
// symbol form).
class KeyGlyphModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY changed)
    Q_PROPERTY(QString spokenLabel READ spokenLabel NOTIFY changed)
public:
    explicit KeyGlyphModel(QObject* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    QString symbolName() const;
    QString spokenLabel() const;

signals:
    void changed();

private:
    QString m_label;
};

} // namespace quorvik
