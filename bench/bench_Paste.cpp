// From the call to the posted paste keystroke, on the X clipboard of the session: with
// a few bytes of text on it (budget 25 ms), and with a 10 MB image (the snapshot holds
// a copy: peak memory should stay under 2.5 times its size). Nothing needs to have the
// focus; the keystroke goes wherever it is.
#include "Paste/PasteService.h"
#include "Platform/Linux/QtPasteboard.h"
#include "Platform/Linux/X11KeystrokeSender.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

#include <sys/resource.h>

using namespace quorvik;
using namespace std::chrono_literals;

namespace {

class AnyWindowWorkspace : public Workspace {
public:
    bool openURL(const QUrl&) override { return false; }
    bool openSettingsPane(SettingsPane) override { return false; }
    // The paste only needs some application in front; a bare session may have none.
    std::optional<FrontmostApplication> frontmostApplication() const override
    {
        return FrontmostApplication { QString("bench"), "bench", 1 };
    }
};

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class bench_Paste : public QObject {
    Q_OBJECT
private slots:
    void smallClipboard()
    {
        QtPasteboard pasteboard;
        X11KeystrokeSender keys;
        AnyWindowWorkspace workspace;
        PasteService service(pasteboard, keys, workspace, [] { return true; });
        QGuiApplication::clipboard()->setText("a few words");
        QBENCHMARK
        {
            const auto outcome = QCoro::waitFor(service.pasteWithOutcome("hello world", {}, true, 150ms));
            QVERIFY(outcome.eventWasPosted());
        }
    }

    // Once: the snapshot of a 10 MB image, then its restore.
    void largeImage()
    {
        QtPasteboard pasteboard;
        X11KeystrokeSender keys;
        AnyWindowWorkspace workspace;
        PasteService service(pasteboard, keys, workspace, [] { return true; });
        const int size = 10 * 1024 * 1024;
        const long before = peakKilobytes();
        {
            auto* data = new QMimeData;
            data->setData("image/png", QByteArray(size, '\x42'));
            QGuiApplication::clipboard()->setMimeData(data);
        }
        QElapsedTimer timer;
        timer.start();
        const auto outcome = QCoro::waitFor(service.pasteWithOutcome("hello world", {}, false, 150ms));
        const auto ms = timer.elapsed();
        QVERIFY(outcome.eventWasPosted());
        QTRY_VERIFY_WITH_TIMEOUT(!service.hasPendingRestore(), 5000);
        const double grown = double(peakKilobytes() - before) * 1024.0;
        qInfo("call to keystroke %lld ms; peak memory grew by %.1f MB for a %.1f MB clipboard (%.2f times)",
            static_cast<long long>(ms), grown / 1048576.0, size / 1048576.0, grown / size);
    }
};

QTEST_MAIN(bench_Paste)
#include "bench_Paste.moc"
