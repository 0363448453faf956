#pragma once

#include "Stores/ClipboardEntry.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quorvik {

// The History list's rows: the entries a search shows, each with its application
// name, preview, age and whether it is drawn selected. A new dictation inserts its
// row, a deletion removes one, an edit changes one in place; only a new query resets
// the list. Main thread only.
class HistoryRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the History screen")
public:
    enum Role { entryIDRole = Qt::UserRole + 1, appNameRole, previewRole, relativeTimeRole, isSelectedRole };

    using AppName = std::function<QString(const ClipboardEntry& entry)>;
    using Now = std::function<QDateTime()>;

    HistoryRowsModel(AppName appName, Now now, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ClipboardEntry>& entries() const { return m_entries; }
    // Moves the rows to `next` by the fewest removals and insertions that keep the
    // rows both lists share in their order; `reset` replaces them all at once.
    void update(QList<ClipboardEntry> next, bool reset);
    void setHighlighted(std::optional<QUuid> id);
    // The names changed (new names cached): every row's name is read again.
    void namesChanged();
    // The ages ("56s ago") are read again, as they are whenever the soonest of them
    // reads otherwise (nextAgeChange) while the rows are shown.
    void refreshAges();
    // How long until a row's age reads otherwise; none without rows.
    std::optional<std::chrono::milliseconds> nextAgeChange() const;

private:
    int rowOf(const QUuid& id) const;
    void scheduleAgeRefresh();

    AppName m_appName;
    Now m_now;
    QList<ClipboardEntry> m_entries;
    std::optional<QUuid> m_highlighted;
    QTimer m_ageTimer;
};

} // namespace quorvik
