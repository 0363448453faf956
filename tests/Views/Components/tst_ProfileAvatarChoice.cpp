#include "Views/Components/ProfileAvatarChoice.h"

#include "support/TestEntry.h"

#include <QtTest>

namespace ProfileAvatarChoiceTests {

using namespace quorvik;

namespace {
using Kind = ProfileAvatarChoice::Kind;

AuthUser user(std::optional<QString> preset, std::optional<QString> url)
{
    AuthUser u;
    u.id = QStringLiteral("u1");
    u.email = QStringLiteral("ada.lovelace@example.com");
    u.firstName = QStringLiteral("Ada");
    u.lastName = QStringLiteral("Lovelace");
    u.avatarPreset = std::move(preset);
    u.avatarURL = std::move(url);
    return u;
}
} // namespace

class tst_ProfileAvatarChoice : public QObject {
    Q_OBJECT
private slots:
    void precedence_data()
    {
        QTest::addColumn<std::optional<QString>>("preset");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("detail");
        const std::optional<QString> none;
        const std::optional<QString> image = QStringLiteral("https://cdn.example.com/a/avatar.jpg");
        QTest::newRow("preset wins over an image") << std::optional<QString>("mint") << image << Kind::preset << "mint";
        QTest::newRow("preset alone") << std::optional<QString>("lilac") << none << Kind::preset << "lilac";
        QTest::newRow("case differs: image")
            << std::optional<QString>("Mint") << image << Kind::image << "https://cdn.example.com/a/avatar.jpg";
        QTest::newRow("blank around: initials") << std::optional<QString>(" mint ") << none << Kind::initials << "AL";
        QTest::newRow("unknown preset, no image") << std::optional<QString>("dragon") << none << Kind::initials << "AL";
        QTest::newRow("image") << none << image << Kind::image << "https://cdn.example.com/a/avatar.jpg";
        QTest::newRow("empty address") << none << std::optional<QString>("") << Kind::initials << "AL";
        QTest::newRow("malformed address")
            << none << std::optional<QString>("https://exa mple.com/%zz") << Kind::initials << "AL";
        QTest::newRow("local file") << none << std::optional<QString>("file:///etc/passwd") << Kind::initials << "AL";
        QTest::newRow("plain http") << none << std::optional<QString>("http://example.com/a.png") << Kind::initials
                                    << "AL";
        QTest::newRow("plain http to loopback") << none << std::optional<QString>("http://127.0.0.1:8080/a.png")
                                                << Kind::image << "http://127.0.0.1:8080/a.png";
        QTest::newRow("resource") << none << std::optional<QString>("qrc:/fonts/x.png") << Kind::initials << "AL";
        QTest::newRow("relative") << none << std::optional<QString>("avatar.png") << Kind::initials << "AL";
        QTest::newRow("credentials in the address")
            << none << std::optional<QString>("https://me:secret@example.com/a.png") << Kind::initials << "AL";
        QTest::newRow("nothing") << none << none << Kind::initials << "AL";
    }
    void precedence()
    {
        QFETCH(std::optional<QString>, preset);
        QFETCH(std::optional<QString>, url);
        QFETCH(Kind, kind);
        QFETCH(QString, detail);
        const ProfileAvatarChoice choice = ProfileAvatarChoice::choose(user(preset, url));
        QCOMPARE(choice.kind, kind);
        // The initials are always there to stand in.
        QCOMPARE(choice.initials, QStringLiteral("AL"));
        switch (kind) {
        case Kind::preset:
            QCOMPARE(choice.preset->id, detail);
            break;
        case Kind::image:
            QCOMPARE(choice.imageURL.toString(), detail);
            break;
        case Kind::initials:
            QVERIFY(choice.imageURL.isEmpty());
            break;
        }
    }

    void presets()
    {
        QStringList ids;
        for (const ProfileAvatarPreset& preset : ProfileAvatarPreset::all())
            ids << preset.id;
        QCOMPARE(ids, (QStringList { "sunny", "rose", "mint", "sky", "lilac", "peach" }));
        const auto mint = ProfileAvatarPreset::matching(QStringLiteral("mint"));
        QVERIFY(mint);
        QCOMPARE(mint->hairStyle, ProfileAvatarPreset::HairStyle::bob);
        QCOMPARE(mint->background, QColor::fromRgbF(0.75f, 0.91f, 0.8f));
        QVERIFY(!ProfileAvatarPreset::matching(std::nullopt));
        QCOMPARE(ProfileAvatarPreset::mouthLineWidth(28), 1.0);
        QCOMPARE(ProfileAvatarPreset::mouthLineWidth(80), 2.0);
    }
};

QUORVIK_TEST_APPLESS_MAIN(tst_ProfileAvatarChoice)

} // namespace ProfileAvatarChoiceTests

#include "tst_ProfileAvatarChoice.moc"
