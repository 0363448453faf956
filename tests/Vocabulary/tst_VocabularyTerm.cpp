// Terms, their cached JSON form, the two orders and the keyterm list.
#include "Vocabulary/VocabularyOrder.h"
#include "Vocabulary/VocabularyTerm.h"
#include "Vocabulary/VocabularyWire.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QTest>

#include <algorithm>

namespace VocabularyTermTests {

using namespace quorvik;

namespace {

const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

VocabularyTerm term(const QString& text, std::optional<QString> replacement = std::nullopt, bool favorite = false,
    VocabularyTermSource source = VocabularyTermSource::manual, int minutes = 0)
{
    return VocabularyTerm { QUuid::createUuid(), text, std::move(replacement), favorite, t0.addSecs(minutes * 60),
        source };
}

VocabularyTerm learned(const QString& text, int minutes)
{
    return term(text, std::nullopt, false, VocabularyTermSource::learned, minutes);
}

QString repeated(int n)
{
    return QString(n, QLatin1Char('a'));
}

QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

QStringList texts(QList<VocabularyTerm> terms, bool (*order)(const VocabularyTerm&, const VocabularyTerm&))
{
    std::stable_sort(terms.begin(), terms.end(), order);
    QStringList out;
    for (const auto& t : terms)
        out << t.term;
    return out;
}

} // namespace

class tst_VocabularyTerm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void expansionAndWireForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("replacement"); // null: none
        QTest::addColumn<QVariant>("expansion");
        QTest::addColumn<QString>("wire");
        QTest::newRow("bare") << "Kube" << QVariant() << QVariant() << "Kube";
        QTest::newRow("padded replacement")
            << "Kube" << QVariant(" Kubernetes ") << QVariant("Kubernetes") << "Kube -> Kubernetes";
        QTest::newRow("blank replacement") << "Kube" << QVariant("   ") << QVariant() << "Kube";
        QTest::newRow("term kept as stored") << "  foo  " << QVariant("bar") << QVariant("bar") << "  foo   -> bar";
    }
    void expansionAndWireForm()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, replacement);
        QFETCH(QVariant, expansion);
        QFETCH(QString, wire);
        const auto t = term(text, replacement.isNull() ? std::nullopt : std::optional(replacement.toString()));
        QCOMPARE(t.expansion().value_or(QStringLiteral("<none>")),
            expansion.isNull() ? QStringLiteral("<none>") : expansion.toString());
        QCOMPARE(t.wireForm(), wire);
    }

    void jsonRoundTrip()
    {
        VocabularyTerm t { QUuid::fromString(QStringLiteral("6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f")),
            QStringLiteral("Okapi"), QStringLiteral("OKAPI"), true,
            QDateTime::fromMSecsSinceEpoch(978307200000 + 1234567, Qt::UTC), VocabularyTermSource::learned };
        const QJsonObject json = t.toJson();
        QCOMPARE(json.value("id").toString(), QStringLiteral("6F1C9C1E-2A4B-4C3D-8E9F-0A1B2C3D4E5F"));
        QCOMPARE(json.value("createdAt").toDouble(), 1234.567);
        QCOMPARE(json.value("source").toString(), QStringLiteral("learned"));
        QCOMPARE(VocabularyTerm::fromJson(json).value(), t);

        t.replacement.reset();
        QVERIFY(!t.toJson().contains("replacement"));
        QCOMPARE(VocabularyTerm::fromJson(t.toJson()).value(), t);
    }

    void jsonRead_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("source"); // 0 manual, 1 learned
        QTest::addColumn<bool>("hasReplacement");
        const QByteArray base
            = R"("id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"x","isFavorite":false,"createdAt":5)";
        QTest::newRow("no source") << "{" + base + "}" << true << 0 << false;
        QTest::newRow("learned") << "{" + base + R"(,"source":"learned"})" << true << 1 << false;
        QTest::newRow("unknown source word") << "{" + base + R"(,"source":"suggested"})" << true << 0 << false;
        QTest::newRow("numeric source") << "{" + base + R"(,"source":3})" << true << 0 << false;
        QTest::newRow("null replacement") << "{" + base + R"(,"replacement":null})" << true << 0 << false;
        QTest::newRow("replacement") << "{" + base + R"(,"replacement":"y"})" << true << 0 << true;
        QTest::newRow("numeric replacement") << "{" + base + R"(,"replacement":1})" << false << 0 << false;
        QTest::newRow("no isFavorite") << QByteArray(
            R"({"id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"x","createdAt":5})")
                                       << false << 0 << false;
        QTest::newRow("no createdAt") << QByteArray(
            R"({"id":"6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f","term":"x","isFavorite":true})")
                                      << false << 0 << false;
        QTest::newRow("braced id") << QByteArray(
            R"({"id":"{6f1c9c1e-2a4b-4c3d-8e9f-0a1b2c3d4e5f}","term":"x","isFavorite":true,"createdAt":1})")
                                   << false << 0 << false;
    }
    void jsonRead()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        QFETCH(int, source);
        QFETCH(bool, hasReplacement);
        const auto t = VocabularyTerm::fromJson(object(json));
        QCOMPARE(t.has_value(), reads);
        if (!reads)
            return;
        QCOMPARE(int(t->source), source);
        QCOMPARE(t->replacement.has_value(), hasReplacement);
    }

    void orders()
    {
        // Display: favourites, then by term ignoring case, older first on a tie.
        const QList<VocabularyTerm> display { term("aardvark"), term("beta", {}, true), term("Alpha", {}, true) };
        QCOMPARE(texts(display, VocabularyOrder::precedes), (QStringList { "Alpha", "beta", "aardvark" }));

        auto older = term("same", QStringLiteral("1"), false, VocabularyTermSource::manual, 0);
        auto newer = term("Same", QStringLiteral("2"), false, VocabularyTermSource::manual, 5);
        QVERIFY(VocabularyOrder::precedes(older, newer) && !VocabularyOrder::precedes(newer, older));
        QVERIFY(VocabularyOrder::wirePrecedes(older, newer) && !VocabularyOrder::wirePrecedes(newer, older));

        // Wire: favourites (a learned favourite by text), manual, then learned newest first.
        auto favLearned = learned("zulu", 1);
        favLearned.isFavorite = true;
        const QList<VocabularyTerm> wire { learned("apple", 1), learned("zebra", 9), term("beta"), term("Alpha"),
            favLearned, term("yak", {}, true) };
        QCOMPARE(texts(wire, VocabularyOrder::wirePrecedes),
            (QStringList { "yak", "zulu", "Alpha", "beta", "zebra", "apple" }));
    }

    void keyterms_data()
    {
        QTest::addColumn<QList<VocabularyTerm>>("terms");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QList<VocabularyTerm> {} << QStringList {};
        QTest::newRow("trim leading, keep inner")
            << QList<VocabularyTerm> { term("  foo  ", QStringLiteral("bar")) } << QStringList { "foo   -> bar" };
        QTest::newRow("bare term trimmed") << QList<VocabularyTerm> { term(" bare  \n") } << QStringList { "bare" };
        QTest::newRow("80 kept, 81 dropped")
            << QList<VocabularyTerm> { term(repeated(80)), term("b" + repeated(80)) } << QStringList { repeated(80) };
        QTest::newRow("over-long joined form dropped whole")
            << QList<VocabularyTerm> { term(repeated(70), QString(11, QLatin1Char('z'))) } << QStringList {};
        QTest::newRow("80 graphemes of combining marks") << QList<VocabularyTerm> {
            term(QString(80, QChar(u'e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301")))
        } << QStringList { QString(80, QChar(u'e')).replace(QStringLiteral("e"), QStringLiteral("e\u0301")) };
        QTest::newRow("case-insensitively unique") << QList<VocabularyTerm> { term("GPT", QStringLiteral("ChatGPT")),
            term("gpt", QStringLiteral("chatgpt")), term("GPT") }
                                                   << QStringList { "GPT -> ChatGPT", "GPT" };
        QTest::newRow("favourite wins over learned") << QList<VocabularyTerm> { learned("Kubernetes", 9),
            term("kubernetes", {}, true) } << QStringList { "kubernetes" };
        QTest::newRow("blank skipped") << QList<VocabularyTerm> { term("   "), term("x") } << QStringList { "x" };

        QList<VocabularyTerm> many;
        QStringList first100;
        for (int i = 0; i < 150; ++i)
            many << learned(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')), i);
        for (int i = 149; i >= 50; --i)
            first100 << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
        QTest::newRow("first 100 of 150 in wire order") << many << first100;
    }
    void keyterms()
    {
        QFETCH(QList<VocabularyTerm>, terms);
        QFETCH(QStringList, expected);
        const QList<VocabularyTerm> before = terms;
        QCOMPARE(VocabularyWire::keyterms(terms), expected);
        QCOMPARE(terms, before);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VocabularyTerm)

} // namespace VocabularyTermTests

#include "tst_VocabularyTerm.moc"
