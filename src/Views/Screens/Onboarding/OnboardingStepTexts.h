#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// What a walkthrough step's card reads: its label ("Step 02 / 05"), the two lines of its
// title and its body.
struct OnboardingStepTexts {
    Q_GADGET
    QML_VALUE_TYPE(onboardingStepTexts)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString titleLine1 MEMBER titleLine1)
    Q_PROPERTY(QString titleLine2 MEMBER titleLine2)
    Q_PROPERTY(QString body MEMBER body)
public:
    QString label;
    QString titleLine1;
    QString titleLine2;
    QString body;
};

} // namespace quorvik
