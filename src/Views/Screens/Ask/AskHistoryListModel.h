#pragma once

#include "Stores/AskHistoryEntry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvik {

class AskHistory;

// The rows of the Ask history list, newest first as the store keeps them. A row's age
// and its one-line preview are made only when the view asks for that row, so a long
// history costs only the rows on screen.
class AskHistoryListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Ask screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY countChanged)
public:
    enum Role { entryIDRole = Qt::UserRole + 1, questionRole, relativeTimeRole, previewRole };
    using Now = std::function<QDateTime()>;

    // `history` may be null (no rows).
    explicit AskHistoryListModel(AskHistory* history, Now now = {}, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    // "1 entry", "0 entries", "2 entries".
    QString countLabel() const;

    // The answer flattened to one line, "Opened · " before an action's.
    static QString preview(const AskHistoryEntry& entry);

signals:
    void countChanged();

private:
    void follow();

    QPointer<AskHistory> m_history;
    Now m_now;
    QList<AskHistoryEntry> m_entries;
};

} // namespace quorvik
