/*
 * Serves the filtered log entries to the view and turns each new list into row removals, updates
 * and inserts. The apply method matches entries by id in two passes, first dropping the rows that
 * cannot stay, then walking the new list to fill the gaps. Selection and hover are kept as ids
 * beside the rows and answered through roles, so they follow an entry when its row number shifts.
 */
#include "Views/Screens/Logs/LogEntryRows.h"

#include <QHash>

namespace quorvik {

LogEntryRows::LogEntryRows(QObject* parent)
    : QAbstractListModel(parent)
{
}

int LogEntryRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QString LogEntryRows::rowTime(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QVariant LogEntryRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const LogEntry& entry = m_rows.at(index.row());
    switch (role) {
    case entryIDRole:
        return entry.id;
    case timeRole:
        return rowTime(entry.date);
    case levelRole:
        return LogLevels::rawValue(entry.level);
    case categoryRole:
        return entry.category;
    case Qt::DisplayRole:
    case messageRole:
        return entry.message;
    case selectedRole:
        // An unset optional equals no id, so without a selection every row answers false.
        return m_selectedID == entry.id;
    case hoveredRole:
        return m_hoveredID == entry.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> LogEntryRows::roleNames() const
{
    return { { entryIDRole, "entryID" }, { timeRole, "time" }, { levelRole, "level" }, { categoryRole, "category" },
        { messageRole, "message" }, { selectedRole, "selected" }, { hoveredRole, "hovered" } };
}

int LogEntryRows::indexOf(const QString& id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).id == id)
            return i;
    return -1;
}

void LogEntryRows::apply(const QVector<LogEntry>& shown)
{
    QHash<QString, int> position;
    position.reserve(shown.size());
    for (int i = 0; i < shown.size(); ++i)
        position.insert(shown.at(i).id, i);

    // Rows that stay must keep their order; any that would not (never the case for two
    // lists sorted newest first) go with the rows that left.
    QVector<bool> keep(m_rows.size(), false);
    // Old rows whose new positions are 0, 3, 1 keep the first two; the third falls behind 3, so it
    // is removed here and inserted again below.
    int last = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const auto it = position.constFind(m_rows.at(i).id);
        if (it != position.constEnd() && *it > last) {
            keep[i] = true;
            last = *it;
        }
    }
    // Working from the bottom up leaves the indexes of rows still to be checked unchanged, and
    // neighbouring rows go as one run.
    for (int end = static_cast<int>(m_rows.size()) - 1; end >= 0;) {
        if (keep[end]) {
            --end;
            continue;
        }
        int first = end;
        while (first > 0 && !keep[first - 1])
            --first;
        beginRemoveRows(QModelIndex(), first, end);
        m_rows.remove(first, end - first + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Each kept row is in the new list and in the same order, so the entries before the next kept
    // id form one run to insert. With A and C kept, the list X, A, C, Y inserts X at row 0 and Y
    // at row 3.
    int row = 0;
    for (int i = 0; i < shown.size();) {
        if (row < m_rows.size() && m_rows.at(row).id == shown.at(i).id) {
            if (!(m_rows.at(row) == shown.at(i))) {
                m_rows[row] = shown.at(i);
                emit dataChanged(index(row), index(row));
            }
            ++row;
            ++i;
            continue;
        }
        int end = i;
        const QString next = row < m_rows.size() ? m_rows.at(row).id : QString();
        while (end < shown.size() && (row >= m_rows.size() || shown.at(end).id != next))
            ++end;
        beginInsertRows(QModelIndex(), row, row + (end - i) - 1);
        // The blank rows are filled before endInsertRows, so the view is not told of them while
        // they are empty.
        m_rows.insert(row, end - i, LogEntry {});
        for (int k = i; k < end; ++k)
            m_rows[row + (k - i)] = shown.at(k);
        endInsertRows();
        row += end - i;
        i = end;
    }
}

void LogEntryRows::changedRow(const std::optional<QString>& id, int role)
{
    if (!id)
        return;
    const int row = indexOf(*id);
    if (row >= 0)
        emit dataChanged(index(row), index(row), { role });
}

void LogEntryRows::setMarks(const std::optional<QString>& selectedID, const std::optional<QString>& hoveredID)
{
    if (selectedID != m_selectedID) {
        // The new id is stored before any signal, so a view that reads back at once gets the new
        // mark. Only the old and the new row are announced.
        const std::optional<QString> before = std::exchange(m_selectedID, selectedID);
        changedRow(before, selectedRole);
        changedRow(m_selectedID, selectedRole);
    }
    if (hoveredID != m_hoveredID) {
        const std::optional<QString> before = std::exchange(m_hoveredID, hoveredID);
        changedRow(before, hoveredRole);
        changedRow(m_hoveredID, hoveredRole);
    }
}

} // namespace quorvik
