#include "Assistant/RewriteResponse.h"

#include "Utilities/StrictJsonDecoding.h"

namespace quorvik {

tl::expected<RewriteResponse, DecodingError> RewriteResponse::decode(const QByteArray& body)
{
    const auto object = StrictJson::parseObject(body);
    if (!object)
        return tl::unexpected(object.error());
    auto text = StrictJson::requiredString(*object, QStringLiteral("text"), {});
    if (!text)
        return tl::unexpected(text.error());
    return RewriteResponse { *text };
}

} // namespace quorvik
