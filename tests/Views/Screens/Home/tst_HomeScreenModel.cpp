/*
 * Drives the home screen model through its public calls and checks the objects it acts on. A usage
 * service is pointed at a scripted test backend, so showing and hiding the screen can be followed
 * as requests counted at that backend and as figures held by the service. Navigation is checked
 * the same way: the model's actions must change a shared navigation model, which the test then
 * reads. Replies have to be queued before the showing that asks for them.
 */
#include "Views/Screens/Home/HomeScreenModel.h"

#include "Account/UsageService.h"
#include "Backend/BackendHTTP.h"
#include "Views/Window/NavigationModel.h"

#include "support/FakeTokenSource.h"
#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QSignalSpy>
#include <QTest>

namespace HomeScreenModelTests {

using namespace quorvik;
using namespace quorvik::test;

namespace {

const QString path = QStringLiteral("/functions/v1/usage");

// Puts the same period under month and all_time, so answer(12) gives 12 words in both.
QByteArray answer(int words)
{
    const QByteArray period
        = R"({"transcriptions":1,"words":)" + QByteArray::number(words) + R"(,"seconds":30,"estimated_cost_usd":0})";
    return R"({"month":)" + period + R"(,"all_time":)" + period + "}";
}

} // namespace

class tst_HomeScreenModel : public QObject {
    Q_OBJECT
private slots:
    // Every showing asks once; leaving cancels the request still on its way, and the
    // figures already shown stay.
    void usageRefreshPerShowing()
    {
        TestBackend backend;
        BackendHTTP http;
        FakeTokenSource tokens;
        UsageService usage(backend.url(path), tokens, http);
        NavigationModel nav;
        // Services carries plain pointers, so usage and nav are declared before home and outlive
        // it.
        HomeScreenModel::Services services;
        services.usage = &usage;
        services.nav = &nav;
        HomeScreenModel home(services, {});

        backend.enqueue("GET", path, ScriptedReply::json(200, answer(12)));
        home.setShown(true);
        QTRY_COMPARE(usage.stats().has_value(), true);
        QCOMPARE(usage.stats()->month.words, 12);
        QCOMPARE(backend.requests("GET", path).size(), 1);

        home.setShown(false);
        // A held reply keeps the second request open, which gives the hiding below something to
        // cancel.
        backend.enqueue("GET", path, ScriptedReply::held());
        home.setShown(true);
        QTRY_COMPARE(backend.heldCount(), 1);
        QVERIFY(usage.isLoading());
        QCOMPARE(backend.requests("GET", path).size(), 2);
        // No reply is ever released, so loading can end here just through the cancel.
        home.setShown(false);
        QTRY_COMPARE(usage.isLoading(), false);
        QCOMPARE(usage.stats()->month.words, 12);
        // Still two: the cancelled request was not sent again.
        QCOMPARE(backend.requests("GET", path).size(), 2);
    }

    void greetingAndBanner()
    {
        NavigationModel nav;
        // Just nav is set, as neither the greeting nor the two actions need usage figures here.
        HomeScreenModel::Services services;
        services.nav = &nav;
        HomeScreenModel home(services, {});
        QCOMPARE(home.greeting(), QStringLiteral("Hey there, get back into the flow with"));
        home.tryTransforms();
        QCOMPARE(nav.route(), NavigationModel::Route::transforms);
        home.howItWorks();
        QCOMPARE(nav.settingsPopoverTab(), NavigationModel::Route::onboarding);
        QVERIFY(nav.settingsPopoverOpen());
    }
};

QUORVIK_TEST_MAIN(tst_HomeScreenModel)

} // namespace HomeScreenModelTests

#include "tst_HomeScreenModel.moc"
