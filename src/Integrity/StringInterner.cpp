#include "Integrity/StringInterner.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace quorvik {

namespace {

std::size_t cacheSlotOf(std::uint64_t key)
{
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 56); // 256 slots
}

// A cheap hash of a word's length and its first and last few units. It only picks a
// cache slot: a hit is confirmed by comparing the text.
std::size_t viewSlotOf(QStringView text)
{
    const qsizetype size = text.size();
    std::uint64_t h = static_cast<std::uint64_t>(size);
    const qsizetype head = std::min<qsizetype>(size, 4);
    for (qsizetype k = 0; k < head; ++k)
        h = h * 31 + text[k].unicode();
    for (qsizetype k = std::max(head, size - 4); k < size; ++k)
        h = h * 31 + text[k].unicode();
    return cacheSlotOf(h);
}

bool sameText(const QString& stored, QStringView text)
{
    const qsizetype size = text.size();
    if (stored.size() != size)
        return false;
    const QChar* data = stored.constData();
    for (qsizetype k = 0; k < size; ++k)
        if (data[k] != text[k])
            return false;
    return true;
}

} // namespace

StringInterner::StringInterner(qsizetype expected)
    : m_seed(QHashSeed::globalSeed())
{
    // At most half full, so that probes stay short.
    const std::size_t slotCount = std::bit_ceil(static_cast<std::size_t>(std::max<qsizetype>(expected, 8)) * 2);
    m_slots.assign(slotCount, -1);
    m_mask = slotCount - 1;
    m_strings.reserve(static_cast<std::size_t>(std::max<qsizetype>(expected, 0)));
    m_hashes.reserve(static_cast<std::size_t>(std::max<qsizetype>(expected, 0)));
    m_recentViews.fill(-1);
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
        const auto index = static_cast<std::size_t>(id);
        if (m_hashes[index] == hash && sameText(m_strings[index], text))
            return slot;
    }
}

int StringInterner::find(QStringView text) const
{
    return lookUp(text);
}

int StringInterner::intern(QStringView text)
{
    int& recent = m_recentViews[viewSlotOf(text)];
    if (recent >= 0 && sameText(string(recent), text))
        return recent;
    const std::size_t hash = hashOf(text);
    const int known = m_slots[slotOf(text, hash)];
    recent = known >= 0 ? known : add(text.toString(), hash);
    return recent;
}

StringInterner::SharedEntry* StringInterner::sharedEntry(const QString& text) const
{
    // Only heap data has an owner that the cached copy keeps alive.
    if (text.isEmpty() || !text.data_ptr().isMutable())
        return nullptr;
    return &m_recentShared[cacheSlotOf(reinterpret_cast<std::uintptr_t>(text.constData()) >> 4)];
}

int StringInterner::find(const QString& text) const
{
    SharedEntry* entry = sharedEntry(text);
    if (!entry)
        return lookUp(text);
    if (entry->text.constData() == text.constData() && entry->text.size() == text.size()
        && (entry->id >= 0 || entry->generation == m_strings.size()))
        return entry->id;
    const int id = lookUp(text);
    *entry = { text, id, m_strings.size() };
    return id;
}

int StringInterner::intern(const QString& text)
{
    SharedEntry* entry = sharedEntry(text);
    if (entry && entry->id >= 0 && entry->text.constData() == text.constData() && entry->text.size() == text.size())
        return entry->id;
    const std::size_t hash = hashOf(text);
    int id = m_slots[slotOf(text, hash)];
    if (id < 0)
        id = add(text, hash);
    if (entry)
        *entry = { text, id, m_strings.size() };
    return id;
}

std::vector<int> StringInterner::intern(const QStringList& texts)
{
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(texts.size()));
    for (const QString& text : texts)
        ids.push_back(intern(text));
    return ids;
}

QStringList StringInterner::stringsOf(const std::vector<int>& ids) const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(ids.size()));
    for (int id : ids)
        out.append(string(id));
    return out;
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
