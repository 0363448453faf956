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
        const QJsonObject base { { "text", "hi" }, { "filler_words_enabled", false },
            { "filler_words", QJsonArray {} } };
        const auto plus = [&base](std::initializer_list<std::pair<QString, QJsonValue>> more) {
            QJsonObject o = base;
            for (const auto& [k, v] : more)
                o.insert(k, v);
            return o;
        };
        QTest::newRow("only the text") << CleanupRequest("hi") << base;
        QTest::newRow("every field") << CleanupRequest("hi", "org.kde.kate", 1500, true, { "um" }, { "Qt", "QML" },
            QUuid("{0f2d6a8e-1b3c-4d5e-9f60-a1b2c3d4e5f6}"), "deepgram")
                                     << QJsonObject { { "text", "hi" }, { "app_bundle_id", "org.kde.kate" },
                                            { "duration_ms", 1500 }, { "filler_words_enabled", true },
                                            { "filler_words", QJsonArray { "um" } },
                                            { "vocabulary", QJsonArray { "Qt", "QML" } },
                                            { "clientRecordingId", "0F2D6A8E-1B3C-4D5E-9F60-A1B2C3D4E5F6" },
                                            { "engine", "deepgram" } };
        QTest::newRow("fillers off, list kept")
            << CleanupRequest("hi", std::nullopt, std::nullopt, false, { "um", "uh" }, {}, std::nullopt, std::nullopt)
            << plus({ { "filler_words", QJsonArray { "um", "uh" } } });
        QTest::newRow("engine in other case left out")
            << CleanupRequest("hi", std::nullopt, std::nullopt, false, {}, {}, std::nullopt, "Deepgram") << base;
        QTest::newRow("unknown engine left out")
            << CleanupRequest("hi", std::nullopt, std::nullopt, false, {}, {}, std::nullopt, "whisper") << base;
        QTest::newRow("empty engine left out")
            << CleanupRequest("hi", std::nullopt, std::nullopt, false, {}, {}, std::nullopt, "") << base;
        QTest::newRow("every known engine kept") << CleanupRequest("hi", std::nullopt, std::nullopt, false, {}, {},
            std::nullopt, "apple-speech") << plus({ { "engine", "apple-speech" } });
        QTest::newRow("empty app id left out")
            << CleanupRequest("hi", "", std::nullopt, false, {}, {}, std::nullopt, std::nullopt) << base;
        QTest::newRow("app id with a space left out")
            << CleanupRequest("hi", "My App", std::nullopt, false, {}, {}, std::nullopt, std::nullopt) << base;
        QTest::newRow("app id of 256 characters left out") << CleanupRequest("hi", QString(256, u'a'), std::nullopt,
            false, {}, {}, std::nullopt, std::nullopt) << base;
    }
    void json()
    {
        QFETCH(CleanupRequest, request);
        QFETCH(QJsonObject, expected);
        QCOMPARE(request.toJson(), expected);
    }

    void rulesOfTheConstructor()
    {
        const CleanupRequest empty("x", std::nullopt, std::nullopt, false, {}, {}, std::nullopt, "parakeet");
        QCOMPARE(empty.vocabulary(), std::nullopt);
        QCOMPARE(empty.engine(), std::optional<QString>("parakeet"));
        QCOMPARE(CleanupRequest("x", std::nullopt, std::nullopt, false, {}, { "a" }, std::nullopt, "cloud ").engine(),
            std::nullopt);
        QCOMPARE(CleanupRequest::knownEngines().size(), 5);
        // The stored app id is the caller's; only the wire form leaves it out.
        QCOMPARE(CleanupRequest("x", "", std::nullopt, false, {}, {}, std::nullopt, std::nullopt).appBundleID(),
            std::optional<QString>(""));
        QVERIFY(CleanupRequest("x", std::nullopt, 42, false, {}, {}, std::nullopt, std::nullopt)
                    .encoded()
                    .contains("\"duration_ms\":42"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_CleanupRequest)

} // namespace CleanupRequestTests

#include "tst_CleanupRequest.moc"
