#include "Views/Components/MainHeaderModel.h"

#include "Views/Components/MainHeaderText.h"

namespace quorvik {

MainHeaderModel::MainHeaderModel(QObject* parent)
    : QObject(parent)
{
}

void MainHeaderModel::setCrumb(const QString& crumb)
{
    if (crumb == m_crumb)
        return;
    m_crumb = crumb;
    emit changed();
}

void MainHeaderModel::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit changed();
}

QString MainHeaderModel::displayCrumb() const
{
    return MainHeaderText::crumb(m_crumb);
}

QString MainHeaderModel::titleIdentifier() const
{
    return MainHeaderText::titleAccessibilityIdentifier(m_title);
}

} // namespace quorvik
