#pragma once

#include "Backend/HttpCancellation.h"
#include "Views/Window/ScreenModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class UpdateService;
class UsageService;

// The About page: the program's version, build number and channel, "Check for
// Updates…" while the updater can check, and one usage refresh each time the page is
// shown, cancelled when it goes. Main thread only.
class AboutSettings : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
    Q_PROPERTY(QString channel READ channel CONSTANT)
    Q_PROPERTY(QString credit READ credit CONSTANT)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY changed)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
public:
    // `usage` and `updates` outlive the page and may be null. `version` and
    // `buildNumber`: empty shows "—".
    // Made by the page's QML over its window's services.
    explicit AboutSettings(QObject* parent = nullptr);
    AboutSettings(UsageService* usage, UpdateService* updates, QString version, QString buildNumber, bool compact,
        QObject* parent = nullptr);
    ~AboutSettings() override;

    bool compact() const { return m_compact; }
    void setCompact(bool compact)
    {
        if (compact == m_compact)
            return;
        m_compact = compact;
        emit compactChanged();
    }
    QString version() const { return shown(m_version); }
    QString buildNumber() const { return shown(m_buildNumber); }
    static QString channel() { return QStringLiteral("beta"); }
    static QString credit() { return QStringLiteral("Made by Quorvik"); }
    bool canCheckForUpdates() const;
    // "—" for an empty value.
    static QString shown(const QString& value);

    // Shown: each turn to true starts one usage refresh; turning false cancels it.
    bool isActive() const { return m_active; }
    void setActive(bool active);
    Q_INVOKABLE void checkForUpdates();

signals:
    void compactChanged();
    void changed();
    void activeChanged();

private:
    void build(const WindowServices& window) override;
    void start(UsageService* usage, UpdateService* updates, QString version, QString buildNumber);
    QPointer<UsageService> m_usage;
    QPointer<UpdateService> m_updates;
    QString m_version;
    QString m_buildNumber;
    bool m_compact = false;
    bool m_active = false;
    std::optional<HttpCancellation> m_refresh;
};

} // namespace quorvik
