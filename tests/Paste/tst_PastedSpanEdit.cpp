/*
 * Checks how the present text of a paste is recovered from two readings of a field.
 * editedSpan_data() supplies the earlier value, the pasted range in it and the later value, and
 * editedSpan() runs the rule on each row. The text on both sides of the range has to frame the
 * later value as well: what lies between is the span, even when it is empty. An optional without a
 * value means that the range or the frame did not fit.
 */
#include "Paste/PastedSpanEdit.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace PastedSpanEditTests {

using namespace quorvik;

using Range = AccessibilityReader::Range;
using Span = std::optional<QString>;

class tst_PastedSpanEdit : public QObject {
    Q_OBJECT
private slots:
    void editedSpan_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<Range>("range");
        QTest::addColumn<QString>("after");
        QTest::addColumn<Span>("span");

        // Ten units come before the paste and the four of " Bye" after it, 30 in all. These two
        // edges are what the rule looks for in the later text.
        const QString before = QStringLiteral("Dear Ann, I met Jon today. Bye");
        const Range pasted { 10, 16 }; // "I met Jon today."
        QTest::newRow("unchanged") << before << pasted << before << Span(QStringLiteral("I met Jon today."));
        QTest::newRow("word changed") << before << pasted << QStringLiteral("Dear Ann, I met John today. Bye")
                                      << Span(QStringLiteral("I met John today."));
        // Both edges survive and touch, so the span is present but empty, which differs from a
        // paste that could not be located.
        QTest::newRow("whole paste deleted") << before << pasted << QStringLiteral("Dear Ann,  Bye") << Span(QString());
        QTest::newRow("typed at the start of the field")
            << before << pasted << QStringLiteral("XDear Ann, I met Jon today. Bye") << Span();
        QTest::newRow("text after the paste changed")
            << before << pasted << QStringLiteral("Dear Ann, I met Jon today. Bye!") << Span();
        QTest::newRow("words appended right after the paste")
            << before << pasted << QStringLiteral("Dear Ann, I met Jon today. And Sue. Bye")
            << Span(QStringLiteral("I met Jon today. And Sue."));
        QTest::newRow("paste is the whole field")
            << QStringLiteral("hello") << Range { 0, 5 } << QStringLiteral("hello there")
            << Span(QStringLiteral("hello there"));
        QTest::newRow("empty range grows")
            << QStringLiteral("ab") << Range { 1, 0 } << QStringLiteral("aXb") << Span(QStringLiteral("X"));

        QTest::newRow("negative location") << before << Range { -1, 5 } << before << Span();
        QTest::newRow("negative length") << before << Range { 3, -1 } << before << Span();
        // 20 + 11 = 31, one unit past the 30 of the field.
        QTest::newRow("past the end") << before << Range { 20, 11 } << before << Span();
        // The sum 1 + max does not fit in qint64, so a bounds check must not depend on forming it.
        QTest::newRow("huge length") << before << Range { 1, std::numeric_limits<qint64>::max() } << before << Span();
        // "ab|cd" with 3 units of prefix and 2 of suffix needs at least 5 units; "abcd"
        // would match both as far as they go.
        QTest::newRow("after shorter than prefix and suffix")
            << QStringLiteral("abcXXcd") << Range { 3, 2 } << QStringLiteral("abcd") << Span();

        // The paste starts inside a surrogate pair: its first unit is a lone low half.
        const QString wave = QStringLiteral("👋");
        // The units are a, high half, low half, b. Two units from 2 take the low half and b, and
        // the lone half comes out as U+FFFD.
        QTest::newRow("split pair at the start")
            << (QStringLiteral("a") + wave + QStringLiteral("b")) << Range { 2, 2 }
            << (QStringLiteral("a") + wave + QStringLiteral("b")) << Span(QStringLiteral("\uFFFDb"));
        QTest::newRow("split pair at the end")
            << (QStringLiteral("a") + wave + QStringLiteral("b")) << Range { 0, 2 }
            << (QStringLiteral("a") + wave + QStringLiteral("b")) << Span(QStringLiteral("a\uFFFD"));
        QTest::newRow("whole pair kept") << (QStringLiteral("a") + wave + QStringLiteral("b")) << Range { 1, 2 }
                                         << (QStringLiteral("a") + wave + wave + QStringLiteral("b"))
                                         << Span(wave + wave);
    }

    void editedSpan()
    {
        QFETCH(QString, before);
        QFETCH(Range, range);
        QFETCH(QString, after);
        QFETCH(Span, span);
        const Span got = PastedSpanEdit::editedSpan(before, range, after);
        // A mismatch returns from the test here, so the dereference below runs only when both
        // sides hold a value.
        QCOMPARE(got.has_value(), span.has_value());
        if (span) {
            QCOMPARE(*got, *span);
            // Whatever the edges cut, the result is well-formed text.
            QVERIFY(QString::fromUtf8(got->toUtf8()) == *got);
        }
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_PastedSpanEdit)

} // namespace PastedSpanEditTests

#include "tst_PastedSpanEdit.moc"
