/*
 * Checks how OnDeviceCaptureFactory::make turns a route, two model managers and a pair of engine
 * builders into a capture or an error. The refusal table removes one requirement at a time, and
 * the later tests confirm that the builder of the chosen route runs with the right locale or
 * model. The last two tests use the factory's real builders, with a fake recogniser for one and a
 * model manager on a scripted backend for the other.
 */
#include "Dictation/OnDeviceCaptureFactory.h"

#include "OnDevice/Parakeet/ParakeetDictationCapture.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/SystemRecognizer/AppleSpeechDictationCapture.h"
#include "support/FakeOnDeviceEngine.h"
#include "support/FakeSpeechAnalyzer.h"
#include "support/ScriptedParakeetBackend.h"
#include "support/TestEntry.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

namespace OnDeviceCaptureFactoryTests {

using namespace quorvik;
using namespace quorvik::test;

class tst_OnDeviceCaptureFactory : public QObject {
    Q_OBJECT
private slots:
    // Each on-device row takes away one thing its route needs and leaves the rest in place, so the
    // expected text can have only one cause. The cloud row has everything and is still refused,
    // because that route has no capture to build.
    void refusals_data()
    {
        QTest::addColumn<DictationRoute>("route");
        QTest::addColumn<bool>("appleModel");
        QTest::addColumn<std::optional<QString>>("locale");
        QTest::addColumn<bool>("parakeetModel");
        QTest::addColumn<bool>("transcriber");
        QTest::addColumn<bool>("builders");
        QTest::addColumn<QString>("description");

        const QString apple = QStringLiteral("PocketSphinx is not available on this computer");
        const QString parakeet = QStringLiteral("Parakeet model is not loaded");
        // Declared as an optional, not a plain QString, because QTest checks that each streamed
        // value has exactly the type of its column.
        const std::optional<QString> en = QStringLiteral("en_US");
        QTest::newRow("cloud") << DictationRoute::cloud << true << en << true << true << true
                               << QStringLiteral("The cloud route has no on-device capture");
        QTest::newRow("apple: no manager")
            << DictationRoute::appleSpeech << false << en << true << true << true << apple;
        QTest::newRow("apple: no locale")
            << DictationRoute::appleSpeech << true << std::optional<QString>() << true << true << true << apple;
        QTest::newRow("apple: no engine here")
            << DictationRoute::appleSpeech << true << en << true << true << false << apple;
        QTest::newRow("parakeet: no manager")
            << DictationRoute::parakeet << true << en << false << true << true << parakeet;
        // The manager exists and reports ready, but it holds no transcriber. The refusal is the
        // same as with no manager at all.
        QTest::newRow("parakeet: downloaded, not loaded")
            << DictationRoute::parakeet << true << en << true << false << true << parakeet;
        QTest::newRow("parakeet: no engine here")
            << DictationRoute::parakeet << true << en << true << true << false << parakeet;
    }
    void refusals()
    {
        QFETCH(DictationRoute, route);
        QFETCH(bool, appleModel);
        QFETCH(std::optional<QString>, locale);
        QFETCH(bool, parakeetModel);
        QFETCH(bool, transcriber);
        QFETCH(bool, builders);
        QFETCH(QString, description);

        FakeAppleSpeechModel apple;
        // Both models report ready in every row, so readiness never explains a refusal here; only
        // the locale, the transcriber, a null manager or an empty builder can.
        apple.ready = true;
        apple.resolvedLocale = locale;
        FakeParakeetModel parakeet;
        parakeet.ready = true;
        parakeet.transcriber = transcriber;
        int built = 0;
        // Left with empty functions when builders is false, which is how a computer without these
        // engines looks to the factory.
        OnDeviceCaptureFactory::Engines engines;
        if (builders) {
            engines.appleSpeech = [&](const QString&) {
                ++built;
                return std::make_shared<FakeOnDeviceEngine>(QStringLiteral("Apple Speech"));
            };
            engines.parakeet = [&](ParakeetModelStatus&) {
                ++built;
                return std::make_shared<FakeOnDeviceEngine>();
            };
        }
        const auto made = OnDeviceCaptureFactory::make(
            route, appleModel ? &apple : nullptr, parakeetModel ? &parakeet : nullptr, engines);
        QVERIFY(!made);
        QCOMPARE(made.error().description(), description);
        // A refusal must come before any builder runs, so no engine is created and then thrown
        // away.
        QCOMPARE(built, 0);
    }

