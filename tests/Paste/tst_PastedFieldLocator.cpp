/*
 * Checks how PastedFieldLocator finds freshly pasted text in the focused field, or refuses with a
 * reason. The locator asks the fake reader step by step for the element, its role and subrole, the
 * character count, the value and the caret, and it can stop at any of these. The fake keeps a log
 * of the reads, so the tests can prove not just the answer but also that a field's text was left
 * unread when an earlier step already ruled it out.
 */
#include "Paste/PastedFieldLocator.h"
#include "support/FakeFocusedFieldReader.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace PastedFieldLocatorTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {
using Range = AccessibilityReader::Range;
using StringRead = FocusedFieldRead<QString>;
using Script = std::function<void(FakeFocusedFieldReader&)>;
const QString pasted = QStringLiteral("I met Jon");
// Holds the pasted text once, after the 4 characters of "Hi. ", which gives the range { 4, 9 }
// expected below.
const QString field = QStringLiteral("Hi. I met Jon. Bye");
} // namespace

class tst_PastedFieldLocator : public QObject {
    Q_OBJECT
private slots:
    void locatesThePaste()
    {
        FakeFocusedFieldReader reader;
        const FocusedFieldElement element = reader.focusField(field);
        const auto located = PastedFieldLocator(reader).locate(pasted);
        QVERIFY(located);
        QVERIFY(reader.isSameElement(located->element, element));
        // The whole field value is handed back together with the range, so the range can be
        // applied to exactly the text it was computed from.
        QCOMPARE(located->before, field);
        QCOMPARE(located->range, (Range { 4, 9 }));
        // The count is read before the value, and the secure test before both.
        QCOMPARE(reader.reads,
            QStringList({ "focusedElement", "AXRole", "AXSubrole", "characterCount", "AXValue", "selectedRange" }));
    }

    // Each script spoils one aspect of a field that would otherwise be located. valueRead tells
    // whether the refusal comes after the field's text was requested: it must be false for secure
    // fields and for a count over the limit.
    void refusals_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("valueRead");

