/*
 * Lets QML choose key cap metrics by a size name. Only the name is stored; each metric getter
 * looks up the whole set again, so the values can't drift from the name.
 */
#pragma once

#include "Views/Components/KeyCapSize.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// A key cap's metrics for its size by name ("sm", "md", "lg", "xl"; any other name is
// "sm").
class KeyCapModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(qreal fontSize READ fontSize NOTIFY changed)
    Q_PROPERTY(qreal hPad READ hPad NOTIFY changed)
    Q_PROPERTY(qreal vPad READ vPad NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius NOTIFY changed)
    Q_PROPERTY(qreal minWidth READ minWidth NOTIFY changed)
    Q_PROPERTY(qreal minHeight READ minHeight NOTIFY changed)
public:
    explicit KeyCapModel(QObject* parent = nullptr);

    static std::optional<KeyCapSize> sizeNamed(const QString& name);

    QString size() const { return m_size; }
    void setSize(const QString& size);
    // The fallback is applied here and not in the setter, so `size` still reads back an unknown
    // name. "lg" gives a font size of 18, while "LG" matches nothing and gives the 11 of "sm".
    KeyCapMetrics metrics() const { return KeyCapMetrics::of(sizeNamed(m_size).value_or(KeyCapSize::sm)); }
    qreal fontSize() const { return metrics().fontSize; }
    qreal hPad() const { return metrics().hPad; }
    qreal vPad() const { return metrics().vPad; }
    qreal radius() const { return metrics().radius; }
    qreal minWidth() const { return metrics().minWidth; }
    qreal minHeight() const { return metrics().minHeight; }

signals:
    // Shared by the name and the metrics, as a new name may alter them all.
    void changed();

private:
    QString m_size = QStringLiteral("sm");
};

} // namespace quorvik
