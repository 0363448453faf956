/*
 * Gives each distinct text an integer id, counting up from 0 in the order texts are first added.
 * The full table is open addressing with linear probing: m_slots holds ids, or -1 when free, that
 * index m_strings and m_hashes. Two caches stand before it: m_recent for views, confirmed by
 * comparing text, and m_shared for strings, keyed by buffer address and length. Even a const
 * find() on a string may write to m_shared.
 */
#include "Utilities/StringInterner.h"

#include <QHashFunctions>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace quorvik {

StringInterner::StringInterner(qsizetype expected)
    : m_seed(QHashSeed::globalSeed())
{
    m_recent.fill(-1);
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
    // Ends at the matching text or at the first free slot, so the table must always keep one free.
    // Comparing the stored hashes first avoids most text comparisons.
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

namespace {

// A cheap hash of a word's length and its first and last few units. It only picks
// the slot of the recent-ids cache: every hit is confirmed by comparing the text, so
// texts that share a slot cost a look-up in the full table, never a wrong id.
std::size_t recentSlotOf(QStringView text)
{
    const qsizetype size = text.size();
    std::uint64_t h = static_cast<std::uint64_t>(size);
    const qsizetype head = std::min<qsizetype>(size, 4);
    for (qsizetype k = 0; k < head; ++k)
        h = h * 31 + text[k].unicode();
    // Starting at head keeps units from being counted twice: 6 units mix 0 to 3, then 4 and 5; 10
    // units mix 0 to 3, then 6 to 9.
    for (qsizetype k = std::max(head, size - 4); k < size; ++k)
        h = h * 31 + text[k].unicode();
    // The top 8 bits remain, giving a slot from 0 to 255.
    return static_cast<std::size_t>((h * 0x9E3779B97F4A7C15ull) >> 56);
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

int StringInterner::intern(QStringView text)
{
    int& recent = m_recent[recentSlotOf(text)];
    if (recent >= 0 && sameText(string(recent), text))
        return recent;
    const std::size_t hash = hashOf(text);
    const int known = m_slots[slotOf(text, hash)];
    recent = known >= 0 ? known : add(text.toString(), hash);
    return recent;
}

int StringInterner::find(const QString& text) const
{
    if (!hasSharedData(text))
        return find(QStringView(text));
    SharedEntry& slot = sharedSlot(text);
    // A known id stays valid, but a remembered -1 holds only while no text has been added. A miss
    // stored at 10 strings is looked up again once there are 11.
    if (!slot.text.isNull() && (slot.id >= 0 || slot.generation == m_strings.size()))
        return slot.id;
    const int id = find(QStringView(text));
    remember(slot, text, id);
    return id;
}

int StringInterner::intern(const QString& text)
{
    // The pointer stays good across add(), which does not touch m_shared; another sharedSlot()
    // call could move the entries.
    SharedEntry* slot = hasSharedData(text) ? &sharedSlot(text) : nullptr;
    if (slot && !slot->text.isNull() && slot->id >= 0)
        return slot->id;
    const std::size_t hash = hashOf(text);
    int id = m_slots[slotOf(text, hash)];
    if (id < 0)
        id = add(text, hash);
    if (slot)
        remember(*slot, text, id);
    return id;
}

StringInterner::SharedEntry& StringInterner::sharedSlot(const QString& text) const
{
    // Grows before the search, at 8 entries in 16 slots: (8 + 1) * 2 is 18. The doubled table has
    // ample room, so the nested calls below do not grow it again.
    if ((m_sharedCount + 1) * 2 > m_shared.size()) {
        std::vector<SharedEntry> old = std::exchange(m_shared, std::vector<SharedEntry>(std::max<std::size_t>(16, m_shared.size() * 2)));
        m_sharedCount = 0;
        for (SharedEntry& entry : old) {
            if (entry.text.isNull())
                continue;
            SharedEntry& moved = sharedSlot(entry.text);
            moved = std::move(entry);
            ++m_sharedCount;
        }
    }
    const std::size_t mask = m_shared.size() - 1;
    const auto address = reinterpret_cast<std::uintptr_t>(text.constData());
    for (std::size_t slot = (address >> 4) * 0x9E3779B97F4A7C15ull >> 40 & mask;; slot = (slot + 1) & mask) {
        SharedEntry& entry = m_shared[slot];
        // Equal address and length mean equal text because the entry's own copy keeps the buffer
        // alive, so its address cannot be reused for other text.
        if (entry.text.isNull() || (entry.text.constData() == text.constData() && entry.text.size() == text.size()))
            return entry;
    }
}

void StringInterner::remember(SharedEntry& slot, const QString& text, int id) const
{
    if (slot.text.isNull()) {
        slot.text = text;
        ++m_sharedCount;
    }
    slot.id = id;
    // Taken after any add(), so it counts the new string too.
    slot.generation = m_strings.size();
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
    // The text must not be in the table yet. Growing comes first because it moves slots, so the
    // slot is searched for only afterwards.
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
        // Stored texts are all distinct, so the first free slot will do and no text is compared or
        // hashed again.
        while (m_slots[slot] >= 0)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = static_cast<int>(id);
    }
}

} // namespace quorvik