        const auto notResponding = StringRead::notResponding();
        // A missing element and an app that does not answer are separate cases with separate
        // reasons, although neither leaves anything to search.
        QTest::newRow("no focused element")
            << Script([](auto& r) { r.focused = FocusedFieldRead<FocusedFieldElement>::missing(); })
            << "no focused element" << false;
        QTest::newRow("focus not responding")
            << Script([](auto& r) { r.focused = FocusedFieldRead<FocusedFieldElement>::notResponding(); })
            << "app not responding" << false;
        QTest::newRow("role not responding")
            << Script([=](auto& r) { r.strings.insert("AXRole", notResponding); }) << "app not responding" << false;
        QTest::newRow("subrole not responding")
            << Script([=](auto& r) { r.strings.insert("AXSubrole", notResponding); }) << "app not responding" << false;
        // Secure fields are recognised by either naming scheme, and the next rows show that the
        // role or the subrole alone is enough.
        QTest::newRow("password role") << Script([](auto& r) {
            r.strings.insert("AXRole", StringRead::of("password text"));
        }) << "secure field" << false;
        QTest::newRow("secure role") << Script([](auto& r) {
            r.strings.insert("AXRole", StringRead::of("AXSecureTextField"));
        }) << "secure field" << false;
        QTest::newRow("secure subrole") << Script([](auto& r) {
            r.strings.insert("AXSubrole", StringRead::of("AXSecureTextField"));
        }) << "secure field" << false;
        QTest::newRow("count not responding")
            << Script([](auto& r) { r.count = FocusedFieldRead<qint64>::notResponding(); }) << "app not responding"
            << false;
        QTest::newRow("count over the limit")
            << Script([](auto& r) { r.count = FocusedFieldRead<qint64>::of(50001); }) << "field too large" << false;
        // The request itself is logged even though nothing comes back, hence true.
        QTest::newRow("no value") << Script([](auto& r) { r.strings.remove("AXValue"); }) << "no value" << true;
        QTest::newRow("value not responding")
            << Script([=](auto& r) { r.strings.insert("AXValue", notResponding); }) << "app not responding" << true;
        // A toolkit counting characters reports fewer than the UTF-16 units: the
        // value's own length decides.
        QTest::newRow("value over the limit") << Script([](auto& r) {
            // The emoji takes two UTF-16 units, so 25001 of them make a length of 50002, over the
            // limit of 50000, while the reported count of 25001 passes the earlier test.
            r.setValue(QStringLiteral("👋").repeated(25001));
            r.count = FocusedFieldRead<qint64>::of(25001);
        }) << "field too large" << true;
        // A caret read that gets no response is a refusal, unlike a caret that is merely missing,
        // which unreadableCaretIsNoRefusal covers.
        QTest::newRow("caret not responding")
            << Script([](auto& r) { r.selection = FocusedFieldRead<Range>::notResponding(); }) << "app not responding"
            << true;
        QTest::newRow("paste not in the field")
            << Script([](auto& r) { r.setValue("Hi. Bye"); }) << "paste not found" << true;
        // The occurrences end at 9 and 20, but the caret is at 25, the end of the text. It points
        // to neither, so the locator refuses instead of guessing.
        QTest::newRow("paste twice, caret elsewhere") << Script([](auto& r) {
            r.setValue("I met Jon. I met Jon. Bye");
            r.selection = FocusedFieldRead<Range>::of(Range { 25, 0 });
        }) << "paste not found" << true;
    }

    void refusals()
    {
        QFETCH(Script, script);
        QFETCH(QString, reason);
        QFETCH(bool, valueRead);
        FakeFocusedFieldReader reader;
        // The healthy field is set up first, because the script then overrides single answers of
        // it.
        reader.focusField(field);
        script(reader);
        const auto located = PastedFieldLocator(reader).locate(pasted);
        QVERIFY(!located);
        QCOMPARE(located.error().reason, reason);
        QCOMPARE(reader.reads.contains("AXValue"), valueRead);
    }

    // The limit is inclusive: 50000 passes and 50001 is refused, whether the length is known from
    // the count or from the value.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fromCount");
        QTest::addColumn<bool>("refused");
        QTest::newRow("50,000 by count") << 50000 << true << false;
        QTest::newRow("50,001 by count") << 50001 << true << true;
        QTest::newRow("50,000 by value") << 50000 << false << false;
        QTest::newRow("50,001 by value") << 50001 << false << true;
    }

    void sizeLimit()
    {
        QFETCH(int, length);
        QFETCH(bool, fromCount);
        QFETCH(bool, refused);
        FakeFocusedFieldReader reader;
        // Padding of length - 9 characters before the paste makes the field exactly length long.
        // For 50000, the paste then starts at 49991.
        reader.focusField(QString(length - pasted.size(), QLatin1Char('x')) + pasted);
        // A missing count does not refuse the field; the check falls to the length of the value
        // once that has been read.
        if (!fromCount)
            reader.count = FocusedFieldRead<qint64>::missing();
        const auto located = PastedFieldLocator(reader).locate(pasted);
        QCOMPARE(!located, refused);
        if (refused) {
            QCOMPARE(located.error().reason, QStringLiteral("field too large"));
            // A count over the limit stops the locator before it fetches the large text; without a
            // count, it has to fetch the text to measure it.
            QCOMPARE(reader.reads.contains("AXValue"), !fromCount);
        } else {
            QCOMPARE(located->range, (Range { length - pasted.size(), pasted.size() }));
        }
    }

    void unreadableCaretIsNoRefusal()
    {
        FakeFocusedFieldReader reader;
        reader.focusField(field);
        reader.selection = FocusedFieldRead<Range>::missing();
        // One occurrence: found without the caret.
        const auto located = PastedFieldLocator(reader).locate(pasted);
        QVERIFY(located);
        QCOMPARE(located->range, (Range { 4, 9 }));
        // Two: without a caret no occurrence can be chosen.
        reader.setValue(QStringLiteral("I met Jon. I met Jon."));
        // The two occurrences start at 0 and 11, and the same missing caret that did no harm above
        // now makes the paste ambiguous.
        QCOMPARE(PastedFieldLocator(reader).locate(pasted).error().reason, QStringLiteral("paste not found"));
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_PastedFieldLocator)

} // namespace PastedFieldLocatorTests

#include "tst_PastedFieldLocator.moc"
