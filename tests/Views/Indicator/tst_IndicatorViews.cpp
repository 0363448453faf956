/*
 * Drives one controller through the indicator's states, renders the QML view for each and checks
 * the drawn pixels as well as the items behind them. A state goes into the controller, the view
 * follows it, and settle() sizes the window to the controller's panel size and grabs frames until
 * two match. The helpers then measure the grab: darkWidth() gives the width of the near-black body
 * on one row, countPixels() the amount of a colour. Item properties cover what pixels can't tell,
 * such as labels and text formats. Controller, engine, window and root item are made once and
 * shared, so whatever a test leaves set carries into the next.
 */
#include "Indicator/IndicatorController.h"
#include "Indicator/IndicatorLearnedTermsNotice.h"
#include "Utilities/NotificationCenter.h"
#include "Views/Indicator/IndicatorFrameDrawing.h"
#include "Views/Indicator/IndicatorImageProvider.h"
#include "Views/Indicator/IndicatorViewModel.h"
#include "Views/Theme/AppFonts.h"

#include "support/FakeIndicatorPanel.h"
#include "support/ManualContinuousTimer.h"
#include "support/ManualSleep.h"
#include "support/QuorvikPluginImport.h"
#include "support/TestEntry.h"

#include <QApplication>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

namespace IndicatorViewsTests {

using namespace quorvik;
using Kind = IndicatorState::Kind;

namespace {

// Grey behind the panel, so every pill colour shows against it.
const QColor backdrop(128, 128, 128);

// The fill is the same blue that processingWithAndWithoutIcon() counts in its grab, so the two
// colours must change together.
QImage solidIcon()
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(QColor(0, 90, 255));
    return image;
}

// A colour close to `wanted`, within `tolerance` per channel.
bool near(QColor got, QColor wanted, int tolerance)
{
    return std::abs(got.red() - wanted.red()) <= tolerance && std::abs(got.green() - wanted.green()) <= tolerance
        && std::abs(got.blue() - wanted.blue()) <= tolerance;
}

// Counts the pixels of `area` that satisfy `match`. An area reaching past the image is cut to it,
// and one wholly outside counts 0.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& match)
{
    int n = 0;
    const QRect clipped = area & image.rect();
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence `<=`.
    // For an empty rectangle they lie before top() and left(), so the loops don't run.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// The pill's own dark fill (sRGB 0.045, 0.05, 0.065 at 0.96 over the grey).
bool isPillFill(QColor c)
{
    // Worked for red: 0.045 × 255 is about 11.5, and 0.96 of that plus 0.04 × 128 gives about 16.
    // Green comes to about 17 and blue to 21, so the limits leave some room for rounding while the
    // grey backdrop stays far outside.
    return c.red() < 25 && c.green() < 25 && c.blue() < 30;
}

// From the first to the last pixel of pill fill across a row: the pill's drawn width
// there (its content may sit in between).
int darkWidth(const QImage& image, int row)
{
    // -1 stands for "no fill seen yet", because column 0 is a valid first pixel.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (isPillFill(image.pixelColor(x, row))) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // Both ends count: fill from column 8 to column 71 is 64 wide. A row without fill gives 0,
    // which fails the width checks instead of passing unnoticed.
    return first < 0 ? 0 : last - first + 1;
}

// Items by name in the visual tree (a Repeater's rows are not QObject children).
void collectItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    // Parents come before their children and siblings keep their childItems() order, so callers
    // can index the result, as askAnswers() does with its second label.
    if (item->objectName() == name)
        out.append(item);
    for (QQuickItem* child : item->childItems())
        collectItems(child, name, out);
}

} // namespace

// Qt Test calls initTestCase() first, then the private slots in the order they are declared, once
// per row where a matching _data slot exists, and cleanupTestCase() last. Tests that change more
// than the shown state, such as the expansion or the paste target provider, undo that themselves.
class tst_IndicatorViews : public QObject {
    Q_OBJECT

    std::unique_ptr<UserDefaults> m_defaults;
    // Declared before the controller, which is built with its sleep function, so it is destroyed
    // after the controller.
    test::ManualSleep m_sleep;
    // Built on a reference to *m_defaults, so the defaults have to outlive it. Members are
    // destroyed in reverse order, which puts the root item, window and engine before the
    // controller they use.
    std::unique_ptr<IndicatorController> m_controller;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // The window's content item is merely the visual parent and doesn't own this item, so this
    // pointer is what deletes it.
    std::unique_ptr<QQuickItem> m_root;
    QString m_shots;

