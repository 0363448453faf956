#pragma once

#include "Assistant/AssistantError.h"
#include "Assistant/AssistantResult.h"
#include "Utilities/JsonDecoding.h"

#include <QByteArray>

#include <tl/expected.hpp>

#include <variant>

namespace quorvik::AssistantResponseParser {

// Why a body did not decode: the JSON reader's own error (the body does not have the
// answer's shape), or one of the Ask errors the answer's content makes.
using Failure = std::variant<DecodingError, AssistantError>;

// One successful Ask response body: {"kind": "answer"|"action", "text", "sources"?,
// "url"?}. The text is trimmed and must not be empty; an answer keeps only sources
// with a title and a plain web URL; an action needs its URL (not checked here: the
// action policy decides when it is opened). A source lacking "title" or "url" fails
// the whole body. Pure; any thread.
[[nodiscard]] tl::expected<AssistantResult, Failure> decode(const QByteArray& body);

} // namespace quorvik::AssistantResponseParser
