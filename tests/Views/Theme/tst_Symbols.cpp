/*
 * Checks the table that maps symbol names to icon font glyphs, and the lookup that falls back to
 * ordinary text. The first test walks the table itself, so an entry added later is covered without
 * a new row. The others look names up and expect the glyph if there is one, otherwise the caller's
 * fallback unchanged, even when that is empty.
 */
#include "Views/Theme/AppFonts.h"
#include "Views/Theme/Symbols.h"

#include "support/TestEntry.h"

#include <QRawFont>
#include <QSet>
#include <QtTest>

namespace SymbolsTests {

using namespace quorvik;

class tst_Symbols : public QObject {
    Q_OBJECT
private slots:
    void everySymbolHasAGlyph()
    {
        QVERIFY(AppFonts::hasSymbolFont());
        // QRawFont is the physical font behind the request, so comparing its family name shows
        // that no substitute font is answering for the glyphs.
        const QRawFont font = QRawFont::fromFont(Symbols::font(24));
        QVERIFY(font.isValid());
        QCOMPARE(font.familyName(), Symbols::family());
        QSet<QString> names;
        for (const Symbols::Entry& entry : Symbols::table()) {
            const QString name = QString::fromLatin1(entry.name);
            // Names have to be unique, as a second entry with the same name would make a lookup
            // ambiguous. The name doubles as the failure message.
            QVERIFY2(!names.contains(name), entry.name);
            names.insert(name);
            // A QChar holds one UTF-16 unit, so this check suits codepoints up to U+FFFF.
            QVERIFY2(font.supportsCharacter(QChar(entry.codepoint)), entry.name);
        }
    }

    void text_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        // The glyph wins although a fallback is given; the fallback counts only when the name has
        // no entry.
        QTest::newRow("key glyph") << "control"
                                   << "⌃" << QString(QChar(0xeae6));
        QTest::newRow("banner icon") << "exclamationmark.triangle.fill"
                                     << "" << QString(QChar(0xe002));
        QTest::newRow("no glyph: the key's own character") << "shift"
                                                           << "⇧"
                                                           << "⇧";
        QTest::newRow("fn is text") << "fn"
                                    << "Fn"
                                    << "Fn";
        QTest::newRow("unknown name") << "no.such.symbol"
                                      << ""
                                      << "";
        // Lookup is case-sensitive: "Control" misses the "control" entry and returns the fallback.
        QTest::newRow("match is exact") << "Control"
                                        << "⌃"
                                        << "⌃";
    }
    void text()
    {
        QFETCH(QString, name);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(Symbols::text(name, fallback), expected);
        // Both queries must agree for known and unknown names alike, so callers may test with
        // either.
        QCOMPARE(Symbols::has(name), Symbols::codepoint(name).has_value());
    }
};

QUORVIK_TEST_MAIN(tst_Symbols)

} // namespace SymbolsTests

#include "tst_Symbols.moc"
