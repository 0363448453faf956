#include "Assistant/RewriteError.h"

namespace quorvik {

QString RewriteError::description() const
{
    switch (kind) {
    case Kind::backend:
        return backend.description();
    case Kind::providerFailure:
        return QStringLiteral("Rewrite failed: ") + message;
    case Kind::cancelled:
        return QStringLiteral("Rewrite cancelled");
    case Kind::empty:
        return QStringLiteral("Rewrite produced no text");
    }
    return {};
}

QString RewriteError::logCode() const
{
    switch (kind) {
    case Kind::backend:
        return backend.logCode();
    case Kind::providerFailure:
        return QStringLiteral("provider_failure");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::empty:
        return QStringLiteral("empty");
    }
    return QStringLiteral("other");
}

} // namespace quorvik
