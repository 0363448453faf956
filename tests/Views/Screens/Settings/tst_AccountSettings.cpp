// The account page's model over the real AuthService and UsageService on the test
// backend (auth API, storage, usage), with a file picker that answers at once.
#include "Account/UsageService.h"
#include "Views/Screens/Settings/AccountSettings.h"
#include "Views/Screens/Settings/DialogFilePicker.h"
#include "Views/Window/AppCommands.h"
#include "support/AuthServiceHarness.h"
#include "support/FakeFilePicker.h"
#include "support/TestEntry.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace AccountSettingsTests {

using namespace quorvik;
using namespace quorvik::test;
using namespace std::chrono_literals;

namespace {

const QString userPath = QStringLiteral("/auth/v1/user");
const QString objectPath = QStringLiteral("/storage/v1/object/avatars/u-1/avatar.jpg");
const QString usagePath = QStringLiteral("/functions/v1/usage");

// The user record the backend answers a profile update with.
QByteArray record(const QString& first, const QString& last, const QString& preset = {})
{
    QJsonObject metadata { { "first_name", first }, { "last_name", last } };
    if (!preset.isEmpty())
        metadata.insert("avatar_preset", preset);
    return QJsonDocument(
        QJsonObject { { "id", "u-1" }, { "email", "ann@example.test" }, { "user_metadata", metadata } })
        .toJson(QJsonDocument::Compact);
}

QByteArray usageAnswer(int words)
{
    const QByteArray period = "{\"transcriptions\":1,\"words\":" + QByteArray::number(words)
        + ",\"seconds\":30,\"estimated_cost_usd\":0.1}";
    return "{\"month\":" + period + ",\"all_time\":" + period + "}";
}

// Signed in as Ann (stored names as given) on an active page.
struct Page {
    AuthServiceHarness h;
    std::unique_ptr<UsageService> usage;
    FakeFilePicker picker;
    AppCommands commands;
    QList<AppNotification> banners;
    std::unique_ptr<AccountSettings> model;
    QTemporaryDir dir;

    explicit Page(
        std::optional<QString> first = QStringLiteral("Ann"), std::optional<QString> last = QStringLiteral("Lee"))
    {
        h.backend.installAsBackend();
        h.saveSession(h.jwt(3600), QStringLiteral("r-1"), SessionGrant::oauth,
            AuthUser { "u-1", "ann@example.test", first, last, std::nullopt, std::nullopt, std::nullopt });
        h.make();
        usage = std::make_unique<UsageService>(h.backend.url(usagePath), *h.service, h.http, 0ms);
        WindowEnvironment environment(
            [this](const AppNotification& n, const AppNotificationCenter::Undo&) { banners.append(n); }, {}, &commands);
        model = std::make_unique<AccountSettings>(*h.service, usage.get(), &picker, environment);
        model->setActive(true);
    }
    // A picture file of this size, chosen in the picker.
    void choosePicture(QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QVERIFY(image.save(path, "PNG"));
        picker.answer = path;
    }
    void typeNames(const QString& first, const QString& last)
    {
        model->setFirstName(first);
        model->setLastName(last);
    }
};

} // namespace

class tst_AccountSettings : public QObject {
    Q_OBJECT
private slots:
    // The names go out trimmed, through the window's Save command; the fields then
    // show the saved names and the command is withdrawn.
    void savesTheTrimmedNamesThroughTheSaveCommand()
    {
        Page p(std::nullopt, std::nullopt);
        p.h.backend.route("PUT", userPath, ScriptedReply::json(200, record("Ada", "")));
        QVERIFY(!p.commands.saveItemEnabled()); // nothing typed
        p.typeNames(QStringLiteral("  Ada "), QString());
        QVERIFY(p.commands.saveItemEnabled());
        QCOMPARE(p.commands.saveItemTitle(), QStringLiteral("Save Profile"));
        p.commands.performSaveItem();
        QVERIFY(p.model->savingProfile());
        QCOMPARE(p.model->saveTitle(), QStringLiteral("Saving…"));
        QVERIFY(!p.commands.saveItemEnabled()); // no second save while one runs
        QTRY_VERIFY(!p.model->savingProfile());
        QCOMPARE(p.h.backend.requests("PUT", userPath).size(), 1);
        QCOMPARE(p.h.backend.lastRequest("PUT", userPath).body,
            QByteArray("{\"data\":{\"first_name\":\"Ada\",\"last_name\":\"\"}}"));
        QCOMPARE(p.model->firstName(), QStringLiteral("Ada"));
        QCOMPARE(p.model->saveHelp(), QStringLiteral("No changes to save"));
        QVERIFY(!p.commands.saveItemEnabled());
        QCOMPARE(p.model->errorLine(), QString());
    }

