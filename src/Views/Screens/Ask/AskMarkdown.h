#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace quorvik::AskMarkdown {

// The small markdown dialect of Ask answers: four kinds of line block, each block's
// text styled by its inline markup. Answers come from the assistant service and the
// Ask history, so they are outside input: nothing here ever yields markup that was not
// built by this code. Pure; any thread.

struct Block {
    enum class Kind { heading, bullet, numbered, paragraph };

    Kind kind = Kind::paragraph;
    int level = 0; // heading: 1 to 6
    int indent = 0; // bullet and numbered: nesting level
    QString marker; // numbered: the number and its "." or ")" as written
    QString text; // still holding its inline markup

    bool operator==(const Block&) const = default;

    static Block heading(int level, const QString& text) { return { Kind::heading, level, 0, {}, text }; }
    static Block bullet(int indent, const QString& text) { return { Kind::bullet, 0, indent, {}, text }; }
    static Block numbered(int indent, const QString& marker, const QString& text)
    {
        return { Kind::numbered, 0, indent, marker, text };
    }
    static Block paragraph(const QString& text) { return { Kind::paragraph, 0, 0, {}, text }; }
};

// One stretch of styled text; `href` is the link's target as written (empty: no link).
struct Run {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strike = false;
    QString href;

    bool operator==(const Run&) const = default;
};

QList<Block> blocks(const QString& markdown);

// The inline styling of one block's text: emphasis, strong emphasis, code, strikethrough
// and links (written or bare). Raw HTML stays literal text, an image reads as its alt
// text, line breaks stay "\n". Text the inline parser would not read as one paragraph
// comes back whole and unstyled.
QList<Run> inlineRuns(const QString& text);
QString plainText(const QList<Run>& runs);

// The answer as plain text: the multi-line form (bullets, markers and indentation
// written out) or the one-line form of previews.
QString plainText(const QString& markdown, bool singleLine);

// Qt rich text of the runs: every character escaped, spaces kept, and only our own
// bold, italic, strike, monospace and link tags around them (links in `linkColor`).
QString richText(const QList<Run>& runs, const QString& monospaceFamily, const QColor& linkColor = {});

// The text with a backslash before each line start that CommonMark would read as the
// start of a block (a heading, quote, list, rule, fence, HTML block, link definition or
// setext underline), so that the inline parser sees one paragraph.
QString escapeBlockStarts(const QString& text);

} // namespace quorvik::AskMarkdown
