#pragma once

#include "Views/Window/RebindTarget.h"
#include "Views/Window/VocabularyTermEdit.h"

#include <QString>

#include <variant>

namespace quorvik {

// A request for the main window's one modal: rebinding a hotkey, the dictionary entry
// editor, or the microphone test. Equal when the same case with equal payloads.
class ModalKind {
public:
    struct TestMic {
        bool operator==(const TestMic&) const = default;
    };

    static ModalKind rebind(RebindTarget target) { return ModalKind(Payload(std::move(target))); }
    static ModalKind vocabularyTerm(VocabularyTermEdit edit) { return ModalKind(Payload(std::move(edit))); }
    static ModalKind testMic() { return ModalKind(Payload(TestMic {})); }

    // The payload of each case; null for another case.
    const RebindTarget* rebindTarget() const { return std::get_if<RebindTarget>(&m_payload); }
    const VocabularyTermEdit* vocabularyTermEdit() const { return std::get_if<VocabularyTermEdit>(&m_payload); }
    bool isTestMic() const { return std::holds_alternative<TestMic>(m_payload); }

    // "rebind.<target id>", "vocabularyTerm.<upper-case id>" or "vocabularyTerm.new",
    // "testMic".
    QString id() const;
    // The case alone: "rebind", "vocabularyTerm" or "testMic" (what the host builds).
    QString caseName() const;

    bool operator==(const ModalKind&) const = default;

private:
    using Payload = std::variant<RebindTarget, VocabularyTermEdit, TestMic>;
    explicit ModalKind(Payload payload)
        : m_payload(std::move(payload))
    {
    }

    Payload m_payload;
};

} // namespace quorvik
