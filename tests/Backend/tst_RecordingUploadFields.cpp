/*
 * Checks how the optional upload fields of a JSON object are read into a RecordingUploadFields
 * value. Types are strict: retainRecording is true just for the JSON boolean, and the two strings
 * are trimmed and then dropped when nothing is left. A missing or wrongly typed field is no error.
 */
#include "Backend/RecordingUploadFields.h"

#include "support/TestEntry.h"

#include <QJsonDocument>
#include <QTest>

namespace RecordingUploadFieldsTests {

using namespace quorvik;

class tst_RecordingUploadFields : public QObject {
    Q_OBJECT
private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("retain");
        QTest::addColumn<QString>("url"); // empty: absent
        QTest::addColumn<QString>("key");
        QTest::newRow("nothing") << QByteArray("{}") << false << QString() << QString();
        // The doubled backslashes leave JSON escapes in the text, so the parser yields a real line
        // break and a real tab for the trimming to remove.
        QTest::newRow("all three, trimmed") << QByteArray("{\"retainRecording\":true,\"recordingUploadUrl\":\" "
                                                          "https://u/x?sig=1\\n\",\"recordingObjectKey\":\"\\tk/1 \"}")
                                            << true << "https://u/x?sig=1"
                                            << "k/1";
        QTest::newRow("retain as a string is false")
            << QByteArray(R"({"retainRecording":"true"})") << false << QString() << QString();
        QTest::newRow("retain as a number is false")
            << QByteArray(R"({"retainRecording":1})") << false << QString() << QString();
        // The URL is blank once trimmed and the key is a number; both end as nullopt.
        QTest::newRow("blank and wrongly typed are absent")
            << QByteArray("{\"retainRecording\":false,\"recordingUploadUrl\":\"  \\n\",\"recordingObjectKey\":42}")
            << false << QString() << QString();
        QTest::newRow("null is absent") << QByteArray(R"({"recordingUploadUrl":null,"recordingObjectKey":null})")
                                        << false << QString() << QString();
    }
    void decode()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, retain);
        QFETCH(QString, url);
        QFETCH(QString, key);
        const auto fields = RecordingUploadFields::decode(QJsonDocument::fromJson(json).object());
        QCOMPARE(fields.retainRecording, retain);
        // An empty column stands for nullopt, so a decoder that returned a present but empty
        // string would fail here.
        QCOMPARE(fields.recordingUploadUrl, url.isEmpty() ? std::nullopt : std::optional<QString>(url));
        QCOMPARE(fields.recordingObjectKey, key.isEmpty() ? std::nullopt : std::optional<QString>(key));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_RecordingUploadFields)

} // namespace RecordingUploadFieldsTests

#include "tst_RecordingUploadFields.moc"
