#pragma once

#include <QString>

namespace quorvik {

// Whether the focused element can take typed text; only `notEditable` stops a paste.
enum class EditableFocus { editable, notEditable, unknown };

// The text form the paste-target report carries.
QString reportValue(EditableFocus focus);

} // namespace quorvik
