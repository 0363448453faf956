/*
 * Pins down the voice engines and the functions around them: their order, raw strings, JSON form,
 * hash, and the texts and ratings shown to the user. The raw string ties these together, since it
 * is parsed back into an engine, written to JSON and used for the hash, so changing one fails
 * several slots. The shown texts are tested twice, once with the default call and once for the
 * local backend. Slots with a "_data" partner run once per row of its table.
 */
#include "OnDevice/VoiceEngine.h"

#include "support/TestEntry.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

namespace VoiceEngineTests {

using namespace quorvik;

class tst_VoiceEngine : public QObject {
    Q_OBJECT
private slots:
    void cases()
    {
        // The order is checked as well as the content, so moving or adding an engine means
        // changing these lines too. The unsigned literal matches the type of size(), which
        // QCOMPARE needs.
        QCOMPARE(VoiceEngines::allCases.size(), 3u);
        QCOMPARE(VoiceEngines::allCases[0], VoiceEngine::cloud);
        QCOMPARE(VoiceEngines::allCases[1], VoiceEngine::appleSpeech);
        QCOMPARE(VoiceEngines::allCases[2], VoiceEngine::parakeet);
        QCOMPARE(VoiceEngines::rawValue(VoiceEngine::cloud), QStringLiteral("cloud"));
        QCOMPARE(VoiceEngines::rawValue(VoiceEngine::appleSpeech), QStringLiteral("appleSpeech"));
        QCOMPARE(VoiceEngines::rawValue(VoiceEngine::parakeet), QStringLiteral("parakeet"));
        QCOMPARE(VoiceEngines::id(VoiceEngine::parakeet), QStringLiteral("parakeet"));
        QVERIFY(!VoiceEngines::isNew(VoiceEngine::cloud));
        QVERIFY(VoiceEngines::isNew(VoiceEngine::appleSpeech));
        QVERIFY(VoiceEngines::isNew(VoiceEngine::parakeet));
    }

