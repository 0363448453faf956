#include "Views/Components/MainHeaderText.h"

#include <QList>

namespace quorvik::MainHeaderText {

QString crumb(const QString& crumb)
{
    return crumb.toUpper();
}

QString titleAccessibilityIdentifier(const QString& title)
{
    QString kept;
    bool previousKept = false;
    for (const char32_t codePoint : title.toLower().toUcs4()) {
        const QChar::Category category = QChar::category(codePoint);
        const bool isMark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing;
        const bool keep = QChar::isLetterOrNumber(codePoint) || (isMark && previousKept);
        if (keep)
            kept.append(QString::fromUcs4(&codePoint, 1));
        previousKept = keep || (isMark && previousKept);
    }
    return QStringLiteral("screen.") + kept + QStringLiteral(".title");
}

qreal wordmarkSpacing(qreal size)
{
    return 0.28 * size;
}

} // namespace quorvik::MainHeaderText
