#pragma once

#include "Hotkeys/HotkeyBinding.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik::AskScreenContent {

// One step of the Ask how-it-works flow; `id` is its number, from 1.
struct FlowStep {
    Q_GADGET
    QML_VALUE_TYPE(askFlowStep)
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString detail MEMBER detail)
public:
    int id = 0;
    QString title;
    QString detail;

    bool operator==(const FlowStep&) const = default;
};

// One spoken example of the feature panels; `service` is none for a plain answer. The
// view reads its id, its line as shown (exampleText) and its symbol.
struct Example {
    Q_GADGET
    QML_VALUE_TYPE(askExample)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString shownText READ shownText)
    Q_PROPERTY(QString systemImage MEMBER systemImage)
public:
    std::optional<QString> service;
    QString text;
    QString systemImage;

    bool operator==(const Example&) const = default;
    // "<service>:<text>", or "answer:<text>" without a service.
    QString id() const;
    QString shownText() const;
};

// The three steps, worded from the Ask shortcut: its title phrase, and the key that
// submits (Right Ctrl, which stands for fn here, or Super).
QList<FlowStep> flowSteps(const HotkeyBinding& binding);

// "YouTube · Search for yoga workouts"; without a service the text in curly quotes.
QString exampleText(const Example& example);

QList<Example> quickAnswerExamples();
QList<Example> safeActionExamples();

} // namespace quorvik::AskScreenContent