    IndicatorViewModel& model() { return *m_root->property("viewModel").value<IndicatorViewModel*>(); }

    // Shows the state, lets every spring settle and grabs the panel-sized window.
    QImage present(const IndicatorState& state, const QString& name)
    {
        m_controller->show(state);
        return settle(name);
    }
    // Also called directly by tests that change something other than the state, such as the
    // expansion, or that must wait for a measured height before the panel is sized.
    QImage settle(const QString& name)
    {
        // Read once, before the loop: a size that changes later isn't followed. That is why
        // resultCards() and askAnswers() wait for their transcript height before they call this.
        const QSize size = m_controller->panelSize(m_controller->state(), m_controller->isExpanded());
        m_window->resize(size);
        // Resizing the window doesn't resize items placed in its content item, so the root gets
        // the same size explicitly.
        m_root->setSize(size);
        // The springs settle in well under a second; wait for two equal frames.
        QImage last;
        // Null until the first grab, so the loop can't end before two real frames have been
        // compared.
        QImage image;
        QElapsedTimer waited;
        waited.start();
        // Reaching the limit isn't a failure here: the last grab is returned and the caller's
        // checks judge it. The loop also wants the grab to be exactly `size`, which compares
        // device pixels with logical units and so holds at a device pixel ratio of 1.
        while (waited.elapsed() < 10000) {
            last = image;
            // Runs the event loop while waiting, which the animations and the view's updates need
            // in order to advance.
            QTest::qWait(50);
            image = m_window->grabWindow();
            if (!last.isNull() && image == last && image.size() == size)
                break;
        }
        image.save(QDir(m_shots).filePath(name + QStringLiteral(".png")));
        return image;
    }

private slots:
    void initTestCase()
    {
        AppFonts::registerBundled();
        // Moving drawings stand still, so frames can be compared.
        IndicatorFrameDrawing::setClock([] { return 1000.0; });
        m_shots = QDir(QStringLiteral(QT_TESTCASE_BUILDDIR)).filePath(QStringLiteral("screenshots"));
        QDir().mkpath(m_shots);
        m_defaults = UserDefaults::makeTemporary();
        // The sleep function and the timers are handed in by the test, and the factory returns the
        // same kind of timer whichever one is asked for.
        m_controller = std::make_unique<IndicatorController>(*m_defaults, std::make_unique<test::FakeIndicatorPanel>(),
            m_sleep.sleep(),
            [](IndicatorController::Timer) { return std::make_unique<test::ManualContinuousTimer>(); });
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        // Done before the view is created, so the provider is in place when the first image is
        // requested.
        IndicatorImageProvider::install(*m_engine);
        QQmlComponent component(m_engine.get());
        component.setData("import Quorvik\nIndicatorView {}\n", QUrl(QStringLiteral("qrc:/tst_IndicatorViews.qml")));
        // Passing the controller as an initial property sets it during creation, so the view isn't
        // first built without one. The call returns null if the QML fails to load, and
        // errorString() then says why.
        QObject* made = component.createWithInitialProperties(
            { { QStringLiteral("controller"), QVariant::fromValue<QObject*>(m_controller.get()) } });
        QVERIFY2(made, qPrintable(component.errorString()));
        m_root.reset(qobject_cast<QQuickItem*>(made));
        m_window = std::make_unique<QQuickWindow>();
        m_window->setColor(backdrop);
        m_root->setParentItem(m_window->contentItem());
        m_window->resize(IndicatorController::hiddenSize);
        m_window->show();
        // A failed check in this slot makes Qt Test skip the test functions, so they can count on
        // the members being set.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        // From user to used: the item goes before its window and engine, and the controller last,
        // since the view holds a plain pointer to it.
        m_root.reset();
        m_window.reset();
        m_engine.reset();
        m_controller.reset();
        // The clock is set for the whole process and not per view, so the fixed one is taken out
        // again with an empty function.
        IndicatorFrameDrawing::setClock({});
    }

