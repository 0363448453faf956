#pragma once

#include "Views/Screens/Logs/LogEntry.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

// The rows of the Logs table: the entries that pass the filters, newest first. A new
// list is applied by removing the rows whose ids went and inserting the new ones,
// never by a reset, so the view keeps its scroll position, hover and selection.
class LogEntryRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Logs screen's model")
public:
    enum Role {
        entryIDRole = Qt::UserRole + 1,
        timeRole,
        levelRole,
        categoryRole,
        messageRole,
        selectedRole,
        hoveredRole
    };

    explicit LogEntryRows(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QVector<LogEntry>& entries() const { return m_rows; }
    // Makes the rows `shown`, whose ids are unique.
    void apply(const QVector<LogEntry>& shown);
    void setMarks(const std::optional<QString>& selectedID, const std::optional<QString>& hoveredID);
    int indexOf(const QString& id) const;

    // "HH:mm:ss.SSS" in local time.
    static QString rowTime(const QDateTime& date);

private:
    void changedRow(const std::optional<QString>& id, int role);

    QVector<LogEntry> m_rows;
    std::optional<QString> m_selectedID;
    std::optional<QString> m_hoveredID;
};

} // namespace quorvik
