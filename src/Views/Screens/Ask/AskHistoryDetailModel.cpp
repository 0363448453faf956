/*
 * Presents one saved Ask entry for display, working out its texts, links and answer blocks from
 * the stored entry whenever a getter is called. Replacing the entry or the link colour therefore
 * only stores the value and emits the signals that make a view read again. Copying sends the plain
 * answer to the pasteboard and shows "Copied" until a timer takes it back. The conversion of
 * Markdown into view blocks is a free function that needs no model.
 */
#include "Views/Screens/Ask/AskHistoryDetailModel.h"

#include "Assistant/AssistantActionExecuting.h"
#include "Paste/Pasteboard.h"
#include "Utilities/ContinuousTimer.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"
#include "Views/Screens/Ask/AskMarkdown.h"
#include "Views/Theme/AppFonts.h"

#include <QLocale>

namespace quorvik {

// The pasteboard and the executor are held as bare pointers and not owned, so they have to outlive
// the model.
AskHistoryDetailModel::AskHistoryDetailModel(AskHistoryEntry entry, Pasteboard* pasteboard,
    AssistantActionExecuting* executor, MakeTimer makeTimer, QObject* parent)
    : QObject(parent)
    , m_entry(std::move(entry))
    , m_pasteboard(pasteboard)
    , m_executor(executor)
    , m_makeTimer(makeTimer ? std::move(makeTimer) : MakeTimer([] { return std::make_unique<ContinuousTimer>(); }))
{
}

// Defined here because the header only forward-declares ContinuousTimer, and destroying the owned
// timers needs the complete type.
AskHistoryDetailModel::~AskHistoryDetailModel() = default;

void AskHistoryDetailModel::setEntry(const AskHistoryEntry& entry)
{
    if (entry == m_entry)
        return;
    m_entry = entry;
    emit entryChanged();
    // The blocks and the copy title have signals of their own, since they also change without the
    // entry: the blocks with the link colour, the title with the copied state. A new entry has to
    // emit all three.
    emit answerBlocksChanged();
    emit copyTitleChanged();
}

namespace {
bool isActionEntry(const AskHistoryEntry& entry)
{
    return entry.kind == AskHistoryEntry::Kind::action;
}

AskLink askLinkOf(const QString& title, const QUrl& url)
{
    // The address goes out fully encoded because openLink parses the string it gets back in strict
    // mode.
    return { .title = title, .host = AskHistoryDetailModel::hostOf(url), .url = url.toString(QUrl::FullyEncoded) };
}
} // namespace

QString AskHistoryDetailModel::kindLine() const
{
    return isActionEntry(m_entry) ? QStringLiteral("action") : QStringLiteral("answer");
}

QString AskHistoryDetailModel::titleLine() const
{
    return isActionEntry(m_entry) ? tr("Action Details") : tr("Answer Details");
}

QString AskHistoryDetailModel::copyTitle() const
{
    if (m_copied)
        return QStringLiteral("Copied");
    return isActionEntry(m_entry) ? QStringLiteral("Copy") : QStringLiteral("Copy Answer");
}

QString AskHistoryDetailModel::answerLabel() const
{
    return isActionEntry(m_entry) ? QStringLiteral("Result") : QStringLiteral("Answer");
}

QString AskHistoryDetailModel::typeValue() const
{
    return isActionEntry(m_entry) ? QStringLiteral("Action") : QStringLiteral("Answer");
}

QString AskHistoryDetailModel::sourcesValue() const
{
    return QString::number(m_entry.sources.size());
}

QString AskHistoryDetailModel::charactersValue() const
{
    // Counts the plain text, not the stored Markdown, and in graphemes, so a letter with a
    // combining accent is one character.
    return QString::number(TextUnits::graphemeCount(plainAnswer()));
}

QString AskHistoryDetailModel::dateLine() const
{
    return fullDate(m_entry.createdAt);
}

QString AskHistoryDetailModel::fullDate(const QDateTime& date)
{
    // With AP in the pattern, h runs on a 12-hour clock: 14:05 local time reads 2:05 PM in an
    // English locale.
    return QLocale().toString(date.toLocalTime(), QStringLiteral("MMM d, yyyy \u00B7 h:mm AP"));
}

QString AskHistoryDetailModel::hostOf(const QUrl& url)
{
    return url.host(QUrl::FullyEncoded);
}

QList<AskAnswerBlock> AskHistoryDetailModel::answerBlocks() const
{
    return askMarkdownViewBlocks(m_entry.answer, m_linkColor);
}

void AskHistoryDetailModel::setLinkColor(const QColor& color)
{
    if (color == m_linkColor)
        return;
    // The colour is written into the blocks' rich text, so a change has to rebuild them.
    m_linkColor = color;
    emit answerBlocksChanged();
}

QList<AskLink> AskHistoryDetailModel::sources() const
{
    QList<AskLink> list;
    for (const AssistantSource& source : m_entry.sources)
        list.append(askLinkOf(source.title, source.url));
    return list;
}

std::optional<AskLink> AskHistoryDetailModel::opened() const
{
    if (!m_entry.actionURL)
        return std::nullopt;
    const QUrl& url = *m_entry.actionURL;
    const QString host = hostOf(url);
    // A URL without a host, such as a mailto one, shows its full text as the title, so the link is
    // not left without a label.
    return askLinkOf(host.isEmpty() ? url.toString(QUrl::FullyEncoded) : host, url);
}

QString AskHistoryDetailModel::plainAnswer() const
{
    return AskMarkdown::plainText(m_entry.answer, false);
}

// Every call adds a timer and leaves the earlier ones running. With copies at 0 and 1000 ms the
// title turns back at 1500 ms, and the timer that ends at 2500 ms finds nothing to reset unless
// another copy came in between.
void AskHistoryDetailModel::copy()
{
    if (m_pasteboard)
        fireAndForget(copyToPasteboard(*m_pasteboard, plainAnswer()));
    auto timer = m_makeTimer();
    // The bare pointer tells copyExpired which timer fired. It stays valid when the owner moves
    // into the vector, because only the unique_ptr moves, not the timer.
    ContinuousTimer* raw = timer.get();
    connect(raw, &ContinuousTimer::timeout, this, [this, raw] { copyExpired(raw); });
    raw->start(copiedFor);
    m_copyTimers.push_back(std::move(timer));
    if (!m_copied) {
        m_copied = true;
        emit copyTitleChanged();
    }
}

void AskHistoryDetailModel::copyExpired(ContinuousTimer* timer)
{
    if (m_copied) {
        m_copied = false;
        emit copyTitleChanged();
    }
    // Not destroyed inside its own signal.
    for (auto& owned : m_copyTimers) {
        // Releasing leaves a null slot rather than erasing at once, which would invalidate the
        // running loop; the erase below then removes it.
        if (owned.get() == timer)
            owned.release()->deleteLater();
    }
    std::erase(m_copyTimers, nullptr);
}

bool AskHistoryDetailModel::openLink(const QString& url)
{
    // Without an executor the answer is false; otherwise the executor's result is passed on.
    return m_executor && m_executor->openSource(QUrl(url, QUrl::StrictMode));
}

QList<AskAnswerBlock> askMarkdownViewBlocks(const QString& markdown, const QColor& linkColor)
{
    using Kind = AskMarkdown::Block::Kind;
    QList<AskAnswerBlock> list;
    const QString mono = QString::fromLatin1(AppFonts::monoFamily);
    for (const AskMarkdown::Block& block : AskMarkdown::blocks(markdown)) {
        // Bullets get one fixed sign whatever the source used, while a numbered item keeps the
        // marker the parser gave it.
        list.append({ .heading = block.kind == Kind::heading,
            .item = block.kind == Kind::bullet || block.kind == Kind::numbered,
            .level = block.level,
            .indent = block.indent,
            .marker = block.kind == Kind::bullet ? QStringLiteral("\u2022") : block.marker,
            .html = AskMarkdown::richText(AskMarkdown::inlineRuns(block.text), mono, linkColor) });
    }
    return list;
}

} // namespace quorvik
