#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// The texts a screen header shows: its crumb in capitals and its title's
// accessibility identifier.
class MainHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString crumb READ crumb WRITE setCrumb NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString displayCrumb READ displayCrumb NOTIFY changed)
    Q_PROPERTY(QString titleIdentifier READ titleIdentifier NOTIFY changed)
public:
    explicit MainHeaderModel(QObject* parent = nullptr);

    QString crumb() const { return m_crumb; }
    void setCrumb(const QString& crumb);
    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString displayCrumb() const;
    QString titleIdentifier() const;

signals:
    void changed();

private:
    QString m_crumb;
    QString m_title;
};

} // namespace quorvik