    void fromRawValue_data()
    {
        QTest::addColumn<QString>("raw");
        // The column type has to match what is streamed into it, so each row spells out the
        // optional, while Qt Test turns the plain literals into QString.
        QTest::addColumn<std::optional<VoiceEngine>>("engine");
        QTest::newRow("cloud") << "cloud" << std::optional(VoiceEngine::cloud);
        QTest::newRow("appleSpeech") << "appleSpeech" << std::optional(VoiceEngine::appleSpeech);
        QTest::newRow("parakeet") << "parakeet" << std::optional(VoiceEngine::parakeet);
        // Matching is exact. A different case, a trailing space or a hyphenated spelling gives no
        // engine, not the nearest one.
        QTest::newRow("capital first letter") << "Cloud" << std::optional<VoiceEngine>();
        QTest::newRow("lower case") << "applespeech" << std::optional<VoiceEngine>();
        QTest::newRow("trailing space") << "parakeet " << std::optional<VoiceEngine>();
        QTest::newRow("empty") << "" << std::optional<VoiceEngine>();
        QTest::newRow("spoken tag") << "apple-speech" << std::optional<VoiceEngine>();
    }
    void fromRawValue()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<VoiceEngine>, engine);
        QCOMPARE(VoiceEngines::fromRawValue(raw), engine);
    }

    void jsonRoundTrip()
    {
        // Looping over allCases brings a newly added engine into this check without a new row.
        for (VoiceEngine engine : VoiceEngines::allCases) {
            // As a document holds it: a single string.
            const QJsonArray array { VoiceEngines::toJson(engine) };
            const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
            // For cloud the text is ["cloud"]. Compact output has no spaces or line breaks, so the
            // bytes can be compared directly.
            QCOMPARE(text, "[\"" + VoiceEngines::rawValue(engine).toUtf8() + "\"]");
            // The value is read back from the text, so decoding sees what a parser yields and not
            // the object that was encoded.
            const auto decoded = VoiceEngines::fromJson(QJsonDocument::fromJson(text).array().at(0));
            // QVERIFY leaves the slot on failure, which keeps the next line from dereferencing a
            // missing engine.
            QVERIFY(decoded);
            QCOMPARE(*decoded, engine);
        }
    }

    void jsonDecodeFails_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<DecodingError::Kind>("kind");
        // The kinds separate three causes: a string that names no engine, empty included, is
        // corrupt data; another JSON type is a mismatch; and null is a value that was not found.
        QTest::newRow("names no case") << QJsonValue("Parakeet") << DecodingError::Kind::dataCorrupted;
        QTest::newRow("empty") << QJsonValue("") << DecodingError::Kind::dataCorrupted;
        QTest::newRow("number") << QJsonValue(1) << DecodingError::Kind::typeMismatch;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << DecodingError::Kind::valueNotFound;
    }
    void jsonDecodeFails()
    {
        QFETCH(QJsonValue, value);
        QFETCH(DecodingError::Kind, kind);
        const auto decoded = VoiceEngines::fromJson(value);
        // This has to come before error() is read, because there is an error only when there is no
        // value.
        QVERIFY(!decoded);
        QCOMPARE(decoded.error().kind, kind);
    }

    void hashByRawValue()
    {
        // Both sides take the same seed, 7, since a Qt hash changes with its seed.
        for (VoiceEngine engine : VoiceEngines::allCases)
            QCOMPARE(qHash(engine, 7), qHash(VoiceEngines::rawValue(engine), 7));
        // Cloud is listed twice, so three entries leave a set of two.
        const QSet<VoiceEngine> set { VoiceEngine::cloud, VoiceEngine::parakeet, VoiceEngine::cloud };
        QCOMPARE(set.size(), 2);
    }

    // What the screens show of each engine, in the Linux wording.
    void presentation_data()
    {
        QTest::addColumn<VoiceEngine>("engine");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("subtitle");
        // Only the opening of the summary goes in the table, so its later wording can change
        // without touching the rows.
        QTest::addColumn<QString>("summaryStart");
        QTest::addColumn<QString>("kindLabel");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("accuracy");
        QTest::addColumn<std::optional<QString>>("attribution");
        QTest::addColumn<bool>("onDevice");
        QTest::newRow("cloud") << VoiceEngine::cloud << QStringLiteral("Quorvik Cloud")
                               << QStringLiteral("Deepgram Nova-3 \u00b7 OpenAI fallback")
                               << QStringLiteral("Streams your voice to Deepgram Nova-3 while you speak") << "Cloud"
                               << 90 << 98 << std::optional<QString>() << false;
        // The shown name differs from the raw value here: the case is stored as "appleSpeech" but
        // presented as PocketSphinx. Changing the shown text therefore leaves the stored string
        // alone.
        QTest::newRow("appleSpeech") << VoiceEngine::appleSpeech << QStringLiteral("PocketSphinx")
                                     << QStringLiteral("On-device \u00b7 Debian's US English model")
                                     << QStringLiteral("PocketSphinx, an on-device speech model. Transcription "
                                                       "happens entirely on this computer,")
                                     << "Built-in" << 70 << 55 << std::optional<QString>() << true;
        // The one row with an attribution; the other two expect an empty optional.
        QTest::newRow("parakeet") << VoiceEngine::parakeet << QStringLiteral("Blazing Fast \u2013 English")
                                  << QStringLiteral("Parakeet TDT v2 (English Only)")
                                  << QStringLiteral("NVIDIA's Parakeet TDT v2, running on this computer's processor "
                                                    "\u2014 the fastest engine, English only. A one-time ~465 MB "
                                                    "download; your audio is transcribed entirely on this computer.")
                                  << "On-device" << 95 << 85
                                  << std::optional(QStringLiteral("NVIDIA Parakeet TDT 0.6B v2 \u00b7 CC BY 4.0"))
                                  << true;
    }
    void presentation()
    {
        QFETCH(VoiceEngine, engine);
        QFETCH(QString, displayName);
        QFETCH(QString, subtitle);
        QFETCH(QString, summaryStart);
        QFETCH(QString, kindLabel);
        QFETCH(int, speed);
        QFETCH(int, accuracy);
        QFETCH(std::optional<QString>, attribution);
        QFETCH(bool, onDevice);
        QCOMPARE(VoiceEngines::displayName(engine), displayName);
        QCOMPARE(VoiceEngines::subtitle(engine), subtitle);
        // A failure prints the whole summary, since startsWith alone would report only false.
        QVERIFY2(VoiceEngines::summary(engine).startsWith(summaryStart), qPrintable(VoiceEngines::summary(engine)));
        // The search is case-sensitive and looks inside words, so a summary with "Machine" in it
        // would fail too.
        QVERIFY(!VoiceEngines::summary(engine).contains(QStringLiteral("Mac")));
        QCOMPARE(VoiceEngines::kindLabel(engine), kindLabel);
        // The list is the same for all three engines, so it has no column.
        QCOMPARE(VoiceEngines::languages(engine), QStringList { QStringLiteral("English") });
        QCOMPARE(VoiceEngines::speedRating(engine), speed);
        QCOMPARE(VoiceEngines::accuracyRating(engine), accuracy);
        QCOMPARE(VoiceEngines::attribution(engine), attribution);
        QCOMPARE(VoiceEngines::isOnDevice(engine), onDevice);
    }

    // Against the local backend the cloud row says where the audio goes there; the
    // engines that run here say the same under either.
    void theLocalBackendsTexts_data()
    {
        QTest::addColumn<VoiceEngine>("engine");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("summaryStart");
        QTest::newRow("cloud") << VoiceEngine::cloud
                               << QStringLiteral("Local backend \u00b7 PocketSphinx on this computer")
                               << QStringLiteral("Sends your recording to the local backend on this computer, where "
                                                 "PocketSphinx transcribes it (English only). Nothing is sent to a "
                                                 "server and no copy is kept anywhere else.");
        // The expected texts come from the call without a deployment, so this row proves that both
        // calls agree. The wording itself is pinned in presentation_data.
        QTest::newRow("appleSpeech") << VoiceEngine::appleSpeech << VoiceEngines::subtitle(VoiceEngine::appleSpeech)
                                     << VoiceEngines::summary(VoiceEngine::appleSpeech);
        QTest::newRow("parakeet") << VoiceEngine::parakeet << VoiceEngines::subtitle(VoiceEngine::parakeet)
                                  << VoiceEngines::summary(VoiceEngine::parakeet);
    }
    void theLocalBackendsTexts()
    {
        QFETCH(VoiceEngine, engine);
        const auto local = BackendDeployment::local;
        // QTEST fetches the named column and compares it for equality. The summary must therefore
        // match in full here, although its column is called summaryStart.
        QTEST(VoiceEngines::subtitle(engine, local), "subtitle");
        QTEST(VoiceEngines::summary(engine, local), "summaryStart");
        QVERIFY(!VoiceEngines::summary(engine, local).contains(QStringLiteral("Deepgram")));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngine)

} // namespace VoiceEngineTests

#include "tst_VoiceEngine.moc"
