/*
 * Checks how Markdown answers are read in two stages. A line-based splitter yields headings,
 * paragraphs and list items with their inline markup still in the text, and an inline parser turns
 * such text into styled runs. Plain text and rich text are then made from runs. The block and run
 * tables compare whole lists, so a block or run too many fails a row just as wrong text does.
 */
#include "Views/Screens/Ask/AskMarkdown.h"

#include "support/TestEntry.h"

#include <QTest>

namespace AskMarkdownTests {

using namespace quorvik;
using namespace quorvik::AskMarkdown;
using Blocks = QList<Block>;
using Runs = QList<Run>;

namespace {
// The builders below start from this run and set one field each, leaving the others at their
// defaults.
Run plain(const QString& t)
{
    Run run;
    run.text = t;
    return run;
}
Run bold(const QString& t)
{
    Run run = plain(t);
    run.bold = true;
    return run;
}
Run italic(const QString& t)
{
    Run run = plain(t);
    run.italic = true;
    return run;
}
Run code(const QString& t)
{
    Run run = plain(t);
    run.code = true;
    return run;
}
Run strike(const QString& t)
{
    Run run = plain(t);
    run.strike = true;
    return run;
}
Run link(const QString& t, const QString& href)
{
    Run run = plain(t);
    run.href = href;
    return run;
}
} // namespace

class tst_AskMarkdown : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot first, then runs the slot of the same name once for each row.
    void splitsBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<Blocks>("expected");
        // A single line break stays inside the paragraph. Each list item is a block of its own,
        // with its number marker stored as written, "1." or "2)".
        QTest::newRow("typical answer") << "## Summary\nThe report is ready.\nIt covers two months.\n\n- First point\n "
                                           " - Nested point\n1. Step one\n2) Step two"
                                        << Blocks { Block::heading(2, "Summary"),
                                               Block::paragraph("The report is ready.\nIt covers two months."),
                                               Block::bullet(0, "First point"), Block::bullet(1, "Nested point"),
                                               Block::numbered(0, "1.", "Step one"),
                                               Block::numbered(0, "2)", "Step two") };
        // A heading needs one to six signs and then a space; otherwise the line stays paragraph
        // text, signs included.
        QTest::newRow("no space after #") << "#Title" << Blocks { Block::paragraph("#Title") };
        QTest::newRow("seven signs") << "####### Seven" << Blocks { Block::paragraph("####### Seven") };
        QTest::newRow("closing signs") << "### Closing ###" << Blocks { Block::heading(3, "Closing") };
        // Closing signs go even with no space before them, so "C#" ends up as "C".
        QTest::newRow("C#") << "# C#" << Blocks { Block::heading(1, "C") };
        QTest::newRow("signs only") << "# ###" << Blocks { Block::heading(1, "") };
        QTest::newRow("tab after #") << "#\tTab" << Blocks { Block::paragraph("#\tTab") };
        QTest::newRow("indented heading") << "   ## Indented" << Blocks { Block::heading(2, "Indented") };
        QTest::newRow("markup kept in heading") << "## **Key** facts" << Blocks { Block::heading(2, "**Key** facts") };
        QTest::newRow("dash without space") << "-item" << Blocks { Block::paragraph("-item") };
        // Trailing spaces are gone before the marker is judged, so a lone dash has no space after
        // it and is no item.
        QTest::newRow("dash and spaces") << "-   " << Blocks { Block::paragraph("-") };
        QTest::newRow("bold start") << "**Bold** start" << Blocks { Block::paragraph("**Bold** start") };
        QTest::newRow("star bullet") << "* *Italic* item" << Blocks { Block::bullet(0, "*Italic* item") };
        QTest::newRow("plus and dot") << "+ Plus\n\u2022 Dot"
                                      << Blocks { Block::bullet(0, "Plus"), Block::bullet(0, "Dot") };
        QTest::newRow("no task lists") << "- [x] Done" << Blocks { Block::bullet(0, "[x] Done") };
        // The level is the indent in columns divided by two and rounded down: four spaces give 2,
        // three give 1. One tab is worth one level.
        QTest::newRow("four spaces") << "    - Deep" << Blocks { Block::bullet(2, "Deep") };
        QTest::newRow("three spaces") << "   - Odd" << Blocks { Block::bullet(1, "Odd") };
        QTest::newRow("tab numbered") << "\t1. Tabbed" << Blocks { Block::numbered(1, "1.", "Tabbed") };
        // The no-break space ends the counting of columns but is still stripped, so the two spaces
        // after it add no level.
        QTest::newRow("no-break space hides columns") << "\u00A0  - x" << Blocks { Block::bullet(0, "x") };
        QTest::newRow("ten") << "10. Ten" << Blocks { Block::numbered(0, "10.", "Ten") };
        QTest::newRow("leading zeros") << "007. Bond" << Blocks { Block::numbered(0, "007.", "Bond") };
        // A number marker has at most three digits, so "007." starts an item and "1000." does not.
        QTest::newRow("four digits") << "1000. Big" << Blocks { Block::paragraph("1000. Big") };
        QTest::newRow("decimal") << "1.5 litres" << Blocks { Block::paragraph("1.5 litres") };
        QTest::newRow("no space") << "3.Item" << Blocks { Block::paragraph("3.Item") };
        QTest::newRow("nothing after") << "4." << Blocks { Block::paragraph("4.") };
        QTest::newRow("spaced") << "7)   Spaced" << Blocks { Block::numbered(0, "7)", "Spaced") };
        QTest::newRow("roman numeral") << "\u2163. Fourth" << Blocks { Block::numbered(0, "\u2163.", "Fourth") };
        // A marker may be a single character with a numeric value in Unicode. This one is classed
        // as a letter, so a test for digits or for the number categories would miss it.
        QTest::newRow("ideograph") << "\u4E94. Five" << Blocks { Block::numbered(0, "\u4E94.", "Five") };
        QTest::newRow("letters") << "IV. Fourth" << Blocks { Block::paragraph("IV. Fourth") };
        // Leading spaces are stripped from continuation lines, and four of them do not start a
        // code block.
        QTest::newRow("indented continuation")
            << "Line one\n    Line two" << Blocks { Block::paragraph("Line one\nLine two") };
        // A line after an item does not continue the item; it opens a new paragraph.
        QTest::newRow("item ends paragraph")
            << "Text\n- item\nmore"
            << Blocks { Block::paragraph("Text"), Block::bullet(0, "item"), Block::paragraph("more") };
        QTest::newRow("heading ends paragraph")
            << "Intro\n## Sub\nBody"
            << Blocks { Block::paragraph("Intro"), Block::heading(2, "Sub"), Block::paragraph("Body") };
        QTest::newRow("empty") << "" << Blocks {};
        QTest::newRow("blank lines only") << "  \n\t\n" << Blocks {};
        QTest::newRow("three blank lines") << "\na\n\n\n\nb\n"
                                           << Blocks { Block::paragraph("a"), Block::paragraph("b") };
        // CR and LF each end a line, so the pair leaves an empty line between them, and that
        // splits the paragraph.
        QTest::newRow("CR LF is two breaks") << "a\r\nb" << Blocks { Block::paragraph("a"), Block::paragraph("b") };
        QTest::newRow("LF only") << "a\nb" << Blocks { Block::paragraph("a\nb") };
        // Single separators act as line breaks within the paragraph. The doubled U+2029 leaves an
        // empty line and so starts a new one, while the trailing vertical tab and form feed add
        // only blank lines.
        QTest::newRow("other separators")
            << "a\u2028b\u0085c\u2029\u2029d\x0b\x0c" << Blocks { Block::paragraph("a\nb\nc"), Block::paragraph("d") };
        // Fences have no meaning to the splitter: the lines between them are read like any others,
        // so the "#" line becomes a heading.
        QTest::newRow("fenced sample") << "```\n  # Title here\n  code\n```"
                                       << Blocks { Block::paragraph("```"), Block::heading(1, "Title here"),
                                              Block::paragraph("code\n```") };
    }
    void splitsBlocks()
    {
        QFETCH(QString, markdown);
        QFETCH(Blocks, expected);
        QCOMPARE(blocks(markdown), expected);
    }

    void stylesInline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("expected");
        QTest::newRow("bold and italic") << "Use **bold** and *italic* here"
                                         << Runs { plain("Use "), bold("bold"), plain(" and "), italic("italic"),
                                                plain(" here") };
        QTest::newRow("code and strike") << "`x` ~~y~~" << Runs { code("x"), plain(" "), strike("y") };
        QTest::newRow("link") << "[site](https://a.example/p)" << Runs { link("site", "https://a.example/p") };
        // A bare address serves as both text and target, and it ends at the space.
        QTest::newRow("bare link") << "see https://a.example now"
                                   << Runs { plain("see "), link("https://a.example", "https://a.example"),
                                          plain(" now") };
        // The parser keeps any target as it is, so whatever opens a link has to judge the scheme
        // itself.
        QTest::newRow("any scheme is only a target") << "[x](smb://h/s)" << Runs { link("x", "smb://h/s") };
        QTest::newRow("raw html stays literal") << "<b>x</b>" << Runs { plain("<b>x</b>") };
        // The picture's address is dropped, leaving nothing for a view to load.
        QTest::newRow("image is its alt text") << "![a](http://t/p.png)" << Runs { plain("a") };
        // The two spaces of a hard break are removed, and both kinds of break become one newline
        // inside a single run.
        QTest::newRow("breaks stay") << "one\ntwo  \nthree" << Runs { plain("one\ntwo\nthree") };
        QTest::newRow("spaces kept") << "a   b" << Runs { plain("a   b") };
        QTest::newRow("unbalanced stays") << "**open" << Runs { plain("**open") };
    }
    void stylesInline()
    {
        QFETCH(QString, text);
        QFETCH(Runs, expected);
        QCOMPARE(inlineRuns(text), expected);
    }

    // Lines the inline parser would read as a block of its own, and raw HTML, read as
    // written.
    void staysLiteral_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("html image") << "<img src=\"http://t/p.png\">";
        QTest::newRow("script") << "<script>alert(1)</script>";
        // The splitter leaves this line as a paragraph, so the inline parser does receive it and
        // must not turn it into a list.
        QTest::newRow("big number") << "1000. Big";
        QTest::newRow("ordered") << "12) x";
        QTest::newRow("rule") << "---";
        QTest::newRow("star rule") << "* * *";
        QTest::newRow("setext =") << "===";
        // Read as Markdown blocks, the dashes would make the first line a heading and vanish from
        // the text.
        QTest::newRow("setext - under a line") << "Title\n--";
        QTest::newRow("quote") << "> q";
        QTest::newRow("fence") << "```";
        QTest::newRow("tilde fence") << "~~~ js";
        // A Markdown parser takes such a line as a link definition and shows nothing for it.
        QTest::newRow("definition") << "[a]: http://x";
        QTest::newRow("html block") << "<div>";
        QTest::newRow("comment") << "<!-- c -->";
        QTest::newRow("heading inside a heading's text") << "# inner";
        QTest::newRow("empty item") << "-";
        QTest::newRow("list inside an item's text") << "- x";
    }
    void staysLiteral()
    {
        QFETCH(QString, text);
        // The runs are joined to plain text first, so this covers the characters, not the styles
        // or the number of runs.
        QCOMPARE(plainText(inlineRuns(text)), text);
    }

    void flattens_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("multiLine");
        QTest::addColumn<QString>("oneLine");
        // With several lines, blank lines between blocks go, bullets become dots, and a nested
        // item is indented by two spaces. On one line the bullets and numbers are dropped too, and
        // a space joins the blocks.
        QTest::newRow("typical answer")
            << "## Summary\nThe report is ready.\nIt covers two months.\n\n- First point\n  - Nested point\n1. Step "
               "one\n2) Step two"
            << "Summary\nThe report is ready.\nIt covers two months.\n\u2022 First point\n  \u2022 Nested point\n1. "
               "Step one\n2) Step two"
            << "Summary The report is ready. It covers two months. First point Nested point Step one Step two";
        QTest::newRow("title and list") << "# Title\n- a\n- b"
                                        << "Title\n\u2022 a\n\u2022 b"
                                        << "Title a b";
        QTest::newRow("markup removed") << "## **Key** facts"
                                        << "Key facts"
                                        << "Key facts";
        // Only the line break turns into a space on one line; the double space in the text stays.
        QTest::newRow("spaces not collapsed") << "a  b\nc"
                                              << "a  b\nc"
                                              << "a  b c";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void flattens()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, multiLine);
        QFETCH(QString, oneLine);
        QCOMPARE(plainText(markdown, false), multiLine);
        QCOMPARE(plainText(markdown, true), oneLine);
    }

    // Only our own tags reach the text view; everything from the answer is escaped.
    void richTextEscapesTheAnswer()
    {
        const QString html
            = richText(inlineRuns("<img src=x onerror=y> **b** [l](https://e.example/?a=1&b=\"2\")"), "Mono");
        QVERIFY(!html.contains("<img"));
        QVERIFY(html.contains("&lt;img src=x onerror=y&gt;"));
        QVERIFY(html.contains("<b>b</b>"));
        // The ampersand and quotes in the target are escaped too; a bare quote would end the href
        // attribute early.
        QVERIFY(html.contains("<a href=\"https://e.example/?a=1&amp;b=&quot;2&quot;\">l</a>"));
        // HTML collapses repeated spaces, and pre-wrap keeps them as the runs have them. The
        // newline becomes a br tag.
        QCOMPARE(richText(Runs { plain("a\nb") }, "Mono"), "<span style=\"white-space: pre-wrap\">a<br/>b</span>");
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_AskMarkdown)

} // namespace AskMarkdownTests

#include "tst_AskMarkdown.moc"
