#include "Paste/EditableFocus.h"

namespace quorvik {

QString reportValue(EditableFocus focus)
{
    switch (focus) {
    case EditableFocus::editable:
        return QStringLiteral("editable");
    case EditableFocus::notEditable:
        return QStringLiteral("not_editable");
    case EditableFocus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace quorvik
