#include "Backend/BackendHTTP.h"
#include "Views/Components/ProfileAvatarDrawing.h"
#include "Views/Components/ProfileAvatarImage.h"
#include "Views/Components/ProfileAvatarModel.h"

#include "support/TestBackend.h"
#include "support/TestEntry.h"

#include <QBuffer>
#include <QPainter>
#include <QtTest>

namespace ProfileAvatarModelTests {

using namespace quorvik;

namespace {

const QColor uploaded(220, 30, 40);

QByteArray png(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(uploaded);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real PNG whose header claims `side` × `side` pixels (the CRC fixed up, so only the
// size is a lie): a small body that would decode into a huge image.
QByteArray claimingSide(quint32 side)
{
    QByteArray bytes = png(QSize(8, 8));
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char((side >> (24 - 8 * i)) & 0xff);
        bytes[20 + i] = char((side >> (24 - 8 * i)) & 0xff);
    }
    quint32 crc = 0xffffffff;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
    }
    crc ^= 0xffffffff;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    return bytes;
}

AuthUser user(std::optional<QString> url, std::optional<QString> preset = std::nullopt)
{
    AuthUser u;
    u.id = QStringLiteral("u1");
    u.email = QStringLiteral("ada.lovelace@example.com");
    u.firstName = QStringLiteral("Ada");
    u.lastName = QStringLiteral("Lovelace");
    u.avatarURL = std::move(url);
    u.avatarPreset = std::move(preset);
    return u;
}

bool near(QColor got, QColor wanted, int tolerance = 3)
{
    return std::abs(got.red() - wanted.red()) <= tolerance && std::abs(got.green() - wanted.green()) <= tolerance
        && std::abs(got.blue() - wanted.blue()) <= tolerance && std::abs(got.alpha() - wanted.alpha()) <= tolerance;
}

} // namespace

class tst_ProfileAvatarModel : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestBackend> m_backend;
    std::unique_ptr<BackendHTTP> m_http;

    QString address(QString pattern) const
    {
        return pattern.replace(QStringLiteral("{base}"), m_backend->baseURL().toString());
    }

private slots:
    void init()
    {
        ProfileAvatarImage::clearCache();
        m_backend = std::make_unique<test::TestBackend>();
        QVERIFY(m_backend->isListening());
        m_http = std::make_unique<BackendHTTP>();
    }
    void cleanup()
    {
        m_http.reset();
        m_backend.reset();
    }

