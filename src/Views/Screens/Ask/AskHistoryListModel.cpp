/*
 * Shows the saved Ask history as the rows of a Qt list model, working on its own copy of the
 * entries. When the history announces a change, the old and new lists are compared by entry id,
 * and the views are told of removals, of an insertion at the top or of a full reset. Row changes
 * are announced between Qt's begin and end calls, which have to enclose the change of m_entries so
 * that views and data agree.
 */
#include "Views/Screens/Ask/AskHistoryListModel.h"

#include "Stores/AskHistory.h"
#include "Utilities/TimeFormatting.h"
#include "Views/Screens/Ask/AskMarkdown.h"

namespace quorvik {

namespace {

QList<QUuid> askEntryIDs(const QList<AskHistoryEntry>& entries)
{
    QList<QUuid> ids;
    ids.reserve(entries.size());
    for (const AskHistoryEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

} // namespace

AskHistoryListModel::AskHistoryListModel(AskHistory* history, Now now, QObject* parent)
    : QAbstractListModel(parent)
    , m_history(history)
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); }))
{
    if (m_history) {
        m_entries = m_history->entries();
        connect(m_history, &AskHistory::entriesChanged, this, &AskHistoryListModel::follow);
    }
}

int AskHistoryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant AskHistoryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const AskHistoryEntry& entry = m_entries.at(index.row());
    switch (role) {
    case entryIDRole:
        return entry.id.toString(QUuid::WithoutBraces);
    case questionRole:
        return entry.question;
    case relativeTimeRole:
        // Worked out against the clock at each read, so a row's text does not age until a view
        // asks for it again.
        return TimeFormatting::relativeShort(entry.createdAt, m_now());
    case previewRole:
        return preview(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> AskHistoryListModel::roleNames() const
{
    return {
        { entryIDRole, "entryID" },
        { questionRole, "question" },
        { relativeTimeRole, "relativeTime" },
        { previewRole, "preview" },
    };
}

QString AskHistoryListModel::countLabel() const
{
    return count() == 1 ? tr("%1 entry").arg(count()) : tr("%1 entries").arg(count());
}

QString AskHistoryListModel::preview(const AskHistoryEntry& entry)
{
    const QString line = AskMarkdown::plainText(entry.answer, true);
    return entry.kind == AskHistoryEntry::Kind::action ? QStringLiteral("Opened \u00B7 ") + line : line;
}

// A deletion removes its rows and a new answer inserts at the top, so the list keeps its
// place; anything else lays the rows out anew.
void AskHistoryListModel::follow()
{
    // Without a history the new list is empty, and rows still held are taken out as removals.
    const QList<AskHistoryEntry> next = m_history ? m_history->entries() : QList<AskHistoryEntry>();
    const QList<QUuid> before = askEntryIDs(m_entries), after = askEntryIDs(next);
    const int oldCount = count();
    // Walks the old ids with j pointing at the next new id to be found; an old id that does not
    // match is gone. From A B C D to A C, rows 1 and 3 are gone and j ends at 2.
    if (after.size() < before.size()) {
        QList<int> gone;
        qsizetype j = 0;
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (j < after.size() && before.at(i) == after.at(j))
                ++j;
            else
                gone.append(int(i));
        }
        // Only if every new id was found in the old order is this a pure removal. From A B C to C
        // A, j stops at 1 of 2 and the change falls through to the reset.
        if (j == after.size()) {
            // Goes from the highest row down, so that a removal does not shift the rows still to
            // be removed.
            for (auto it = gone.crbegin(); it != gone.crend(); ++it) {
                beginRemoveRows({}, *it, *it);
                m_entries.removeAt(*it);
                endRemoveRows();
            }
            m_entries = next;
            if (!gone.isEmpty())
                emit countChanged();
            return;
        }
    } else if (after.size() > before.size() && after.mid(after.size() - before.size()) == before) {
        // The old list is the tail of the new one, so the surplus sits at the front: from B C to A
        // B C, one row goes in at 0. The last row given to Qt is inclusive, hence added - 1.
        const int added = int(after.size() - before.size());
        beginInsertRows({}, 0, added - 1);
        m_entries = next;
        endInsertRows();
        emit countChanged();
        return;
    }
    // Also taken when the length stays the same, as when a new entry comes in while an old one
    // drops out.
    beginResetModel();
    m_entries = next;
    endResetModel();
    if (count() != oldCount)
        emit countChanged();
}

} // namespace quorvik
