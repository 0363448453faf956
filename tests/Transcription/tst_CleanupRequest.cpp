// The clean-up request's rules and its JSON form.
#include "Transcription/CleanupRequest.h"

#include "support/TestEntry.h"

#include <QJsonArray>
#include <QTest>

namespace CleanupRequestTests {

using namespace quorvik;

class tst_CleanupRequest : public QObject {
    Q_OBJECT
private slots:
    void json_data()
    {
        QTest::addColumn<CleanupRequest>("request");
        QTest::addColumn<QJsonObject>("expected");
        // These three keys are sent even when the caller sets just the text. The other fields are
        // left out when they have no usable value.
        const QJsonObject base { { "text", "hi" }, { "filler_words_enabled", false },
            { "filler_words", QJsonArray {} } };
        // Works on a copy, so rows do not affect each other. insert() replaces a key that exists,
        // which is how a row swaps the empty filler list for its own.
        const auto plus = [&base](std::initializer_list<std::pair<QString, QJsonValue>> more) {
            QJsonObject o = base;
            for (const auto& [k, v] : more)
                o.insert(k, v);
            return o;
        };
        QTest::newRow("only the text") << CleanupRequest("hi") << base;
        // The recording id goes out in upper case without braces, although it is given in lower
        // case. Its key is camel case, unlike the other compound keys here.
        QTest::newRow("every field") << CleanupRequest({ .text = "hi",
            .appBundleID = "org.kde.kate",
            .durationMs = 1500,
            .fillerWordsEnabled = true,
            .fillerWords = { "um" },
            .vocabulary = { "Qt", "QML" },
            .clientRecordingId = QUuid("{0f2d6a8e-1b3c-4d5e-9f60-a1b2c3d4e5f6}"),
            .engine = "deepgram" })
                                     << QJsonObject { { "text", "hi" }, { "app_bundle_id", "org.kde.kate" },
                                            { "duration_ms", 1500 }, { "filler_words_enabled", true },
                                            { "filler_words", QJsonArray { "um" } },
                                            { "vocabulary", QJsonArray { "Qt", "QML" } },
                                            { "clientRecordingId", "0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6" },
                                            { "engine", "deepgram" } };
        // The switch and the list are independent: filler_words_enabled stays false while the
        // words are still sent.
        QTest::newRow("fillers off, list kept") << CleanupRequest({ .text = "hi", .fillerWords = { "um", "uh" } })
                                                << plus({ { "filler_words", QJsonArray { "um", "uh" } } });
        // The name must match exactly; it is not lowered to "deepgram" first.
        QTest::newRow("engine in other case left out")
            << CleanupRequest({ .text = "hi", .engine = "Deepgram" }) << base;
        QTest::newRow("unknown engine left out") << CleanupRequest({ .text = "hi", .engine = "whisper" }) << base;
        QTest::newRow("empty engine left out") << CleanupRequest({ .text = "hi", .engine = "" }) << base;
        QTest::newRow("every known engine kept")
            << CleanupRequest({ .text = "hi", .engine = "apple-speech" }) << plus({ { "engine", "apple-speech" } });
        QTest::newRow("empty app id left out") << CleanupRequest({ .text = "hi", .appBundleID = "" }) << base;
        QTest::newRow("app id with a space left out")
            << CleanupRequest({ .text = "hi", .appBundleID = "My App" }) << base;
        // The letter a is accepted in "org.kde.kate" above, so it is the length that is refused
        // here.
        QTest::newRow("app id of 256 characters left out")
            << CleanupRequest({ .text = "hi", .appBundleID = QString(256, u'a') }) << base;
    }
    void json()
    {
        QFETCH(CleanupRequest, request);
        QFETCH(QJsonObject, expected);
        // Whole objects are compared: an extra key fails a row just as a missing one does, while
        // key order does not matter.
        QCOMPARE(request.toJson(), expected);
    }

    void rulesOfTheConstructor()
    {
        const CleanupRequest empty({ .text = "x", .engine = "parakeet" });
        // A vocabulary that was not given stays absent instead of becoming an empty list.
        QCOMPARE(empty.vocabulary(), std::nullopt);
        QCOMPARE(empty.engine(), std::optional<QString>("parakeet"));
        // The trailing space is not trimmed. An unknown engine is already gone from the stored
        // request, not just from its JSON.
        QCOMPARE(CleanupRequest({ .text = "x", .vocabulary = { "a" }, .engine = "cloud " }).engine(), std::nullopt);
        // Adding or removing an engine fails here, a prompt to look at the rows above as well.
        QCOMPARE(CleanupRequest::knownEngines().size(), 5);
        // The stored app id is the caller's; only the wire form leaves it out.
        QCOMPARE(CleanupRequest({ .text = "x", .appBundleID = "" }).appBundleID(), std::optional<QString>(""));
        // The bytes are compact JSON, with no space after the colon, and the number is written
        // whole.
        QVERIFY(CleanupRequest({ .text = "x", .durationMs = 42 }).encoded().contains("\"duration_ms\":42"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_CleanupRequest)

} // namespace CleanupRequestTests

#include "tst_CleanupRequest.moc"
