#pragma once

#include <QString>
#include <QUuid>

namespace quorvik {

// Which hotkey a rebind edits: one of the five fixed hotkeys, or one transform's.
// Equal when the same case; two transform targets also need the same id and name.
class RebindTarget {
public:
    enum class Kind { transformHotkey, record, privatePaste, rewrite, cancel, ask };

    static RebindTarget transformHotkey(QUuid id, QString name)
    {
        return { Kind::transformHotkey, id, std::move(name) };
    }
    static RebindTarget record() { return RebindTarget(Kind::record); }
    static RebindTarget privatePaste() { return RebindTarget(Kind::privatePaste); }
    static RebindTarget rewrite() { return RebindTarget(Kind::rewrite); }
    static RebindTarget cancel() { return RebindTarget(Kind::cancel); }
    static RebindTarget ask() { return RebindTarget(Kind::ask); }

    Kind kind() const { return m_kind; }
    // The transform's id and name; null and empty for the fixed hotkeys.
    QUuid transformID() const { return m_transformID; }
    const QString& transformName() const { return m_transformName; }

    // "record", "privatePaste", "rewrite", "cancel", "ask", or "transformHotkey." and
    // the transform's id in upper case.
    QString id() const;
    // How the rebind names the hotkey: "Record" …, or the transform's name (as it is,
    // even empty) followed by " transform".
    QString displayLabel() const;

    bool operator==(const RebindTarget&) const = default;

private:
    explicit RebindTarget(Kind kind)
        : m_kind(kind)
    {
    }
    RebindTarget(Kind kind, QUuid id, QString name)
        : m_kind(kind)
        , m_transformID(id)
        , m_transformName(std::move(name))
    {
    }

    Kind m_kind;
    QUuid m_transformID;
    QString m_transformName;
};

// The 36-character form of a UUID in upper case, as the modal ids show it.
QString upperCaseUuid(const QUuid& id);

} // namespace quorvik
