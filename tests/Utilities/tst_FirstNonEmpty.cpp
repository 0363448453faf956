/*
 * Checks how the first usable entry is picked from a list of optional texts or byte buffers:
 * missing and empty entries are passed over, and a list without a usable one gives nullopt.
 */
#include "Utilities/FirstNonEmpty.h"

#include "support/TestEntry.h"

#include <QTest>

namespace FirstNonEmptyTests {

using namespace quorvik;

class tst_FirstNonEmpty : public QObject {
    Q_OBJECT
private slots:
    void firstNonEmpty()
    {
        using Texts = QList<std::optional<QString>>;
        // The second entry is only blanks and counts as empty; the third is returned trimmed, so "
        // \n\tword \n" becomes "word".
        QCOMPARE(FirstNonEmpty::text(Texts { std::nullopt, QStringLiteral("   "), QStringLiteral(" \n\tword \n") }),
            QStringLiteral("word"));
        QCOMPARE(FirstNonEmpty::text(Texts { std::nullopt, QString() }), std::nullopt);
        QCOMPARE(FirstNonEmpty::text(Texts {}), std::nullopt);
        // U+00A0 and U+2003 are white space too.
        QCOMPARE(
            FirstNonEmpty::text(Texts { QStringLiteral("\u00a0\u2003"), QStringLiteral("b") }), QStringLiteral("b"));

        using Buffers = QList<std::optional<QByteArray>>;
        QCOMPARE(FirstNonEmpty::data(Buffers { QByteArray(), QByteArray("abc") }), QByteArray("abc"));
        QCOMPARE(FirstNonEmpty::data(Buffers { std::nullopt, QByteArray() }), std::nullopt);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_FirstNonEmpty)

} // namespace FirstNonEmptyTests

#include "tst_FirstNonEmpty.moc"
