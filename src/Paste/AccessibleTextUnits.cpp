#include "Paste/AccessibleTextUnits.h"

#include <algorithm>

namespace quorvik {

AccessibleTextUnits::AccessibleTextUnits(const QString& text, qint64 reportedCount)
    : m_text(text)
    , m_utf16(reportedCount == text.size())
{
}

qint64 AccessibleTextUnits::toUtf16(qint64 offset) const
{
    if (offset <= 0)
        return 0;
    if (m_utf16)
        return std::min<qint64>(offset, m_text.size());
    qint64 units = 0;
    for (qint64 chars = 0; chars < offset && units < m_text.size(); ++chars)
        units += (m_text.at(units).isHighSurrogate() && units + 1 < m_text.size()) ? 2 : 1;
    return units;
}

qint64 AccessibleTextUnits::fromUtf16(qint64 offset) const
{
    if (offset <= 0)
        return 0;
    const qint64 end = std::min<qint64>(offset, m_text.size());
    if (m_utf16)
        return end;
    qint64 chars = 0;
    for (qint64 units = 0; units < end;) {
        const qint64 step = (m_text.at(units).isHighSurrogate() && units + 1 < m_text.size()) ? 2 : 1;
        if (units + step > end)
            break;
        units += step;
        ++chars;
    }
    return chars;
}

} // namespace quorvik
