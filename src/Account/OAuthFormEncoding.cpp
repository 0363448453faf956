#include "Account/OAuthFormEncoding.h"

#include "Backend/FormEncoding.h"

namespace quorvik::OAuthFormEncoding {

QByteArray encode(const QMap<QString, QString>& fields)
{
    QList<FormEncoding::Field> ordered;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        ordered.append({ it.key(), it.value() });
    return FormEncoding::encode(ordered);
}

} // namespace quorvik::OAuthFormEncoding
