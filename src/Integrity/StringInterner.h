#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <vector>

namespace quorvik {

// Gives each distinct string a small integer, in the order first seen, and keeps one
// shared copy of it. Transcripts intern thousands of short, often repeated words;
// an open-addressed table of ids over the strings themselves does that at a
// fraction of the cost of a general hash container of strings.
//
// Two small caches in front of that table catch the repeats. Token lists hand out
// copies of one string per distinct word, so a QString is first looked up by the
// address of its shared data: no hashing, no comparing of text. Such an entry holds
// a copy of its string, which keeps that address from being reused for other text
// while it is cached. A view is first looked up by a cheap hash of a few of its
// units, and a hit is confirmed by comparing the text.
class StringInterner {
public:
    explicit StringInterner(qsizetype expected = 0);

    // The id of the text, added when new. The QString overload keeps the given
    // string's data for a new entry instead of copying it.
    int intern(QStringView text);
    int intern(const QString& text);
    std::vector<int> intern(const QStringList& texts);
    // -1 when the text was never interned.
    int find(QStringView text) const;
    int find(const QString& text) const;
    bool contains(QStringView text) const { return find(text) >= 0; }
    bool contains(const QString& text) const { return find(text) >= 0; }

    const QString& string(int id) const { return m_strings[static_cast<std::size_t>(id)]; }
    const std::vector<QString>& strings() const { return m_strings; }
    // The strings of the ids, in their order.
    QStringList stringsOf(const std::vector<int>& ids) const;
    qsizetype size() const { return static_cast<qsizetype>(m_strings.size()); }

private:
    static constexpr std::size_t kCacheSize = 256;

    // What a string with shared data was last found to be.
    struct SharedEntry {
        QString text; // null where the entry is unused
        int id = -1;
        std::size_t generation = 0; // size() when a miss (-1) was recorded
    };

    std::size_t hashOf(QStringView text) const;
    // The slot that holds the text's id, or the empty slot where it would go.
    std::size_t slotOf(QStringView text, std::size_t hash) const;
    int lookUp(QStringView text) const { return m_slots[slotOf(text, hashOf(text))]; }
    int add(QString text, std::size_t hash);
    void grow();
    // The cache entry of a string with shared data, or null for any other string.
    SharedEntry* sharedEntry(const QString& text) const;

    std::size_t m_seed;
    std::vector<QString> m_strings;
    std::vector<std::size_t> m_hashes; // per id
    std::vector<int> m_slots; // ids, -1 where empty
    std::size_t m_mask = 0;
    std::array<int, kCacheSize> m_recentViews;
    mutable std::array<SharedEntry, kCacheSize> m_recentShared;
};

} // namespace quorvik
