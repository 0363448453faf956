#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// One block of an answer as the view draws it: a heading at its level, a list item
// behind its marker (a bullet or the number as written) at its nesting, or a
// paragraph; `html` is the block's text as rich text, every character of the answer
// escaped.
struct AskAnswerBlock {
    Q_GADGET
    QML_VALUE_TYPE(askAnswerBlock)
    Q_PROPERTY(bool heading MEMBER heading)
    Q_PROPERTY(bool item MEMBER item)
    Q_PROPERTY(int level MEMBER level)
    Q_PROPERTY(int indent MEMBER indent)
    Q_PROPERTY(QString marker MEMBER marker)
    Q_PROPERTY(QString html MEMBER html)
public:
    bool heading = false;
    bool item = false;
    int level = 0; // a heading's, 1 to 6
    int indent = 0; // an item's
    QString marker; // an item's
    QString html;

    bool operator==(const AskAnswerBlock&) const = default;
};

} // namespace quorvik