    void idle()
    {
        const QImage image = present(IndicatorState::idle(), QStringLiteral("idle"));
        // The 40 × 6 bar in the label colour at 0.55, darker than the grey.
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        // A black label colour, for example, would give 0.45 × 128, about 58, which is under the
        // limit of 80 while the bare backdrop at 128 is over it.
        QVERIFY2(centre.red() < 80, qPrintable(centre.name()));
        // A full 40 × 6 rectangle has 240 pixels. The range of 150 to 300 leaves room for rounded
        // ends and soft edges, yet fails if the bar is missing or much too large.
        QCOMPARE(countPixels(image, image.rect(), [](QColor c) { return c.red() < 80; }) > 150, true);
        QVERIFY(countPixels(image, image.rect(), [](QColor c) { return c.red() < 80; }) < 300);
        auto* target = m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.idle"));
        QVERIFY(target && target->isVisible());
        // The target item is larger than the drawn bar, 72 × 26 against 40 × 6, so its size is
        // checked apart from the pixels.
        QCOMPARE(target->size(), QSizeF(72, 26));
    }

    void expandedForms()
    {
        m_controller->show(IndicatorState::idle());
        m_controller->expand();
        QImage image = settle(QStringLiteral("idle-expanded"));
        QCOMPARE(image.size(), QSize(86, 40));
        // The cluster's near-black body spans its 74 points.
        QVERIFY2(std::abs(darkWidth(image, 20) - 74) <= 3, qPrintable(QString::number(darkWidth(image, 20))));
        // After Transforms: Dictate, Concise and All transforms.
        m_controller->indicatorClicked(IndicatorHitRegion::transforms);
        QVERIFY(m_controller->isTransformShortcutVisible());
        image = settle(QStringLiteral("idle-expanded-transforms"));
        // The panel keeps the same 12 points around the body in both forms: 86 - 74 and 170 - 158.
        // Row 20 is the middle of the 40 point height.
        QCOMPARE(image.size(), QSize(170, 40));
        QVERIFY2(std::abs(darkWidth(image, 20) - 158) <= 3, qPrintable(QString::number(darkWidth(image, 20))));
        auto* concise = m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.concise"));
        QVERIFY(concise && concise->isVisible());
        // settle() asks for the panel size with isExpanded(), so the shared controller is put back
        // to its collapsed form for the tests that follow.
        m_controller->collapse();
    }