    // A refused save shows the server's text as it came and keeps what was typed.
    void aFailedSaveKeepsTheTypedNames()
    {
        Page p;
        const QByteArray html = "<html><body><b>Bad gateway</b></body></html>";
        p.h.backend.route("PUT", userPath, ScriptedReply::text(500, html, "text/html"));
        p.typeNames(QStringLiteral(" Annie"), QStringLiteral("Lee-Smith "));
        p.model->save();
        QTRY_VERIFY(!p.model->savingProfile());
        QCOMPARE(p.model->errorLine(), QStringLiteral("Server error 500: ") + QString::fromUtf8(html));
        QCOMPARE(p.model->firstName(), QStringLiteral(" Annie"));
        QCOMPARE(p.model->lastName(), QStringLiteral("Lee-Smith "));
        QVERIFY(p.commands.saveItemEnabled()); // may save again at once
        // The error replaces the blank-name line until the next save starts.
        p.model->setFirstName(QStringLiteral(" "));
        QCOMPARE(p.model->errorLine(), QStringLiteral("Server error 500: ") + QString::fromUtf8(html));
        QVERIFY(!p.commands.saveItemEnabled());
    }

    // The picture goes up as a fresh 512-pixel JPEG, then the profile records its
    // address (a new "v" each time) and clears the preset.
    void uploadsTheChosenPicture()
    {
        Page p;
        p.h.backend.route(
            "PUT", objectPath, ScriptedReply::json(200, QByteArray("{\"Key\":\"avatars/u-1/avatar.jpg\"}")));
        p.h.backend.route("PUT", userPath, [](const RecordedRequest& request) {
            QJsonObject user = QJsonDocument::fromJson(record("Ann", "Lee")).object();
            QJsonObject metadata = user.value("user_metadata").toObject();
            metadata.insert("avatar_url", request.json().value("data").toObject().value("avatar_url"));
            user.insert("user_metadata", metadata);
            return ScriptedReply::json(200, user);
        });
        p.choosePicture(QSize(2048, 1536));
        p.model->setShowAvatarPicker(true);
        p.model->chooseFromComputer();
        QVERIFY(!p.model->showAvatarPicker());
        QTRY_VERIFY(p.model->uploadingAvatar());
        QTRY_VERIFY(!p.model->uploadingAvatar());
        QCOMPARE(p.model->errorLine(), QString());

        const RecordedRequest upload = p.h.backend.lastRequest("PUT", objectPath);
        QCOMPARE(upload.header("Content-Type"), QByteArray("image/jpeg"));
        QCOMPARE(upload.header("x-upsert"), QByteArray("true"));
        QBuffer body;
        body.setData(upload.body);
        QImageReader reader(&body);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), QSize(512, 384));

        const QJsonObject data = p.h.backend.lastRequest("PUT", userPath).json().value("data").toObject();
        QCOMPARE(data.value("avatar_preset").toString(), QString());
        const QString address = data.value("avatar_url").toString();
        const QString publicAddress
            = p.h.backend.url(QStringLiteral("/storage/v1/object/public/avatars/u-1/avatar.jpg")).toString();
        QVERIFY2(address.startsWith(publicAddress + QStringLiteral("?v=")), qPrintable(address));
        QVERIFY2(QRegularExpression(QStringLiteral("\\?v=\\d{13}$")).match(address).hasMatch(), qPrintable(address));
        // The test backend's address is loopback http, which the avatar fetch allows.
        QCOMPARE(p.model->avatar().kind, ProfileAvatarChoice::Kind::image);
        QCOMPARE(p.h.service->user()->avatarURL.value_or(QString()), address);
        QCOMPARE(p.model->currentPreset(), QString());
    }

    // Every failure ends in the error line with "Change" usable again; a picture that
    // can't be read sends nothing and never shows the updating state; a cancelled
    // choice leaves an earlier error line alone.
    void failedAvatarChanges()
    {
        Page p;
        p.h.backend.route("PUT", objectPath, ScriptedReply::empty(403));
        p.choosePicture(QSize(300, 200));
        p.model->chooseFromComputer();
        QTRY_COMPARE(p.model->errorLine(), QStringLiteral("Upload failed (403): "));
        QVERIFY(!p.model->uploadingAvatar());
        QVERIFY(p.h.backend.requests("PUT", userPath).isEmpty());

        const QString text = p.dir.filePath(QStringLiteral("x.png"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture\n");
        file.close();
        p.picker.answer = text;
        p.h.backend.clearRequests();
        bool everUploading = false;
        connect(p.model.get(), &AccountSettings::changed, this, [&] { everUploading |= p.model->uploadingAvatar(); });
        p.model->chooseFromComputer();
        QTRY_COMPARE(p.model->errorLine(), QStringLiteral("Couldn't read that image."));
        QVERIFY(!everUploading);
        QVERIFY(p.h.backend.requests().isEmpty());

        p.picker.answer.reset();
        const int asked = p.picker.asked;
        p.model->chooseFromComputer();
        QTRY_COMPARE(p.picker.asked, asked + 1);
        QCOMPARE(p.model->errorLine(), QStringLiteral("Couldn't read that image."));
    }

    // While a change waits for its reply, "Change" opens nothing.
    void changeTakesNoClickDuringAReply()
    {
        Page p;
        p.h.backend.route("PUT", userPath, ScriptedReply::json(200, record("Ann", "Lee", "sky")).after(400ms));
        p.model->toggleAvatarPicker();
        QVERIFY(p.model->showAvatarPicker());
        p.model->selectAvatarPreset(QStringLiteral("sky"));
        QVERIFY(!p.model->showAvatarPicker());
        QVERIFY(p.model->uploadingAvatar()); // at once, before the request went out
        p.model->toggleAvatarPicker();
        QVERIFY(!p.model->showAvatarPicker());
        QTRY_VERIFY(!p.model->uploadingAvatar());
        QCOMPARE(p.model->currentPreset(), QStringLiteral("sky"));
        p.model->toggleAvatarPicker();
        QVERIFY(p.model->showAvatarPicker());
    }

    // A republished user (here after a preset change) leaves a name being edited as
    // typed; the other field follows the stored name; another account takes both over.
    void aRepublishedUserKeepsANameBeingEdited()
    {
        Page p;
        p.h.backend.route("PUT", userPath, ScriptedReply::json(200, record("Ann", "Lee", "rose")));
        p.typeNames(QStringLiteral("Annabel"), QStringLiteral("Lee "));
        p.model->selectAvatarPreset(QStringLiteral("rose"));
        QTRY_VERIFY(!p.model->uploadingAvatar());
        QCOMPARE(p.model->currentPreset(), QStringLiteral("rose"));
        QCOMPARE(p.model->firstName(), QStringLiteral("Annabel"));
        QCOMPARE(p.model->lastName(), QStringLiteral("Lee"));
        QVERIFY(p.commands.saveItemEnabled());

        p.h.service->adoptOAuthSession({ p.h.jwt(3600, QStringLiteral("bob")), QStringLiteral("r-bob") },
            UserResponse { QStringLiteral("u-2"), QStringLiteral("bob@example.test"), std::nullopt, std::nullopt });
        QCOMPARE(p.model->firstName(), QString());
        QCOMPARE(p.model->lastName(), QString());
        QCOMPARE(p.model->headerMeta(), QStringLiteral("bob@example.test"));
    }

    // The Save command only while the page is active, signed in and saving is allowed;
    // sign-out brings the signed-out face; Delete account shows its banner each time.
    void commandsAndSignOut()
    {
        Page p;
        p.h.backend.route("GET", usagePath, ScriptedReply::json(200, usageAnswer(850)));
        p.model->setActive(false);
        p.model->setFirstName(QStringLiteral("Annie"));
        QVERIFY(!p.commands.saveItemEnabled());
        p.model->setActive(true); // shown again: the usage is asked for
        QVERIFY(p.commands.saveItemEnabled());
        QTRY_COMPARE(p.model->usageSummary()->property("monthUsage").toString(), QStringLiteral("850"));

        p.model->deleteAccount();
        p.model->deleteAccount();
        QCOMPARE(p.banners.size(), 2);
        QCOMPARE(p.banners.first().title, QStringLiteral("Account deletion isn't available yet"));
        QCOMPARE(p.banners.first().message.value_or(QString()),
            QStringLiteral("Reach out to support to delete your account."));
        QCOMPARE(p.banners.first().style, AppNotification::Style::information);
        QVERIFY(p.banners.first().id != p.banners.last().id);

        p.model->signOut();
        QTRY_VERIFY(!p.model->hasUser());
        QCOMPARE(p.model->headerMeta(), QStringLiteral("signed out"));
        QCOMPARE(p.model->firstName(), QString());
        QVERIFY(!p.commands.saveItemEnabled());
        QCOMPARE(p.model->signIn()->errorText(), QString());
    }

    // The page's dialog picker: the dialog's answer ends the choice; a new choice or
    // the picker's end cancels the one waiting.
    void theDialogPickerAnswersTheChoiceWaiting()
    {
        auto picker = std::make_unique<DialogFilePicker>();
        QSignalSpy opened(picker.get(), &DialogFilePicker::openRequested);
        std::vector<std::optional<std::optional<QString>>> results(4);
        auto choose = [&](int n) -> QCoro::Task<> {
            auto choosing = picker->chooseImage();
            results[n] = co_await choosing;
        };
        auto first = choose(0);
        QCOMPARE(opened.size(), 1);
        picker->finish(QUrl::fromLocalFile(QStringLiteral("/tmp/me.webp")));
        QTRY_VERIFY(results[0].has_value());
        QCOMPARE(*results[0], std::optional(QStringLiteral("/tmp/me.webp")));

        auto second = choose(1);
        picker->finish(QUrl());
        QTRY_VERIFY(results[1].has_value());
        QCOMPARE(*results[1], std::nullopt);

        auto third = choose(2);
        auto fourth = choose(3);
        QTRY_VERIFY(results[2].has_value());
        QCOMPARE(*results[2], std::nullopt);
        QVERIFY(!results[3].has_value());
        picker.reset();
        QTRY_VERIFY(results[3].has_value());
        QCOMPARE(*results[3], std::nullopt);
        QCOMPARE(
            DialogFilePicker::nameFilters(), QStringList { QStringLiteral("Pictures (*.jpg *.jpeg *.png *.webp)") });
    }
};

QUORVIK_TEST_MAIN(tst_AccountSettings)

} // namespace AccountSettingsTests

#include "tst_AccountSettings.moc"
