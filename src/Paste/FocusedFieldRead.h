#pragma once

#include "Paste/AccessibilityReader.h"

#include <optional>
#include <utility>

namespace quorvik {

// The focused element as the edit watching holds it; only the reader looks inside.
// Copies share the same element.
struct FocusedFieldElement {
    AccessibilityReader::Element token;
};

// One read of the focused field: a value, nothing usable (`missing`), or no answer in
// time (`notResponding`), which the callers treat apart.
template <typename Value> class FocusedFieldRead {
public:
    enum class Kind { value, missing, notResponding };

    static FocusedFieldRead of(Value value) { return FocusedFieldRead(Kind::value, std::move(value)); }
    static FocusedFieldRead missing() { return FocusedFieldRead(Kind::missing, std::nullopt); }
    static FocusedFieldRead notResponding() { return FocusedFieldRead(Kind::notResponding, std::nullopt); }
    // `missing` or `notResponding` as an accessibility error says.
    static FocusedFieldRead failure(AccessibilityError error)
    {
        return error == AccessibilityError::notResponding ? notResponding() : missing();
    }

    Kind kind() const { return m_kind; }
    bool hasValue() const { return m_kind == Kind::value; }
    const Value& value() const { return *m_value; }
    const Value* operator->() const { return &*m_value; }

private:
    FocusedFieldRead(Kind kind, std::optional<Value> value)
        : m_kind(kind)
        , m_value(std::move(value))
    {
    }
    Kind m_kind;
    std::optional<Value> m_value;
};

} // namespace quorvik
