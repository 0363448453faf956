#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One fact of the privacy step: its line and whether its dot is on.
struct OnboardingPrivacyRow {
    Q_GADGET
    QML_VALUE_TYPE(onboardingPrivacyRow)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool on MEMBER on)
public:
    QString title;
    bool on = false;

    bool operator==(const OnboardingPrivacyRow&) const = default;
};

} // namespace quorvik
