#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A link of an Ask answer as its row shows it: a source, or the URL the action opened.
struct AskLink {
    Q_GADGET
    QML_VALUE_TYPE(askLink)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString host MEMBER host)
    Q_PROPERTY(QString url MEMBER url)
public:
    QString title;
    QString host; // percent-encoded, empty without one
    QString url; // fully encoded

    bool operator==(const AskLink&) const = default;
};

} // namespace quorvik
