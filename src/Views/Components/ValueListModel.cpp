/*
 * Changes a flat list into a new one with as few row signals as it can: surplus rows go from the
 * end, differing rows that stay are rewritten, and extra rows are appended. From a, b, c to a, x
 * it removes row 2 and reports row 1 as changed.
 */
#include "Views/Components/ValueListModel.h"

#include <algorithm>

namespace quorvik {

namespace {

constexpr int valueRole = Qt::UserRole;

} // namespace

ValueListModel::ValueListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ValueListModel::setValues(const QVariantList& values)
{
    if (values == m_values)
        return;
    const qsizetype kept = std::min(values.size(), m_values.size());
    if (values.size() < m_values.size()) {
        // The row range is inclusive, and the resize must lie between the begin and end calls for
        // views to stay in step.
        beginRemoveRows({}, int(kept), int(m_values.size() - 1));
        m_values.resize(kept);
        endRemoveRows();
    }
    int first = -1;
    int last = -1;
    for (qsizetype i = 0; i < kept; ++i) {
        if (m_values.at(i) == values.at(i))
            continue;
        m_values[i] = values.at(i);
        first = first < 0 ? int(i) : first;
        last = int(i);
    }
    // One range spans the first to the last difference: changes in rows 1 and 4 report 1 to 4.
    if (first >= 0)
        emit dataChanged(index(first), index(last), { valueRole });
    if (values.size() > kept) {
        beginInsertRows({}, int(kept), int(values.size() - 1));
        m_values.append(values.mid(kept));
        endInsertRows();
    }
    emit valuesChanged();
}

int ValueListModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_values.size());
}

QVariant ValueListModel::data(const QModelIndex& index, int role) const
{
    if (role != valueRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_values.at(index.row());
}

QHash<int, QByteArray> ValueListModel::roleNames() const
{
    return { { valueRole, QByteArrayLiteral("modelData") } };
}

} // namespace quorvik
