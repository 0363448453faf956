/*
 * Checks when a BindingPreviewModel takes a held fn key as a confirmed binding. The Harness
 * replaces the model's delayed calls with a list and a clock that moves by hand, so a test reports
 * fn down or up, advances the time and reads how often the confirmation came. Permissions are real
 * services over fake inputs; a changed status reaches the model after refreshNow(). Fn state comes
 * in through setFnDown() or through the default notification center.
 */
#include "Shell/MicPermission.h"
#include "Shell/PermissionsService.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Screens/Onboarding/BindingPreviewModel.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/FakeWorkspace.h"
#include "support/ManualContinuousTimer.h"
#include "support/TestEntry.h"

#include <QtTest>

namespace BindingPreviewModelTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

// The pane with its hold checks on a clock the test moves: `advance` runs each check
// whose moment has come, in order.
struct Harness {
    // The order of the members matters: permissions is built from micPermission and workspace and
    // so follows them, and the model, which points at permissions, comes last and is destroyed
    // first.
    std::shared_ptr<FakeMicrophoneAccess> access = std::make_shared<FakeMicrophoneAccess>();
    MicPermission micPermission { access };
    FakeWorkspace workspace;
    PermissionStatus accessibility = PermissionStatus::granted;
    PermissionsService permissions { { [] { return PermissionStatus::granted; }, [this] { return accessibility; }, {} },
        micPermission, workspace, std::make_unique<ManualContinuousTimer>() };
    std::chrono::milliseconds now { 0 };
    // Due time and work for each check armed so far. Entries are emptied when run but not erased,
    // so the size tells how many checks were ever armed.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> checks;
    int confirmed = 0;
    std::unique_ptr<BindingPreviewModel> model;

    Harness()
    {
        permissions.refreshNow();
        BindingPreviewModel::Services inputs;
        inputs.permissions = &permissions;
        inputs.onBindingConfirmed = [this] { ++confirmed; };
        // Right Control (X keycode 105) is fn's stand-in; 37 is Left Control.
        inputs.keyCodeOf = [](quint32 scan) -> std::optional<std::uint16_t> {
            if (scan == 105)
                return 63;
            if (scan == 37)
                return 59;
            return std::nullopt;
        };
        inputs.after = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> work) {
            checks.emplace_back(now + delay, std::move(work));
        };
        model = std::make_unique<BindingPreviewModel>(std::move(inputs));
    }

    void advance(std::chrono::milliseconds by)
    {
        now += by;
        // Goes by index because the work may arm another check and make the vector reallocate,
        // which would break iterators. The work is moved out and its slot cleared before the call,
        // so a check runs once even if advance() is called again.
        for (size_t i = 0; i < checks.size(); ++i) {
            if (checks[i].second && checks[i].first <= now) {
                auto work = std::move(checks[i].second);
                checks[i].second = nullptr;
                work();
            }
        }
    }
};

} // namespace

class tst_BindingPreviewModel : public QObject {
    Q_OBJECT
private slots:
    // Each case is a script of presses ('d'), releases ('u') and waits in milliseconds.
    void holdCheck_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<int>("confirmed");
        QTest::newRow("held 0.9 s") << QStringList { "d", "900" } << 1;
        // The first hold confirms once, and a second full hold adds nothing: the count stays at 1.
        QTest::newRow("held longer, pressed again") << QStringList { "d", "2000", "u", "d", "2000" } << 1;
        QTest::newRow("released after 0.5 s") << QStringList { "d", "500", "u", "1000" } << 0;
        // The first press is due at 900 ms, when fn is down again from the second press at 400 ms.
        // That check must not count for the new press, whose own moment is 1300 ms.
        QTest::newRow("press, release, press: 0.9 s after the second")
            << QStringList { "d", "300", "u", "100", "d", "500" } << 0;
        // The last wait goes from 400 to 1300 ms in one step, so both checks run in the same
        // advance() and just the second confirms.
        QTest::newRow("... and then it comes") << QStringList { "d", "300", "u", "100", "d", "900" } << 1;
        QTest::newRow("the same press reported twice") << QStringList { "d", "d", "900" } << 1;
    }
    void holdCheck()
    {
        QFETCH(QStringList, script);
        QFETCH(int, confirmed);
        Harness h;
        for (const QString& step : script) {
            if (step == QLatin1String("d"))
                h.model->setFnDown(true);
            else if (step == QLatin1String("u"))
                h.model->setFnDown(false);
            else
                h.advance(std::chrono::milliseconds(step.toInt()));
        }
        QCOMPARE(h.confirmed, confirmed);
    }

    void repeatedReportsArmOneCheck()
    {
        Harness h;
        h.model->setFnDown(true);
        h.model->setFnDown(true);
        // The model listens to the process-wide center as well, and a third report of the same
        // press arms nothing new.
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(BindingPreviewModel::fnKeyChangedNotification), true);
        QCOMPARE(h.checks.size(), size_t(1));
        // Anything but a Bool reads as fn up.
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(BindingPreviewModel::fnKeyChangedNotification), QStringLiteral("yes"));
        QVERIFY(!h.model->isFnDown());
    }

    void withoutAccessibilityAPressRaisesTheAlert()
    {
        Harness h;
        h.accessibility = PermissionStatus::denied;
        // The status is read through a lambda, but the service has to refresh before the model
        // sees the denial.
        h.permissions.refreshNow();
        h.model->setFnDown(true);
        QVERIFY(h.model->isFnDown());
        QVERIFY(h.model->showAlert());
        // The alert takes the place of the hold check: fn counts as down, yet nothing is armed
        // that could confirm later.
        QVERIFY(h.checks.empty());
        h.model->setShowAlert(false); // "Not now"
        // Fn has to go up first, since a repeated "down" is no new press and would arm no check
        // below.
        h.model->setFnDown(false);

        QSignalSpy chip(h.model.get(), &BindingPreviewModel::accessibilityChanged);
        h.accessibility = PermissionStatus::granted;
        h.permissions.refreshNow();
        QCOMPARE(chip.size(), 1);
        QVERIFY(h.model->accessibilityGranted());
        h.model->setFnDown(true);
        h.advance(900ms);
        QCOMPARE(h.confirmed, 1);
        QVERIFY(!h.model->showAlert());
    }

    // The pane taken away with fn held: its pending check finds fn up.
    void leavingWithFnHeldConfirmsNothing()
    {
        Harness h;
        h.model->setFnDown(true);
        h.model->setActive(false);
        QVERIFY(!h.model->isFnDown());
        h.advance(900ms);
        QCOMPARE(h.confirmed, 0);
    }

    void fnStandInByScanCode()
    {
        Harness h;
        QVERIFY(h.model->isFnKey(105));
        // 37 does map to a key code, 59, but fn is 63; scan code 9 maps to nothing, and that must
        // read as "not fn" too.
        QVERIFY(!h.model->isFnKey(37));
        QVERIFY(!h.model->isFnKey(9));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_BindingPreviewModel)

} // namespace BindingPreviewModelTests

#include "tst_BindingPreviewModel.moc"
