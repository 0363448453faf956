#include "Assistant/RewriteStyle.h"

namespace quorvik {

QString rawValue(RewriteStyle style)
{
    switch (style) {
    case RewriteStyle::natural:
        return QStringLiteral("natural");
    case RewriteStyle::concise:
        return QStringLiteral("concise");
    case RewriteStyle::formal:
        return QStringLiteral("formal");
    case RewriteStyle::casual:
        return QStringLiteral("casual");
    }
    return {};
}

std::optional<RewriteStyle> rewriteStyle(const QString& raw)
{
    for (RewriteStyle style : allRewriteStyles)
        if (rawValue(style) == raw)
            return style;
    return std::nullopt;
}

} // namespace quorvik
