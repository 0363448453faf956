/*
 * Feeds a list view with entries and turns each new list into row removals, insertions and
 * in-place changes. Only update() alters m_entries; the highlight, name and age methods leave the
 * entries alone and announce a single role, whose value data() works out when the view asks. A
 * single-shot timer is armed again after each update and each age refresh, for the moment the
 * first age text goes stale.
 */
#include "Views/Screens/History/HistoryRowsModel.h"

#include "Utilities/TimeFormatting.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

namespace quorvik {

// An empty `now` is replaced by the system clock, so m_now can be called unchecked; an empty
// `appName` is kept, and data() then gives an empty name.
HistoryRowsModel::HistoryRowsModel(AppName appName, Now now, QObject* parent)
    : QAbstractListModel(parent)
    , m_appName(std::move(appName))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); }))
{
    m_ageTimer.setSingleShot(true);
    connect(&m_ageTimer, &QTimer::timeout, this, &HistoryRowsModel::refreshAges);
}

int HistoryRowsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const ClipboardEntry& e = m_entries.at(index.row());
    switch (role) {
    case entryIDRole:
        return e.id.toString(QUuid::WithoutBraces);
    case appNameRole:
        return m_appName ? m_appName(e) : QString();
    case previewRole:
        return e.displayText();
    case relativeTimeRole:
        return TimeFormatting::relativeShort(e.createdAt, m_now());
    case isSelectedRole:
        return m_highlighted && *m_highlighted == e.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryRowsModel::roleNames() const
{
    return { { entryIDRole, "entryID" }, { appNameRole, "appName" }, { previewRole, "preview" },
        { relativeTimeRole, "relativeTime" }, { isSelectedRole, "isSelected" } };
}

int HistoryRowsModel::rowOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).id == id)
            return int(i);
    return -1;
}

void HistoryRowsModel::update(QList<ClipboardEntry> next, bool reset)
{
    // The rows' ages are read again from now on, so the next change is timed anew.
    const auto timeAges = qScopeGuard([this] { scheduleAgeRefresh(); });
    if (reset) {
        beginResetModel();
        m_entries = std::move(next);
        endResetModel();
        return;
    }
    // The steps below rely on each id occurring once in `next`; a repeated one would keep just its
    // last position here.
    QHash<QUuid, qsizetype> nextIndex;
    nextIndex.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        nextIndex.insert(next.at(i).id, i);

    // Rows to keep: those still listed whose order among the kept ones holds. A row
    // that moved (a re-transcribed entry goes to the top) leaves and comes back.
    QSet<QUuid> kept;
    // With rows A B C and next C A B, A (at 1) and B (at 2) are kept, while C (at 0) lies before
    // 2, so it is removed and inserted again on top.
    qsizetype last = -1;
    for (const ClipboardEntry& e : std::as_const(m_entries)) {
        const auto at = nextIndex.constFind(e.id);
        if (at == nextIndex.cend() || *at < last)
            continue;
        last = *at;
        kept.insert(e.id);
    }
    // Going from the end, a removal does not shift the rows still to be visited.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (kept.contains(m_entries.at(i).id))
            continue;
        // Consecutive runs leave in one step.
        qsizetype first = i;
        while (first > 0 && !kept.contains(m_entries.at(first - 1).id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        m_entries.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    // Insert the new rows at their places; the kept ones are in `next`'s order now.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (kept.contains(next.at(i).id))
            continue;
        // Rows before i already match `next`, so a run has the same position in both lists: with A
        // B kept and next C D A B, rows 0 to 1 go in as one step.
        qsizetype end = i;
        while (end + 1 < next.size() && !kept.contains(next.at(end + 1).id))
            ++end;
        beginInsertRows({}, int(i), int(end));
        for (qsizetype j = i; j <= end; ++j)
            m_entries.insert(j, next.at(j));
        endInsertRows();
        i = end;
    }
    // The kept rows take their new values; only those that changed are announced.
    for (qsizetype i = 0; i < next.size(); ++i) {
        // Both lists now hold the same ids in the same order, so equal positions mean the same
        // entry.
        if (m_entries.at(i) == next.at(i))
            continue;
        m_entries[i] = next.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

void HistoryRowsModel::setHighlighted(std::optional<QUuid> id)
{
    if (id == m_highlighted)
        return;
    // Both the old and the new row must be redrawn, and m_highlighted has to change before the
    // signals, as the view may call data() while handling them.
    const std::optional<QUuid> before = m_highlighted;
    m_highlighted = id;
    for (const std::optional<QUuid>& changed : { before, id }) {
        if (!changed)
            continue;
        // A highlighted entry that the filter hides has no row to announce; data() marks it once
        // it is listed again.
        const int row = rowOf(*changed);
        if (row >= 0)
            emit dataChanged(index(row), index(row), { isSelectedRole });
    }
}

void HistoryRowsModel::namesChanged()
{
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), { appNameRole });
}

void HistoryRowsModel::refreshAges()
{
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), { relativeTimeRole });
    scheduleAgeRefresh();
}

void HistoryRowsModel::scheduleAgeRefresh()
{
    // Starting a running timer replaces its earlier deadline; without rows there is no age to wait
    // for.
    if (const auto next = nextAgeChange())
        m_ageTimer.start(*next);
    else
        m_ageTimer.stop();
}

std::optional<std::chrono::milliseconds> HistoryRowsModel::nextAgeChange() const
{
    std::optional<std::chrono::milliseconds> soonest;
    // One reading of the clock serves all rows, so their waits can be compared: of 4 s, 30 s and 1
    // h, 4 s is returned.
    const QDateTime now = m_now();
    for (const ClipboardEntry& e : m_entries) {
        const auto change = TimeFormatting::untilRelativeShortChanges(e.createdAt, now);
        if (!soonest || change < *soonest)
            soonest = change;
    }
    return soonest;
}

} // namespace quorvik
