/*
 * Turns a rebind target into two strings, an id and a label for display. Both switch on the kind,
 * and only a transform's target draws on its stored id or name.
 */
#include "Views/Window/RebindTarget.h"

namespace quorvik {

QString upperCaseUuid(const QUuid& id)
{
    // QUuid writes lower case inside braces; dropping the braces leaves the 36 characters.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString RebindTarget::id() const
{
    switch (m_kind) {
    case Kind::transformHotkey:
        return QStringLiteral("transformHotkey.") + upperCaseUuid(m_transformID);
    case Kind::record:
        return QStringLiteral("record");
    case Kind::privatePaste:
        return QStringLiteral("privatePaste");
    case Kind::rewrite:
        return QStringLiteral("rewrite");
    case Kind::cancel:
        return QStringLiteral("cancel");
    case Kind::ask:
        return QStringLiteral("ask");
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return {};
}

QString RebindTarget::displayLabel() const
{
    switch (m_kind) {
    case Kind::transformHotkey:
        return m_transformName + QStringLiteral(" transform");
    case Kind::record:
        return QStringLiteral("Record");
    case Kind::privatePaste:
        return QStringLiteral("Private paste");
    case Kind::rewrite:
        return QStringLiteral("Rewrite selection");
    case Kind::cancel:
        return QStringLiteral("Cancel recording");
    case Kind::ask:
        return QStringLiteral("Ask anything");
    }
    return {};
}

} // namespace quorvik
