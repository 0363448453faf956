#pragma once

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvik {

// A list of values (a view model's rows, say) as a list model that changes in
// place. A Repeater over a plain list builds all its delegates again whenever the list
// differs, so a count or a flag changing under a focused delegate would destroy it and
// drop the keyboard focus; over this model a new list updates the rows that stay
// (`dataChanged`) and adds or removes rows only at the end, so the delegates, and the
// focus one of them holds, stay. Each row's value is its `modelData`, as over the plain
// list. Main thread only.
class ValueListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList values READ values WRITE setValues NOTIFY valuesChanged)
public:
    explicit ValueListModel(QObject* parent = nullptr);

    QVariantList values() const { return m_values; }
    void setValues(const QVariantList& values);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void valuesChanged();

private:
    QVariantList m_values;
};

} // namespace quorvik
