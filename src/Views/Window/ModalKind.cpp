/*
 * Names a modal by the case its variant holds, testing the payloads in turn with the microphone
 * test as the remainder; id() also tells targets and entries apart, caseName() does not.
 */
#include "Views/Window/ModalKind.h"

namespace quorvik {

QString ModalKind::id() const
{
    if (const RebindTarget* target = rebindTarget())
        return QStringLiteral("rebind.") + target->id();
    if (const VocabularyTermEdit* edit = vocabularyTermEdit())
        return QStringLiteral("vocabularyTerm.") + (edit->id ? upperCaseUuid(*edit->id) : QStringLiteral("new"));
    return QStringLiteral("testMic");
}

QString ModalKind::caseName() const
{
    if (rebindTarget())
        return QStringLiteral("rebind");
    if (vocabularyTermEdit())
        return QStringLiteral("vocabularyTerm");
    return QStringLiteral("testMic");
}

} // namespace quorvik
