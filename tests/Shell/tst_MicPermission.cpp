/*
 * Exercises MicPermission over a fake microphone access that counts requests and answers when told
 * to. Callers get a function from requester(), and awaiting it gives true or false. The tests
 * check that overlapping callers share one question to the user, that a status already decided is
 * answered without a question, and that a requester kept after its MicPermission is gone refuses.
 */
#include "Shell/MicPermission.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/TestEntry.h"

#include <QTest>

#include <optional>

namespace MicPermissionTests {

using namespace quorvik;
using quorvik::test::FakeMicrophoneAccess;
using Status = MicrophoneAccess::Status;

namespace {

// Stores the awaited answer so that a test can see whether it has arrived: out stays empty until
// then. The function is taken by value and so lives in the coroutine across the suspension; out is
// a reference and must outlive the task.
QCoro::Task<> collect(std::function<QCoro::Task<bool>()> request, std::optional<bool>& out)
{
    out = co_await request();
}

} // namespace

class tst_MicPermission : public QObject {
    Q_OBJECT
private slots:
    void overlappingCallersShareThePendingAnswer_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted") << true;
        QTest::newRow("refused") << false;
    }
    void overlappingCallersShareThePendingAnswer()
    {
        QFETCH(bool, granted);
        auto access = std::make_shared<FakeMicrophoneAccess>();
        MicPermission permission(access);
        std::optional<bool> first, second, third;
        auto a = collect(permission.requester(), first);
        auto b = collect(permission.requester(), second);
        QVERIFY(permission.isRequestPending());
        QVERIFY(!first && !second); // nobody is turned away while the user decides
        // Two callers are waiting but the system was asked once; the second joined the pending
        // request.
        QCOMPARE(access->requests, 1);

        access->answer(granted);
        // Runs the event loop while waiting, so the callers may resume inside answer() or later.
        QTRY_COMPARE(first, std::optional<bool>(granted));
        QTRY_COMPARE(second, std::optional<bool>(granted));
        QVERIFY(!permission.isRequestPending());

        // Later callers get the answer of this launch without asking again.
        auto c = collect(permission.requester(), third);
        // A plain compare with no event loop: once decided, the answer must be there as soon as
        // the coroutine is started.
        QCOMPARE(third, std::optional<bool>(granted));
        QCOMPARE(access->requests, 1);
    }

    void answersWithoutAskingWhenDecided_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expected");
        QTest::newRow("authorized") << int(Status::authorized) << true;
        QTest::newRow("denied") << int(Status::denied) << false;
        QTest::newRow("restricted") << int(Status::restricted) << false;
    }
    void answersWithoutAskingWhenDecided()
    {
        QFETCH(int, status);
        QFETCH(bool, expected);
        auto access = std::make_shared<FakeMicrophoneAccess>();
        access->current = Status(status);
        MicPermission permission(access);
        std::optional<bool> result;
        auto task = collect(permission.requester(), result);
        QCOMPARE(result, std::optional<bool>(expected));
        QCOMPARE(access->requests, 0);
        // An answer taken from the system's status does not count as a request, so this stays
        // false.
        QVERIFY(!permission.hasRequestedThisLaunch());
    }

    void requesterOutlivingThePermissionRefuses()
    {
        auto access = std::make_shared<FakeMicrophoneAccess>();
        access->current = Status::authorized;
        std::function<QCoro::Task<bool>()> request;
        {
            // The block destroys the permission while the function taken from it lives on.
            MicPermission permission(access);
            request = permission.requester();
        }
        std::optional<bool> result;
        auto task = collect(request, result);
        // The access still says authorized, so false can come only from the permission being gone.
        QCOMPARE(result, std::optional<bool>(false));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_MicPermission)

} // namespace MicPermissionTests

#include "tst_MicPermission.moc"