    void recordingInEachStyle_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("bars") << int(WaveformStyle::bars);
        QTest::newRow("wave") << int(WaveformStyle::wave);
        QTest::newRow("spectrum") << int(WaveformStyle::spectrum);
    }
    void recordingInEachStyle()
    {
        QFETCH(int, style);
        // The style is carried as an int in the data table and cast back here. It stays set on the
        // controller after the last row.
        m_controller->setWaveformStyle(WaveformStyle(style));
        const QImage image = present(
            IndicatorState::simple(Kind::recording), QStringLiteral("recording-") + rawValue(WaveformStyle(style)));
        QCOMPARE(image.size(), QSize(80, 36));
        // 64 of the 80 points are pill, leaving 8 on each side.
        QVERIFY2(std::abs(darkWidth(image, 18) - 64) <= 3, qPrintable(QString::number(darkWidth(image, 18))));
        // The salmon of the recording palette inside the pill.
        const int salmon = countPixels(image, QRect(16, 11, 48, 14),
            [](QColor c) { return c.red() > 180 && c.green() > 80 && c.green() < 170 && c.blue() < 150; });
        QVERIFY2(salmon > 10, qPrintable(QString::number(salmon)));
    }

    void processingWithAndWithoutIcon()
    {
        QImage image = present(IndicatorState::simple(Kind::processing), QStringLiteral("processing"));
        QCOMPARE(image.size(), QSize(52, 38));
        QVERIFY2(std::abs(darkWidth(image, 19) - 36) <= 3, qPrintable(QString::number(darkWidth(image, 19))));
        auto* row = m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.processing"));
        QVERIFY(row);
        QCOMPARE(row->property("label").toString(), QStringLiteral("Processing"));

        // A paste target arrives: the panel widens to 67 and the icon shows.
        m_controller->pasteTargetMonitor().snapshotProvider = [] {
            return PasteTargetSnapshot { QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), solidIcon() };
        };
        // The state isn't shown again, so the new target has to reach the panel through this
        // refresh. It comes before settle(), which reads the panel size at its start.
        m_controller->pasteTargetMonitor().refresh();
        image = settle(QStringLiteral("processing-icon"));
        QCOMPARE(image.size(), QSize(67, 38));
        // Panel and pill both grow by 15 for the icon, from 52 to 67 and from 36 to 51, so the 16
        // points around the pill stay the same.
        QVERIFY2(std::abs(darkWidth(image, 19) - 51) <= 3, qPrintable(QString::number(darkWidth(image, 19))));
        const int blue = countPixels(image, image.rect(), [](QColor c) { return near(c, QColor(0, 90, 255), 40); });
        QVERIFY2(blue > 60, qPrintable(QString::number(blue)));
        // Found anew instead of reusing the earlier pointer, so the check also holds if the view
        // has replaced the item.
        row = m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.processing"));
        QCOMPARE(row->property("label").toString(), QStringLiteral("Processing, will paste into Notes"));
    }

    void done()
    {
        const QImage image = present(IndicatorState::simple(Kind::done), QStringLiteral("done"));
        const int green = countPixels(image, image.rect(), [](QColor c) { return c.green() > 150 && c.red() < 120; });
        QVERIFY2(green > 20, qPrintable(QString::number(green)));
        // The provider set by processingWithAndWithoutIcon() lives on in the shared controller, so
        // it is removed here before the remaining tests run.
        m_controller->pasteTargetMonitor().snapshotProvider = {};
    }

    void statusPills_data()
    {
        QTest::addColumn<IndicatorState>("state");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("accent");
        QTest::newRow("notice") << IndicatorState::notice(QStringLiteral("Recording cancelled")) << "notice"
                                << QColor(255, 255, 255);
        // The tags and the entity are there on purpose: they would vanish or change if the message
        // were read as markup.
        QTest::newRow("error") << IndicatorState::error(QStringLiteral("<b>Server</b> said <i>no</i> &amp; more"))
                               << "error" << IndicatorViewModel::systemOrange(false);
        QTest::newRow("confirmation") << IndicatorState::actionConfirmation(QStringLiteral("Opened the page"))
                                      << "confirmation" << QColor(26, 143, 90);
    }
    void statusPills()
    {
        QFETCH(IndicatorState, state);
        QFETCH(QString, name);
        QFETCH(QColor, accent);
        const QImage image = present(state, name);
        // The width depends on the message, so there is just a lower bound here instead of an
        // exact size.
        QVERIFY2(darkWidth(image, image.height() / 2) > 100,
            qPrintable(QString::number(darkWidth(image, image.height() / 2))));
        const int symbol = countPixels(image, image.rect(), [&](QColor c) { return near(c, accent, 50); });
        QVERIFY2(symbol > 10, qPrintable(QString::number(symbol)));
        // The message exactly as given, never as rich text.
        auto* message = m_root->findChild<QQuickItem*>(QStringLiteral("message"));
        QVERIFY(message);
        QCOMPARE(message->property("text").toString(), state.text());
        QCOMPARE(message->property("textFormat").toInt(), int(Qt::PlainText));
        // If the tags were parsed, the text would lose the characters of `<b>`, `</b>` and the
        // rest and come out clearly narrower. The factor 0.95 allows for small differences between
        // font metrics and the laid out text.
        if (name == QLatin1String("error")) {
            // Tags are drawn as characters: as wide as the literal text.
            const QFontMetricsF metrics(message->property("font").value<QFont>());
            QVERIFY(message->property("implicitWidth").toDouble() >= metrics.horizontalAdvance(state.text()) * 0.95);
        }
    }

    void signInPrompt()
    {
        const QImage image = present(IndicatorState::simple(Kind::signInRequired), QStringLiteral("sign-in"));
        QCOMPARE(image.size(), QSize(360, 52));
        QVERIFY2(std::abs(darkWidth(image, 26) - 348) <= 3, qPrintable(QString::number(darkWidth(image, 26))));
        auto* button = m_root->findChild<QQuickItem*>(QStringLiteral("signInButton"));
        QVERIFY(button && button->isVisible());

        // Sign In: idle first, then the main window is told to show its sign-in page.
        std::optional<Kind> kindWhenPosted;
        // The lambda runs while the notification is being posted, so it records the state at that
        // moment. Reading the state after the click couldn't tell whether idle came before or
        // after the post. The optional stays empty if nothing is posted.
        const auto posted = connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted, this,
            [&](const QString& name, const QVariant&) {
                if (name == QLatin1String("quorvik.openSignIn"))
                    kindWhenPosted = m_controller->state().kind();
            });
        // The click goes through the window at the button's centre, so it also proves that the
        // button receives mouse input where it is drawn.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(kindWhenPosted.has_value());
        QCOMPARE(*kindWhenPosted, Kind::idle);
        // The lambda refers to the local kindWhenPosted, while the connection's context is the
        // test object, which outlives this function. Left connected, a later post would write to a
        // dead variable.
        disconnect(posted);
    }

    void usageLimit()
    {
        const QImage image = present(IndicatorState::simple(Kind::usageLimitReached), QStringLiteral("usage-limit"));
        QVERIFY2(std::abs(darkWidth(image, 26) - 348) <= 3, qPrintable(QString::number(darkWidth(image, 26))));
        auto* button = m_root->findChild<QQuickItem*>(QStringLiteral("signInButton"));
        // The prompt is shared with the sign-in state: the button still exists in the tree and is
        // merely hidden, so both conditions are checked.
        QVERIFY(button && !button->isVisible());
        auto* subtitle = m_root->findChild<QQuickItem*>(QStringLiteral("subtitle"));
        QCOMPARE(subtitle->property("text").toString(), QStringLiteral("You've reached your usage limit."));
    }

    void resultCards_data()
    {
        QTest::addColumn<bool>("aiProcessed");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("aiProcessed") << true << "recording.indicator.result";
        QTest::newRow("raw") << false << "recording.indicator.result.raw";
    }
    void resultCards()
    {
        QFETCH(bool, aiProcessed);
        QFETCH(QString, identifier);
        const QString text = QStringLiteral("Meet me at the <b>station</b> at five, and bring the tickets.");
        m_controller->show(IndicatorState::result(text, aiProcessed));
        // The measuring copy reports its height and the panel takes it.
        QTRY_VERIFY(m_controller->resultTranscriptHeight() > 18);
        const QImage image = settle(aiProcessed ? QStringLiteral("result") : QStringLiteral("result-raw"));
        QCOMPARE(image.width(), 332);
        // 24 is the space around the card, the same as 332 - 308 across. With a transcript 36
        // high, the panel would be 76 + 36 + 24 = 136 for a processed result and 90 + 36 + 24 =
        // 150 for a raw one.
        QCOMPARE(image.height(), qRound((aiProcessed ? 76 : 90) + m_controller->resultTranscriptHeight() + 24));
        // The card's near-black body spans 308 points.
        QVERIFY2(std::abs(darkWidth(image, image.height() / 2) - 308) <= 3,
            qPrintable(QString::number(darkWidth(image, image.height() / 2))));
        auto* card = m_root->findChild<QQuickItem*>(identifier);
        QVERIFY(card);
        // Searched from the card and not from the root, so a text of the same name elsewhere in
        // the view can't be picked instead.
        auto* transcript = card->findChild<QQuickItem*>(QStringLiteral("transcriptText"));
        QCOMPARE(transcript->property("text").toString(), text);
        QCOMPARE(transcript->property("textFormat").toInt(), int(Qt::PlainText));
        // The countdown shows its seconds.
        auto* countdown = card->findChild<QQuickItem*>(QStringLiteral("countdown"));
        QCOMPARE(countdown->property("text").toString(), QStringLiteral("5s"));
        // The panel's regions are reported: close, copy and the transcript.
        QTRY_VERIFY(m_controller->hitRects().contains(IndicatorHitRegion::copyText));
        QVERIFY(m_controller->hitRects().contains(IndicatorHitRegion::close));
        QVERIFY(m_controller->hitRects().contains(IndicatorHitRegion::transcript));
    }

    void askAnswers_data()
    {
        QTest::addColumn<int>("sources");
        // The height apart from the transcript and the 24 around the card. The first source adds
        // 43 and going from one to three adds 23, since three sources still show two labels.
        QTest::addColumn<int>("chrome");
        QTest::newRow("no sources") << 0 << 83;
        QTest::newRow("one source") << 1 << 126;
        QTest::newRow("three sources") << 3 << 149;
    }
    void askAnswers()
    {
        QFETCH(int, sources);
        QFETCH(int, chrome);
        QList<AssistantSource> list {
            { QStringLiteral("Trains to the coast"), QUrl(QStringLiteral("https://rail.example/coast")) },
            { QString(), QUrl(QStringLiteral("https://timetable.example/today")) },
            { QStringLiteral("Third"), QUrl(QStringLiteral("https://third.example/")) },
        };
        // mid(0, sources) takes the first entries of the list, and none for 0.
        m_controller->show(IndicatorState::askAnswer(
            QStringLiteral("The last train leaves at *23:40* from platform `4`."), list.mid(0, sources)));
        QTRY_VERIFY(m_controller->askResultTranscriptHeight() > 18);
        const QImage image = settle(QStringLiteral("ask-answer-%1").arg(sources));
        QCOMPARE(image.height(), qRound(chrome + m_controller->askResultTranscriptHeight() + 24));
        QList<QQuickItem*> labels;
        collectItems(m_root.get(), QStringLiteral("sourceLabel"), labels);
        QCOMPARE(labels.size(), std::min(sources, 2));
        // The second source has an empty title, so its label falls back to the host of its URL.
        if (sources >= 2)
            QCOMPARE(labels[1]->property("text").toString(), QStringLiteral("timetable.example"));
    }

    void anAnswersImagesAreNeverFetched()
    {
        QTcpServer server;
        // Listens on the local machine with a port picked by the system, which is then written
        // into the answer's image address.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString answer
            = QStringLiteral("See <img src='http://127.0.0.1:%1/x.png'> here").arg(server.serverPort());
        m_controller->show(IndicatorState::askAnswer(answer, {}));
        settle(QStringLiteral("ask-answer-markup"));
        // A fetch would start in the background, so the event loop runs a little longer to give a
        // connection time to arrive before its absence is checked.
        QTest::qWait(300);
        QVERIFY(!server.hasPendingConnections());
        auto* text = m_root->findChild<QQuickItem*>(QStringLiteral("answerText"));
        QCOMPARE(text->property("text").toString(), answer);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
    }

    void learnedTermsNotice()
    {
        VocabularyTerm term;
        term.id = QUuid::createUuid();
        // Long enough that it can't fit in the 340 point notice, which forces the cut checked
        // below.
        term.term = QStringLiteral("Supercalifragilisticexpialidocious-Transcontinental-Railway-Company");
        m_controller->show(IndicatorState::learnedTerms({ term }));
        const QImage image = settle(QStringLiteral("learned-terms-long"));
        QVERIFY(std::abs(darkWidth(image, image.height() / 2) - 340) <= 3);
        auto* notice = m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.learnedTerms"));
        QVERIFY(notice);
        // Only the term is cut short; the whole sentence is the spoken label.
        auto* shown = notice->findChild<QQuickItem*>(QStringLiteral("learnedTerm"));
        QVERIFY(shown->property("truncated").toBool());
        QCOMPARE(notice->property("message").toString(), IndicatorLearnedTermsNotice::message({ term }));
        auto* undo = notice->findChild<QQuickItem*>(QStringLiteral("recording.indicator.learnedUndo"));
        // The right edge of Undo, mapped into the notice's own coordinates, must lie within its
        // 340 points: a long term has to give way and not push the button out.
        QVERIFY(undo && undo->mapToItem(notice, QPointF(undo->width(), 0)).x() <= 340);
    }

    void cleanupPrompt()
    {
        const QImage image = present(IndicatorState::simple(Kind::cleanupFailed), QStringLiteral("reframe-failed"));
        QCOMPARE(image.size(), QSize(284, 54));
        // 16 points remain around the body, 284 - 268, as with the recording and processing pills.
        // Row 27 is the middle of the 54 point height.
        QVERIFY(std::abs(darkWidth(image, 27) - 268) <= 3);
        QVERIFY(m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.reframeRetry")));
        QVERIFY(m_root->findChild<QQuickItem*>(QStringLiteral("recording.indicator.reframeDismiss")));
    }

    void askControls()
    {
        QImage image = present(IndicatorState::simple(Kind::askRecording), QStringLiteral("ask-recording"));
        QCOMPARE(image.size(), QSize(148, 44));
        QVERIFY(std::abs(darkWidth(image, 22) - 132) <= 3);
        // The hit region reaches the controller some time after the frame, so this waits for it.
        // It is read before the next state is shown, because that state may report other regions.
        QTRY_VERIFY(m_controller->hitRects().contains(IndicatorHitRegion::confirm));
        QCOMPARE(m_controller->hitRects().value(IndicatorHitRegion::confirm).size(), QSizeF(28, 32));
        image = present(IndicatorState::simple(Kind::askProcessing), QStringLiteral("ask-processing"));
        QCOMPARE(image.size(), QSize(172, 44));
        QVERIFY(std::abs(darkWidth(image, 22) - 156) <= 3);
    }
};

static int runTest(int argc, char** argv)
{
    // The application object comes first so that it exists before any window or font is used and
    // is destroyed after the test object and its members.
    QApplication app(argc, argv);
    tst_IndicatorViews test;
    return QTest::qExec(&test, argc, argv);
}
QUORVIK_TEST_CUSTOM_MAIN(tst_IndicatorViews, runTest)

} // namespace IndicatorViewsTests

#include "tst_IndicatorViews.moc"
