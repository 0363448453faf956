#include "Utilities/StringInterner.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <utility>

namespace quorvik {

StringInterner::StringInterner(qsizetype expected)
    : m_seed(QHashSeed::globalSeed())
{
    // At most half full, so that probes stay short.
    const std::size_t slotCount = std::bit_ceil(static_cast<std::size_t>(std::max<qsizetype>(expected, 8)) * 2);
    m_slots.assign(slotCount, -1);
    m_mask = slotCount - 1;
    m_strings.reserve(static_cast<std::size_t>(std::max<qsizetype>(expected, 0)));
    m_hashes.reserve(static_cast<std::size_t>(std::max<qsizetype>(expected, 0)));
}

std::size_t StringInterner::hashOf(QStringView text) const
{
    return qHash(text, m_seed);
}

std::size_t StringInterner::slotOf(QStringView text, std::size_t hash) const
{
    for (std::size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
        const int id = m_slots[slot];
        if (id < 0)
            return slot;
        if (m_hashes[static_cast<std::size_t>(id)] == hash && QStringView(m_strings[static_cast<std::size_t>(id)]) == text)
            return slot;
    }
}

int StringInterner::find(QStringView text) const
{
    return m_slots[slotOf(text, hashOf(text))];
}

int StringInterner::intern(QStringView text)
{
    const std::size_t hash = hashOf(text);
    const int known = m_slots[slotOf(text, hash)];
    return known >= 0 ? known : add(text.toString(), hash);
}

int StringInterner::intern(const QString& text)
{
    const std::size_t hash = hashOf(text);
    const int known = m_slots[slotOf(text, hash)];
    return known >= 0 ? known : add(text, hash);
}

std::vector<int> StringInterner::intern(const QStringList& texts)
{
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        ids.push_back(intern(text));
    return ids;
}

int StringInterner::add(QString text, std::size_t hash)
{
    if ((m_strings.size() + 1) * 2 > m_slots.size())
        grow();
    const int id = static_cast<int>(m_strings.size());
    m_slots[slotOf(text, hash)] = id;
    m_strings.push_back(std::move(text));
    m_hashes.push_back(hash);
    return id;
}

void StringInterner::grow()
{
    m_slots.assign(m_slots.size() * 2, -1);
    m_mask = m_slots.size() - 1;
    for (std::size_t id = 0; id < m_strings.size(); ++id) {
        std::size_t slot = m_hashes[id] & m_mask;
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = static_cast<int>(id);
    }
}

} // namespace quorvik
