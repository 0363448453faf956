#pragma once

#include "Paste/Pasteboard.h"

#include <functional>

namespace quorvik::test {

// A clipboard held in memory: one item of formats, a change count that moves on every
// write, and scripted write failures. `otherAppCopies` writes as another program would.
class FakePasteboard : public Pasteboard {
public:
    std::int64_t changeCount() override { return count; }
    std::optional<QString> string() override
    {
        for (const auto& [format, bytes] : item) {
            if (format == QLatin1String("text/plain"))
                return QString::fromUtf8(bytes);
        }
        return std::nullopt;
    }
    QCoro::Task<std::optional<PasteboardSnapshot>> snapshot() override
    {
        ++snapshots;
        if (ownerSilent)
            co_return std::nullopt;
        co_return item.isEmpty() ? PasteboardSnapshot {} : PasteboardSnapshot { item };
    }
    bool restore(const PasteboardSnapshot& s) override
    {
        ++restores;
        if (failRestores)
            return false;
        item = s.isEmpty() ? PasteboardItem {} : s.first();
        ++count;
        return true;
    }
    bool writeString(const QString& text) override
    {
        ++writes;
        if (failWrites)
            return false;
        item = { { QStringLiteral("text/plain"), text.toUtf8() } };
        ++count;
        if (afterWrite)
            afterWrite();
        return true;
    }
    bool writePrimarySelection(const QString& text) override
    {
        primarySelection = text;
        return true;
    }
    QCoro::Task<> catchUp(std::chrono::milliseconds) override { co_return; }
    void markPasted() override { ++pastesMarked; }
    QCoro::Task<> waitUntilFetched(std::chrono::milliseconds) override { co_return; }

    void otherAppCopies(const QString& text)
    {
        item = { { QStringLiteral("text/plain"), text.toUtf8() } };
        ++count;
    }
    std::optional<QString> text() { return string(); }

    PasteboardItem item;
    std::optional<QString> primarySelection;
    std::int64_t count = 1;
    bool failWrites = false;
    bool failRestores = false;
    // The owner of what is on the clipboard does not answer: no snapshot.
    bool ownerSilent = false;
    int writes = 0;
    int restores = 0;
    int snapshots = 0;
    int pastesMarked = 0;
    std::function<void()> afterWrite;
};

} // namespace quorvik::test
