#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

class UsageService;

// The usage summary card's texts, recomputed whenever the usage service publishes new
// figures or starts or ends a fetch. It asks for fresh figures only when told the page
// holding it was shown.
class UsageSummaryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that holds it")
    Q_PROPERTY(QString summaryTitle READ summaryTitle NOTIFY changed)
    Q_PROPERTY(QString summaryDetail READ summaryDetail NOTIFY changed)
    Q_PROPERTY(QString monthUsage READ monthUsage NOTIFY changed)
    Q_PROPERTY(QString usageCaption READ usageCaption NOTIFY changed)
public:
    // `usage` may be null (no figures, nothing to refresh).
    explicit UsageSummaryModel(UsageService* usage, QObject* parent = nullptr);

    QString summaryTitle() const;
    QString summaryDetail() const;
    QString monthUsage() const;
    QString usageCaption() const;

    // Asks the usage service for fresh figures; the card shows the ones it has meanwhile.
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    QPointer<UsageService> m_usage;
};

} // namespace quorvik
