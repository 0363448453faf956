// The markdown of Ask answers: server text, turned into blocks, runs and rich text.
#include "FuzzSupport.h"
#include "Views/Screens/Ask/AskMarkdown.h"

#include <QRegularExpression>

using namespace quorvik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString markdown = QString::fromUtf8(fuzz::bytes(data, size));
    // Only the tags richText builds itself; whatever the answer holds is escaped.
    static const QRegularExpression ownTags(QStringLiteral(R"(<(?:/?(?:b|i|s|span|a)(?: [^<>]*)?|br/)>)"));
    for (const AskMarkdown::Block& block : AskMarkdown::blocks(markdown)) {
        FUZZ_CHECK(block.kind != AskMarkdown::Block::Kind::heading || (block.level >= 1 && block.level <= 6));
        FUZZ_CHECK(block.indent >= 0);
        const QList<AskMarkdown::Run> runs = AskMarkdown::inlineRuns(block.text);
        QString html = AskMarkdown::richText(runs, QStringLiteral("Mono"), QColor(Qt::blue));
        html.remove(ownTags);
        FUZZ_CHECK(!html.contains(u'<') && !html.contains(u'>'));
        for (const AskMarkdown::Run& run : runs)
            FUZZ_CHECK(!run.text.isEmpty() || !run.href.isEmpty());
    }
    FUZZ_CHECK(!AskMarkdown::plainText(markdown, true).contains(u'\n'));
    (void)AskMarkdown::plainText(markdown, false);
    (void)AskMarkdown::inlineRuns(AskMarkdown::escapeBlockStarts(markdown));
    return 0;
}