    // Only a good image of an allowed address replaces the initials; everything else
    // leaves them, and a refused address is never asked for.
    void fetchOutcomes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<bool>("shown");
        const QByteArray good = png(QSize(40, 20));
        const QByteArray oversize = good + QByteArray(ProfileAvatarImage::maxBytes + 1 - good.size(), '\0');
        QTest::newRow("good png") << "{base}/a.png" << 200 << good << true << true;
        QTest::newRow("not found") << "{base}/a.png" << 404 << good << true << false;
        QTest::newRow("over 5 MB") << "{base}/a.png" << 200 << oversize << true << false;
        QTest::newRow("exactly 5 MB") << "{base}/a.png" << 200 << oversize.chopped(1) << true << true;
        QTest::newRow("claims 40000 x 40000 pixels") << "{base}/a.png" << 200 << claimingSide(40000) << true << false;
        QTest::newRow("not an image") << "{base}/a.png" << 200 << QByteArray("<html>hello</html>") << true << false;
        QTest::newRow("local file") << "file:///etc/hostname" << 200 << good << false << false;
        QTest::newRow("resource") << "qrc:/icons/quorvik-48.png" << 200 << good << false << false;
        QTest::newRow("plain http elsewhere") << "http://example.com/a.png" << 200 << good << false << false;
        QTest::newRow("relative") << "/a.png" << 200 << good << false << false;
    }
    void fetchOutcomes()
    {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, fetched);
        QFETCH(bool, shown);
        m_backend->route("GET", QStringLiteral("/a.png"), test::ScriptedReply::text(status, body, "image/png"));
        ProfileAvatarModel model(m_http.get());

        model.setUser(user(address(url)));
        // The initials stand in while the image loads.
        QVERIFY(model.showsInitials());
        QCOMPARE(model.initials(), QStringLiteral("AL"));
        QTRY_VERIFY(!model.isLoading());

        QCOMPARE(model.showsInitials(), !shown);
        QCOMPARE(!model.image().isNull(), shown);
        if (shown)
            QVERIFY(near(model.image().pixelColor(model.image().width() / 2, model.image().height() / 2), uploaded));
        QCOMPARE(m_backend->requests("GET", QStringLiteral("/a.png")).size(), fetched ? 1 : 0);
    }

    void presetWinsWithoutFetching()
    {
        m_backend->route("GET", QStringLiteral("/a.png"), test::ScriptedReply::text(200, png(QSize(8, 8))));
        ProfileAvatarModel model(m_http.get());
        model.setUser(user(address(QStringLiteral("{base}/a.png")), QStringLiteral("mint")));
        QCOMPARE(model.presetID(), QStringLiteral("mint"));
        QVERIFY(!model.showsInitials());
        QVERIFY(!model.isLoading());

        // Signing out returns to the "?" disc.
        model.setUser(std::nullopt);
        QVERIFY(model.showsInitials());
        QCOMPARE(model.initials(), QStringLiteral("?"));
    }

    // A second view of the same address draws from memory; an image that arrives after
    // the user changed is dropped.
    void cachedAndSuperseded()
    {
        m_backend->route("GET", QStringLiteral("/a.png"), test::ScriptedReply::text(200, png(QSize(8, 8))));
        m_backend->route("GET", QStringLiteral("/slow.png"),
            test::ScriptedReply::text(200, png(QSize(8, 8))).after(std::chrono::milliseconds(300)));
        ProfileAvatarModel first(m_http.get());
        first.setUser(user(address(QStringLiteral("{base}/a.png"))));
        QTRY_VERIFY(!first.showsInitials());
        ProfileAvatarModel second(m_http.get());
        second.setUser(user(address(QStringLiteral("{base}/a.png"))));
        QTRY_VERIFY(!second.showsInitials());
        QCOMPARE(m_backend->requests("GET", QStringLiteral("/a.png")).size(), 1);

        ProfileAvatarModel model(m_http.get());
        model.setUser(user(address(QStringLiteral("{base}/slow.png"))));
        QVERIFY(model.isLoading());
        model.setUser(user(std::nullopt));
        QVERIFY(!model.isLoading());
        // A later request of the same address is answered after the first one.
        ProfileAvatarModel later(m_http.get());
        later.setUser(user(address(QStringLiteral("{base}/slow.png"))));
        QTRY_VERIFY(!later.showsInitials());
        QCOMPARE(m_backend->requests("GET", QStringLiteral("/slow.png")).size(), 2);
        QVERIFY(model.showsInitials());
        QVERIFY(model.image().isNull());
    }

    // Each preset at 80 px: its background, skin and shirt where only they can show,
    // nothing outside the circle.
    void presetDrawing_data()
    {
        QTest::addColumn<QString>("id");
        for (const ProfileAvatarPreset& preset : ProfileAvatarPreset::all())
            QTest::newRow(qPrintable(preset.id)) << preset.id;
    }
    void presetDrawing()
    {
        QFETCH(QString, id);
        const auto preset = ProfileAvatarPreset::matching(id);
        QVERIFY(preset);
        QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            ProfileAvatarDrawing::paintPreset(painter, *preset, 80);
        }
        const auto at = [&](qreal x, qreal y) { return image.pixelColor(int(x * 80), int(y * 80)); };
        QVERIFY(near(at(0.12, 0.4), preset->background));
        QVERIFY(near(at(0.5, 0.5), preset->skin));
        QVERIFY(near(at(0.5, 0.93), preset->shirt));
        QCOMPARE(at(0.02, 0.02).alpha(), 0);
        QCOMPARE(at(0.97, 0.97).alpha(), 0);
    }
};

QUORVIK_TEST_MAIN(tst_ProfileAvatarModel)

} // namespace ProfileAvatarModelTests

#include "tst_ProfileAvatarModel.moc"
