/*
 * Checks the engine routing as a full truth table. The data function crosses each listed engine
 * with both readiness flags and works out the expected route by its own rule, and the test
 * function then runs once per row. Each row also checks the cloud prewarm answer, so the two
 * router functions cannot drift apart unnoticed.
 */
#include "Dictation/VoiceEngineRouter.h"

#include "support/TestEntry.h"

#include <QTest>

namespace VoiceEngineRouterTests {

using namespace quorvik;

class tst_VoiceEngineRouter : public QObject {
    Q_OBJECT
private slots:
    void route_data()
    {
        QTest::addColumn<VoiceEngine>("selected");
        QTest::addColumn<bool>("appleReady");
        QTest::addColumn<bool>("parakeetReady");
        QTest::addColumn<DictationRoute>("route");
        using E = VoiceEngine;
        using R = DictationRoute;
        // Every combination: an engine is used only when selected and ready.
        for (E engine : VoiceEngines::allCases) {
            for (bool apple : { false, true }) {
                for (bool parakeet : { false, true }) {
                    // Cloud stands unless the selected engine is itself ready: parakeet selected
                    // with apple true and parakeet false stays on cloud, since the other engine's
                    // readiness is no substitute.
                    R expected = R::cloud;
                    if (engine == E::appleSpeech && apple)
                        expected = R::appleSpeech;
                    if (engine == E::parakeet && parakeet)
                        expected = R::parakeet;
                    QTest::addRow("%s, apple %s, parakeet %s", qPrintable(VoiceEngines::rawValue(engine)),
                        apple ? "ready" : "not ready", parakeet ? "ready" : "not ready")
                        << engine << apple << parakeet << expected;
                }
            }
        }
    }
    void route()
    {
        QFETCH(VoiceEngine, selected);
        QFETCH(bool, appleReady);
        QFETCH(bool, parakeetReady);
        QFETCH(DictationRoute, route);
        QCOMPARE(VoiceEngineRouter::route(selected, appleReady, parakeetReady), route);
        // The expected value comes from the route column, so prewarming must be true exactly on
        // the rows that end on cloud.
        QCOMPARE(
            VoiceEngineRouter::shouldPrewarmCloud(selected, appleReady, parakeetReady), route == DictationRoute::cloud);
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_VoiceEngineRouter)

} // namespace VoiceEngineRouterTests

#include "tst_VoiceEngineRouter.moc"
