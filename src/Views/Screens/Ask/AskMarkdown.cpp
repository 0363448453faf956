/*
 * Turns answer text into styled runs in two passes. blocks() sorts the lines into headings,
 * bullets, numbered items and paragraphs by its own rules, then inlineRuns() has cmark-gfm parse
 * the text of one block and flattens the tree into runs. The markdown form of plainText() chains
 * both passes, while richText() starts from finished runs. escapeBlockStarts() stands between the
 * passes: cmark is a full block parser and would otherwise find a second block structure in text
 * that has already been split.
 */
#include "Views/Screens/Ask/AskMarkdown.h"

#include "Utilities/TextUnits.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <unicode/uchar.h>

#include <memory>
#include <optional>

namespace quorvik::AskMarkdown {

namespace {

// --- blocks ---

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last break is added even when empty, so empty input gives one empty line,
    // which blocks() skips as blank.
    lines.append(text.mid(start));
    return lines;
}

// Two columns make one level and a tab counts as two, rounded down: three spaces give 3 / 2 = 1, a
// tab and two spaces give 4 / 2 = 2. Needs the line before trimming, or the level would be 0.
int nestingLevel(const QString& line)
{
    int columns = 0;
    for (QChar c : line) {
        if (c == u' ')
            columns += 1;
        else if (c == u'\t')
            columns += 2;
        else
            break;
    }
    return columns / 2;
}

std::optional<Block> heading(const QString& line)
{
    qsizetype count = 0;
    while (count < line.size() && line.at(count) == u'#')
        ++count;
    if (count == 0 || count > 6)
        return std::nullopt;
    const QString rest = line.mid(count);
    // The space is required, so "#tag" stays paragraph text.
    if (!rest.startsWith(u' '))
        return std::nullopt;
    QString text = TextUnits::trimSpacesAndTabs(rest);
    // Drops a closing row of hashes: "## Title ##" leaves "Title ##", then "Title " and, after the
    // second trim, "Title".
    while (text.endsWith(u'#'))
        text.chop(1);
    return Block::heading(int(count), TextUnits::trimSpacesAndTabs(text));
}

// Each prefix includes its space, so a line opening with "**bold**" is no bullet. The caller
// passes a trimmed line, which leaves a lone "-" without a match as well.
std::optional<QString> bulletText(const QString& line)
{
    for (const QString& prefix :
        { QStringLiteral("- "), QStringLiteral("* "), QStringLiteral("+ "), QStringLiteral("\u2022 ") }) {
        if (line.startsWith(prefix))
            return TextUnits::trimSpacesAndTabs(line.mid(prefix.size()));
    }
    return std::nullopt;
}

bool isNumber(const QString& grapheme)
{
    const QList<uint> scalars = grapheme.toUcs4();
    return !scalars.isEmpty() && u_getIntPropertyValue(UChar32(scalars.first()), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::optional<std::pair<QString, QString>> numbered(const QString& line)
{
    const QStringList characters = TextUnits::graphemes(line);
    qsizetype run = 0;
    // Counting goes on to a fourth number only to tell a run that is too long: "2024. " stops at 4
    // and is refused, while "12) x" stops at 2.
    while (run < characters.size() && run < 4 && isNumber(characters.at(run)))
        ++run;
    if (run < 1 || run > 3)
        return std::nullopt;
    // Both the punctuation and the space after it must exist before they are read; a trimmed "1."
    // ends here and becomes paragraph text.
    if (run + 1 >= characters.size())
        return std::nullopt;
    const QString& punctuation = characters.at(run);
    if ((punctuation != u"." && punctuation != u")") || characters.at(run + 1) != u" ")
        return std::nullopt;
    const QString marker = characters.mid(0, run + 1).join(QString());
    // The run was counted in graphemes but mid() cuts by UTF-16 units, so the cut uses the
    // marker's own size, plus one for the space.
    return std::pair { marker, TextUnits::trimSpacesAndTabs(line.mid(marker.size() + 1)) };
}

// --- inline parsing ---

struct ParserDeleter {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

// The markup in force at one point of the tree. walk() gives each node its own copy, so what a
// node switches on reaches its children but not its siblings.
struct Style {
    bool bold = false;
    bool italic = false;
    bool code = false;
    bool strike = false;
    QString href;
};

QString literalOf(cmark_node* node)
{
    const char* literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// Joins text to the last run when every style field matches. The parser yields separate nodes for
// text and line breaks, so "a", a break and "b" in one style end up as the single run "a\nb".
void append(QList<Run>& runs, const QString& text, const Style& style)
{
    if (text.isEmpty())
        return;
    if (!runs.isEmpty()) {
        Run& last = runs.last();
        if (last.bold == style.bold && last.italic == style.italic && last.code == style.code
            && last.strike == style.strike && last.href == style.href) {
            last.text += text;
            return;
        }
    }
    runs.append(Run { text, style.bold, style.italic, style.code, style.strike, style.href });
}

// Goes through the tree depth first, in document order, adding to `runs` as it meets text.
// Emphasis, links and images produce no text themselves; they change the style or the image flag
// passed down to their children.
void walk(cmark_node* parent, const Style& style, bool inImage, QList<Run>& runs)
{
    for (cmark_node* node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        const cmark_node_type type = cmark_node_get_type(node);
        Style inner = style;
        switch (type) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            append(runs, literalOf(node), style);
            break;
        case CMARK_NODE_CODE:
            inner.code = true;
            append(runs, literalOf(node), inner);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            append(runs, QStringLiteral("\n"), style);
            break;
        case CMARK_NODE_EMPH:
            inner.italic = true;
            walk(node, inner, inImage, runs);
            break;
        case CMARK_NODE_STRONG:
            inner.bold = true;
            walk(node, inner, inImage, runs);
            break;
        case CMARK_NODE_LINK:
            // A link inside an image's description sets no target. An image inside a link still
            // carries the outer target, because that came in with `style`.
            if (!inImage) {
                const char* url = cmark_node_get_url(node);
                inner.href = url ? QString::fromUtf8(url) : QString();
            }
            walk(node, inner, inImage, runs);
            break;
        case CMARK_NODE_IMAGE:
            // Only its description: nothing is ever fetched.
            walk(node, inner, true, runs);
            break;
        default:
            // Strikethrough comes from an extension whose node type is assigned at registration,
            // so it cannot be a case label and is recognised by name. Other types are simply
            // descended into, which keeps their text.
            if (qstrcmp(cmark_node_get_type_string(node), "strikethrough") == 0)
                inner.strike = true;
            walk(node, inner, inImage, runs);
            break;
        }
    }
}

cmark_parser* makeParser()
{
    // Registration has to come before the lookups below, which find nothing in an empty registry;
    // an extension that isn't found is left out. The caller owns the returned parser.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : { "strikethrough", "autolink" }) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    return parser;
}

// --- block starts ---

bool isMarkerEnd(const QString& line, qsizetype at)
{
    // The end of the line counts too, since CommonMark reads a lone "-" as an empty list item.
    return at >= line.size() || line.at(at) == u' ' || line.at(at) == u'\t';
}

// Tests only the very start of the line and does not look past leading spaces; blocks() passes on
// text whose lines are already trimmed.
bool needsEscape(const QString& line)
{
    if (line.isEmpty())
        return false;
    const QChar first = line.at(0);
    static const QRegularExpression atx(QStringLiteral("^#{1,6}(?:[ \\t]|$)"));
    // A rule has to fill the whole line, so "* * *" matches but "***bold***" does not and keeps
    // its emphasis.
    static const QRegularExpression rule(QStringLiteral("^(?:(?:-[ \\t]*){3,}|(?:\\*[ \\t]*){3,}|(?:_[ \\t]*){3,})$"));
    static const QRegularExpression setext(QStringLiteral("^(?:=+|-+)[ \\t]*$"));
    static const QRegularExpression ordered(QStringLiteral("^[0-9]{1,9}[.)](?:[ \\t]|$)"));
    static const QRegularExpression backtickFence(QStringLiteral("^`{3,}[^`]*$"));
    static const QRegularExpression tildeFence(QStringLiteral("^~{3,}"));
    static const QRegularExpression html(QStringLiteral("^<[A-Za-z/!?]"));
    static const QRegularExpression autolink(QStringLiteral("^<[^ <>]*[:@][^ <>]*>"));
    static const QRegularExpression definition(QStringLiteral("^\\[(?:[^\\]\\\\]|\\\\.)*\\]:"));
    if (first == u'>')
        return true;
    if ((first == u'-' || first == u'+' || first == u'*') && isMarkerEnd(line, 1))
        return true;
    // An address in angle brackets also looks like the start of a tag, but a backslash would stop
    // it from becoming a link, so that form is left alone.
    if (first == u'<')
        return html.match(line).hasMatch() && !autolink.match(line).hasMatch();
    for (const QRegularExpression* pattern :
        { &atx, &rule, &setext, &ordered, &backtickFence, &tildeFence, &definition }) {
        if (pattern->match(line).hasMatch())
            return true;
    }
    return false;
}

} // namespace

QList<Block> blocks(const QString& markdown)
{
    QList<Block> result;
    QStringList paragraph;
    // Has to run before any other block is added, or the gathered lines would land after it. Lines
    // without a blank or marked line between them stay one paragraph, joined by "\n".
    const auto flush = [&] {
        if (!paragraph.isEmpty()) {
            result.append(Block::paragraph(paragraph.join(u'\n')));
            paragraph.clear();
        }
    };
    for (const QString& raw : splitLines(markdown)) {
        // Measured on the raw line, as the trim below removes the indentation. "Intro", "- a", "
        // - b" give a paragraph, a bullet at level 0 and a bullet at level 1.
        const int level = nestingLevel(raw);
        const QString line = TextUnits::trimSpacesAndTabs(raw);
        if (line.isEmpty()) {
            flush();
            continue;
        }
        if (auto block = heading(line)) {
            flush();
            result.append(*block);
        } else if (auto text = bulletText(line)) {
            flush();
            result.append(Block::bullet(level, *text));
        } else if (auto item = numbered(line)) {
            flush();
            result.append(Block::numbered(level, item->first, item->second));
        } else {
            paragraph.append(line);
        }
    }
    flush();
    return result;
}

QString escapeBlockStarts(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (!needsEscape(line))
            continue;
        // An ordered marker's punctuation is escaped (a backslash before a digit would be
        // literal); every other start is ASCII punctuation, escaped where it stands.
        const auto asciiDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
        if (asciiDigit(line.at(0))) {
            qsizetype at = 0;
            // Needs no bounds check: of the patterns in needsEscape() only the ordered marker
            // starts with a digit, and it requires "." or ")" after the digits. "12. x" becomes
            // "12\. x".
            while (asciiDigit(line.at(at)))
                ++at;
            line.insert(at, u'\\');
        } else {
            line.prepend(u'\\');
        }
    }
    return lines.join(u'\n');
}

QList<Run> inlineRuns(const QString& text)
{
    if (text.isEmpty())
        return {};
    Run whole;
    // Holds the text as passed in, not the escaped copy, so the fallback shows no added
    // backslashes.
    whole.text = text;
    const QList<Run> raw { whole };
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(makeParser());
    const QByteArray utf8 = escapeBlockStarts(text).toUtf8();
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    const std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    if (!document)
        return raw;
    cmark_node* only = cmark_node_first_child(document.get());
    // Text of spaces alone yields no child and a blank line inside the text yields two; both come
    // back as the one raw run.
    if (!only || cmark_node_next(only) || cmark_node_get_type(only) != CMARK_NODE_PARAGRAPH)
        return raw;
    QList<Run> runs;
    walk(only, Style {}, false, runs);
    return runs;
}

QString plainText(const QList<Run>& runs)
{
    QString text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}

// Each block is parsed inline on its own, so markup left open in one cannot spill into the next.
// "Hi", "- a", "- b" give "Hi a b" as a single line, and three lines with bullet signs otherwise.
QString plainText(const QString& markdown, bool singleLine)
{
    QStringList parts;
    for (const Block& block : blocks(markdown)) {
        const QString plain = plainText(inlineRuns(block.text));
        const QString indent = QStringLiteral("  ").repeated(block.indent);
        switch (block.kind) {
        case Block::Kind::heading:
            parts.append(plain);
            break;
        case Block::Kind::bullet:
            parts.append(singleLine ? plain : indent + QStringLiteral("\u2022 ") + plain);
            break;
        case Block::Kind::numbered:
            parts.append(singleLine ? plain : indent + block.marker + u' ' + plain);
            break;
        case Block::Kind::paragraph:
            // A paragraph may span several source lines, so its breaks turn into spaces here.
            parts.append(singleLine ? QString(plain).replace(u'\n', u' ') : plain);
            break;
        }
    }
    return parts.join(singleLine ? u' ' : u'\n');
}

QString richText(const QList<Run>& runs, const QString& monospaceFamily, const QColor& linkColor)
{
    const QString linkStyle
        = linkColor.isValid() ? QStringLiteral(" style=\"color: %1\"").arg(linkColor.name(QColor::HexRgb)) : QString();
    // Rich text would otherwise collapse repeated spaces into one.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const Run& run : runs) {
        // Escaping comes first; done later, it would turn the break tags and the wrappers added
        // below into visible text.
        QString piece = run.text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>"));
        // From here each step wraps the piece so far, with code innermost and the link outermost.
        // arg() with both values fills them in one pass, so a "%2" in the family name or "%1" in
        // the text is left as it is.
        if (run.code)
            piece = QStringLiteral("<span style=\"font-family: '%1'\">%2</span>")
                        .arg(monospaceFamily.toHtmlEscaped(), piece);
        if (run.strike)
            piece = QStringLiteral("<s>%1</s>").arg(piece);
        if (run.italic)
            piece = QStringLiteral("<i>%1</i>").arg(piece);
        if (run.bold)
            piece = QStringLiteral("<b>%1</b>").arg(piece);
        // The target is escaped as well, so a quote in it cannot end the attribute.
        if (!run.href.isEmpty())
            piece = QStringLiteral("<a href=\"%1\"%2>%3</a>").arg(run.href.toHtmlEscaped(), linkStyle, piece);
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}

} // namespace quorvik::AskMarkdown
