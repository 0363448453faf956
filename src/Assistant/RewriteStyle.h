#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorvik {

// The fixed rewrite styles; what each does is the backend's business.
enum class RewriteStyle { natural, concise, formal, casual };

inline constexpr std::array allRewriteStyles { RewriteStyle::natural, RewriteStyle::concise, RewriteStyle::formal,
    RewriteStyle::casual };

QString rawValue(RewriteStyle style);
// Only an exact raw value makes a style.
std::optional<RewriteStyle> rewriteStyle(const QString& raw);

} // namespace quorvik