    void buildsTheEngineOfTheRoute()
    {
        FakeAppleSpeechModel apple;
        // Differs from the en_US used in the refusal table, so the builder can only have got it
        // from this model.
        apple.resolvedLocale = QStringLiteral("de_DE");
        FakeParakeetModel parakeet;
        parakeet.transcriber = true;
        QString localeSeen;
        ParakeetModelStatus* modelSeen = nullptr;
        const OnDeviceCaptureFactory::Engines engines {
            [&](const QString& locale) {
                localeSeen = locale;
                return std::make_shared<FakeOnDeviceEngine>(QStringLiteral("Apple Speech"));
            },
            [&](ParakeetModelStatus& model) {
                modelSeen = &model;
                return std::make_shared<FakeOnDeviceEngine>(QStringLiteral("Parakeet"));
            },
        };
        const auto a = OnDeviceCaptureFactory::make(DictationRoute::appleSpeech, &apple, &parakeet, engines);
        QVERIFY(a);
        QCOMPARE((*a)->engineLabel(), QStringLiteral("Apple Speech"));
        QCOMPARE(localeSeen, QStringLiteral("de_DE"));
        const auto p = OnDeviceCaptureFactory::make(DictationRoute::parakeet, &apple, &parakeet, engines);
        QVERIFY(p);
        QCOMPARE((*p)->engineLabel(), QStringLiteral("Parakeet"));
        // The builder must be given the caller's own manager by reference, so the addresses are
        // compared.
        QCOMPARE(modelSeen, &parakeet);
        // One object per capture.
        const auto again = OnDeviceCaptureFactory::make(DictationRoute::parakeet, &apple, &parakeet, engines);
        // The first capture is still held by p, so its address cannot be reused and different
        // pointers really mean different objects.
        QVERIFY(again && again->get() != p->get());
    }

    // The system recogniser's builder makes the real capture, whose analyses come from
    // the given recogniser for the model's locale.
    void systemRecogniserCapture()
    {
        FakeAppleSpeechModel apple;
        apple.resolvedLocale = QStringLiteral("en-US");
        FakeSpeechRecognizer recognizer;
        // Takes the audio format away from the analyzer, so the start below fails. That is enough
        // for this test, since the recogniser has already recorded the locale it was asked for.
        recognizer.script = [](FakeSpeechAnalyzer& a) { a.format.reset(); };
        const OnDeviceCaptureFactory::Engines engines { OnDeviceCaptureFactory::appleSpeechEngine(recognizer), {} };
        const auto made = OnDeviceCaptureFactory::make(DictationRoute::appleSpeech, &apple, nullptr, engines);
        QVERIFY(made);
        QVERIFY(dynamic_cast<AppleSpeechDictationCapture*>(made->get()));
        QCOMPARE((*made)->engineLabel(), QStringLiteral("PocketSphinx"));
        const auto started = QCoro::waitFor((*made)->start(nullptr, {}));
        QVERIFY(!started);
        QCOMPARE(recognizer.lastTrace().locale, QStringLiteral("en-US"));
    }

    // The program's own Parakeet builder: a capture around the manager's transcriber,
    // none without one.
    void parakeetCaptureWrapsTheLoadedTranscriber()
    {
        FakeParakeetModel noTranscriber;
        // Even after set(true, true) this fake gives no capture: parakeetCapture returns null
        // instead of wrapping nothing.
        noTranscriber.set(true, true);
        QVERIFY(!OnDeviceCaptureFactory::parakeetCapture(noTranscriber));

        QTemporaryDir models;
        ScriptedParakeetBackend script;
        ParakeetModelManager manager(models.path(), true, script.backend());
        // The manager is present but its model is not installed yet, so make refuses. The same
        // call succeeds after install() has been awaited, which shows that the factory looks at
        // the manager's state on each call.
        QVERIFY(!OnDeviceCaptureFactory::make(
            DictationRoute::parakeet, nullptr, &manager, { {}, OnDeviceCaptureFactory::parakeetCapture }));
        QVERIFY(QCoro::waitFor(manager.install()));
        const auto made = OnDeviceCaptureFactory::make(
            DictationRoute::parakeet, nullptr, &manager, { {}, OnDeviceCaptureFactory::parakeetCapture });
        // Two checks in one: the result holds a value rather than an error, and the pointer in it
        // is not null.
        QVERIFY(made && *made);
        QCOMPARE((*made)->engineLabel(), QStringLiteral("Parakeet"));
        QVERIFY(dynamic_cast<ParakeetDictationCapture*>(made->get()));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_OnDeviceCaptureFactory)

} // namespace OnDeviceCaptureFactoryTests

#include "tst_OnDeviceCaptureFactory.moc"
