/*
 * Checks what surrounds the live transcription connection without opening one: the URL, the frames
 * the client sends, the server frames it decodes and the choice of an error kind. Frames to the
 * server are mostly compared as parsed objects, so the order of members does not count there; the
 * finalize frame and the fixed texts are compared character by character. For frames from the
 * server, fullFinal gives a complete object, which tests change in one place, turn into text and
 * decode. Decoding is strict for most members and lenient for the three about keeping the
 * recording, and the tests pin down both.
 */
#include "Live/LiveFinalEnvelope.h"
#include "Live/LiveFinalizeMessage.h"
#include "Live/LivePrepareMessage.h"
#include "Live/LiveTranscriptionClient.h"

#include "support/TestEntry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>
#include <QUrlQuery>

namespace LiveTranscriptionClientTests {

using namespace quorvik;

namespace {

// Stops the test program on anything but an object, so that two failed parses cannot compare as
// equal empty objects.
QJsonObject parsed(const QString& text)
{
    QJsonParseError error {};
    const auto document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // The second condition is needed because an array is valid JSON and gives no parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("not a JSON object: %s", qPrintable(text));
    return document.object();
}

// Half of a surrogate pair: a QString can hold it, but it has no UTF-8 form, so no valid frame can
// carry it.
const QString loneSurrogate = QString(QChar(0xD800));

// A final with every member, each of the right type.
QJsonObject fullFinal()
{
    // "unlisted" and debug's "other" are members the decoder does not know and must pass over. The
    // numbers in debug are all different, so two swapped members would be noticed, and the URL has
    // spaces around it to show the trimming.
    return parsed(QStringLiteral(R"({"type":"final","text":"Hello.","raw":"hello","message":"m","code":"c",)"
                                 R"("complete":true,"ai_succeeded":true,"safe_raw_fallback":false,"audio_bytes":32000,)"
                                 R"("transcript_revision":2,"finish_reason":"stop","integrity_verified":true,)"
                                 R"("integrity_failure":"f","fallback_reason":"r","truncated":false,"no_speech":false,)"
                                 R"("no_content":false,"retainRecording":true,"recordingUploadUrl":" https://u/p ",)"
                                 R"("recordingObjectKey":"k","unlisted":[1,2],)"
                                 R"("debug":{"speculative":"s","dg_final_ms":1,"provider_completion":"p",)"
                                 R"("provider_final_ms":2,"cleanup_ms":3,"finals":4,"recovered_finals":5,)"
                                 R"("cleanup_cache_hit":true,"cleanup_requests":6,"model_truncated":false,)"
                                 R"("reconciled_provisional_segments":7,"other":"x"}})"));
}

QString text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class tst_LiveTranscriptionClient : public QObject {
    Q_OBJECT
private slots:
    void connectionURL_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QStringList>("vocabulary");
        QTest::addColumn<QString>("query"); // fully encoded
        QTest::addColumn<QStringList>("vocabAsRead"); // what the server decodes
        const QString wss = QStringLiteral("wss://functions.example.test/transcribe-stream");
        // long_window is sent even when there are no terms.
        QTest::newRow("empty vocabulary") << wss << QStringList {} << "long_window=1" << QStringList {};
        QTest::newRow("two terms") << wss << QStringList { "gene therapy", "zettelkasten" }
                                   << "long_window=1&vocab=gene%20therapy&vocab=zettelkasten"
                                   << QStringList { "gene therapy", "zettelkasten" };
        // The list goes out as given, with no merging of equal terms; "vocab=" is read back as an
        // empty term.
        QTest::newRow("equal and empty terms kept")
            << wss << QStringList { "a", "a", "" }
            << "long_window=1&vocab=a&vocab=a&vocab=" << QStringList { "a", "a", "" };
        // A server that decodes a query as form data reads a bare plus as a space, so it has to go
        // out as %2B.
        QTest::newRow("plus is not a space")
            << wss << QStringList { "C++" } << "long_window=1&vocab=C%2B%2B" << QStringList { "C++" };
        // These characters have a meaning in a URL: unescaped, & would start a new item and #
        // would end the query.
        QTest::newRow("ampersand, equals and hash stay inside the item")
            << wss << QStringList { "R&D", "a=b", "C#", "x -> y" }
            << "long_window=1&vocab=R%26D&vocab=a%3Db&vocab=C%23&vocab=x%20-%3E%20y"
            << QStringList { "R&D", "a=b", "C#", "x -> y" };
        // Each character is escaped as its UTF-8 bytes: ë is C3 AB, and the two others take three
        // bytes each.
        QTest::newRow("non-ASCII") << wss << QStringList { "Zo\u00eb", "\u65e5\u672c" }
                                   << "long_window=1&vocab=Zo%C3%AB&vocab=%E6%97%A5%E6%9C%AC"
                                   << QStringList { "Zo\u00eb", "\u65e5\u672c" };
        // a%2Bb must be neither decoded to a+b nor escaped again to a%252Bb.
        QTest::newRow("endpoint query first, untouched")
            << wss + "?region=eu&x=a%2Bb" << QStringList { "t" } << "region=eu&x=a%2Bb&long_window=1&vocab=t"
            << QStringList { "t" };
    }
    void connectionURL()
    {
        QFETCH(QString, endpoint);
        QFETCH(QStringList, vocabulary);
        QFETCH(QString, query);
        QFETCH(QStringList, vocabAsRead);
        const QUrl url = LiveTranscriptionClient::connectionURL(QUrl(endpoint), vocabulary);
        QCOMPARE(url.scheme(), QStringLiteral("wss"));
        QCOMPARE(url.host(), QStringLiteral("functions.example.test"));
        QCOMPARE(url.path(), QStringLiteral("/transcribe-stream"));
        QCOMPARE(url.query(QUrl::FullyEncoded), query);
        // As the request line carries it.
        QVERIFY(url.toEncoded().endsWith("?" + query.toLatin1()));
        // As a server splits and decodes it.
        QStringList vocab;
        // Split before decoding, as otherwise the & inside a term would cut it: vocab=R%26D stays
        // one item and then becomes R&D.
        for (const QByteArray& item : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
            // The first = ends the name. One inside a term arrives as %3D, so a%3Db is read as
            // a=b.
            const int eq = item.indexOf('=');
            if (QByteArray::fromPercentEncoding(item.left(eq)) == "vocab")
                vocab.append(QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(eq + 1))));
        }
        QCOMPARE(vocab, vocabAsRead);
    }

    void connectionURLOfAnInvalidEndpoint()
    {
        const QUrl bad(QStringLiteral("wss://exa mple.test/x"));
        QVERIFY(!bad.isValid());
        // The space in the host makes the URL invalid; it comes back as it was, with no query
        // added.
        QCOMPARE(LiveTranscriptionClient::connectionURL(bad, { "a" }), bad);
    }

    void prepareFrame()
    {
        // encoded gives an optional, which is empty when a string cannot be written as JSON text.
        const auto encoded = LivePrepareMessage { .vocabulary = { "gene therapy", "a" } }.encoded();
        QVERIFY(encoded);
        QCOMPARE(parsed(*encoded),
            parsed(QStringLiteral(R"({"type":"prepare","prewarm_provider":true,"encoding":"linear16",)"
                                  R"("sample_rate":16000,"channels":1,"vocabulary":["gene therapy","a"]})")));
        // With no terms the member is still sent, as an empty array.
        QCOMPARE(parsed(*LivePrepareMessage {}.encoded()).value("vocabulary"), QJsonValue(QJsonArray {}));
        QVERIFY(!LivePrepareMessage {}.encoded()->contains(u' ')); // compact
        // One bad term fails the whole frame; it is not left out in favour of the good one.
        const LivePrepareMessage bad { .vocabulary = { "ok", "bad" + loneSurrogate } };
        QVERIFY(!bad.encoded());
    }

    void startFrame_data()
    {
        QTest::addColumn<LiveStartMessage>("message");
        QTest::addColumn<QString>("expected");
        // The id is given in lower case with braces and must be written in upper case without
        // them.
        QTest::newRow("everything")
            << LiveStartMessage { .cleanup = true,
                   .fillerWords = { "um" },
                   .vocabulary = { "C++" },
                   .app_bundle_id = QStringLiteral("org.kde.kate"),
                   .clientRecordingId = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")) }
            << QStringLiteral(
                   R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1,)"
                   R"("cleanup":true,"fillerWords":["um"],"vocabulary":["C++"],)"
                   R"("app_bundle_id":"org.kde.kate","clientRecordingId":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
        // cleanup and both lists are written with their defaults; only the bundle and the
        // recording id disappear when unset.
        QTest::newRow("no bundle, no id: members left out")
            << LiveStartMessage {}
            << QStringLiteral(R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1,)"
                              R"("cleanup":false,"fillerWords":[],"vocabulary":[]})");
    }
    void startFrame()
    {
        QFETCH(LiveStartMessage, message);
        QFETCH(QString, expected);
        const auto encoded = message.encoded();
        QVERIFY(encoded);
        // Looks at the raw text: an unset member must be missing, not written as null. Neither row
        // has that word in a value.
        QVERIFY(!encoded->contains(QStringLiteral("null")));
        QCOMPARE(parsed(*encoded), parsed(expected));
    }

    // One row for each member that carries free text. The recording id is a QUuid and cannot hold
    // a bad character.
    void startFrameNotEncodable_data()
    {
        QTest::addColumn<LiveStartMessage>("message");
        QTest::newRow("filler word") << LiveStartMessage { .fillerWords = { loneSurrogate } };
        QTest::newRow("vocabulary") << LiveStartMessage { .vocabulary = { "x" + loneSurrogate } };
        QTest::newRow("bundle") << LiveStartMessage { .app_bundle_id = loneSurrogate };
    }
    void startFrameNotEncodable()
    {
        QFETCH(LiveStartMessage, message);
        QVERIFY(!message.encoded());
    }

    void fixedTexts()
    {
        // Wrapped in QByteArray so that the contents are compared and not the addresses.
        QCOMPARE(QByteArray(LiveTranscriptionClient::pingFrame), QByteArray(R"({"type":"ping"})"));
        QCOMPARE(qstrlen(LiveTranscriptionClient::pingFrame), 15u);
        // Unlike an encoded LiveStartMessage, this one has no cleanup, fillerWords or vocabulary
        // member.
        QCOMPARE(QByteArray(LiveTranscriptionClient::fallbackStartFrame),
            QByteArray(R"({"type":"start","encoding":"linear16","sample_rate":16000,"channels":1})"));
        QCOMPARE(qstrlen(LiveTranscriptionClient::fallbackStartFrame), 71u);
    }

    void finalizeFrame()
    {
        // Compared as text, so the order counts here: expected_audio_bytes comes before type.
        QCOMPARE(LiveFinalizeMessage { .expected_audio_bytes = 179200 }.encoded(),
            QStringLiteral(R"({"expected_audio_bytes":179200,"type":"finalize"})"));
        // Large counts stay exact integers.
        QCOMPARE(parsed(LiveFinalizeMessage { .expected_audio_bytes = 9007199254740993 }.encoded())
                     .value("expected_audio_bytes")
                     .toInteger(),
            9007199254740993);
    }

    void decodeFullFinal()
    {
        const auto message = LiveServerMessage::decodeFrame(text(fullFinal()));
        QVERIFY(message);
        QCOMPARE(message->type, QStringLiteral("final"));
        QCOMPARE(message->text, QStringLiteral("Hello."));
        QCOMPARE(message->raw, QStringLiteral("hello"));
        QCOMPARE(message->message, QStringLiteral("m"));
        QCOMPARE(message->code, QStringLiteral("c"));
        QCOMPARE(message->complete, true);
        QCOMPARE(message->ai_succeeded, true);
        QCOMPARE(message->safe_raw_fallback, false);
        QCOMPARE(message->audio_bytes, 32000);
        QCOMPARE(message->transcript_revision, 2);
        QCOMPARE(message->finish_reason, QStringLiteral("stop"));
        QCOMPARE(message->integrity_verified, true);
        QCOMPARE(message->integrity_failure, QStringLiteral("f"));
        QCOMPARE(message->fallback_reason, QStringLiteral("r"));
        QCOMPARE(message->truncated, false);
        QCOMPARE(message->no_speech, false);
        QCOMPARE(message->no_content, false);
        QVERIFY(message->retainRecording);
        // The frame has a space on either side of the address; both are trimmed.
        QCOMPARE(message->recordingUploadUrl, QStringLiteral("https://u/p"));
        QCOMPARE(message->recordingObjectKey, QStringLiteral("k"));
        // Filled by position, so the values follow the order in which LiveServerDebug declares its
        // members. Changing that order means changing this line.
        const LiveServerDebug expectedDebug { "s", 1, "p", 2, 3, 4, 5, true, 6, false, 7 };
        QCOMPARE(message->debug, expectedDebug);

        // The envelope copies the sixteen members, and decodes alike straight from the frame.
        const auto envelope = LiveFinalEnvelope::from(*message);
        // Three members are looked at singly; the comparison with the directly decoded envelope
        // below covers the whole value.
        QCOMPARE(envelope.text, message->text);
        QCOMPARE(envelope.debug, message->debug);
        QCOMPARE(envelope.no_content, message->no_content);
        const auto direct = LiveFinalEnvelope::decode(fullFinal());
        QVERIFY(direct);
        QCOMPARE(*direct, envelope);
    }

    void decodeMinimal()
    {
        const auto message = LiveServerMessage::decodeFrame(QStringLiteral(R"({"type":"ready"})"));
        QVERIFY(message);
        // Compares the whole message, so every member the frame lacks must be at its default.
        QCOMPARE(*message, LiveServerMessage { .type = QStringLiteral("ready") });
        // Null is absent, not a type error.
        const auto nulls = LiveServerMessage::decodeFrame(
            QStringLiteral(R"({"type":"final","message":null,"text":null,"audio_bytes":null,"debug":null,)"
                           R"("complete":null})"));
        QVERIFY(nulls);
        // The five nulls leave the same message as a frame with the type alone.
        QCOMPARE(*nulls, LiveServerMessage { .type = QStringLiteral("final") });
        // "Final" decodes; it is simply no kind the client knows.
        QCOMPARE(LiveServerMessage::decodeFrame(QStringLiteral(R"({"type":"Final"})"))->type, QStringLiteral("Final"));
        // A final without "message" and "code".
        QJsonObject final = fullFinal();
        final.remove("message");
        final.remove("code");
        QVERIFY(LiveServerMessage::decodeFrame(text(final)));
    }

    // Each strictly read member given a value of the wrong type makes the frame undecodable.
    void decodeWrongType_data()
    {
        QTest::addColumn<QString>("path"); // "debug.x" for a member of the block
        QTest::addColumn<QJsonValue>("value");
        // Each wrong value is one that a loose reader would convert: "1" to a number, 1 to true,
        // true to 1. None of that may happen.
        const QJsonValue aString(QStringLiteral("1"));
        const QJsonValue aNumber(1);
        const QJsonValue aBool(true);
        for (const char* key : { "type", "text", "raw", "message", "code", "finish_reason", "integrity_failure",
                 "fallback_reason", "debug.speculative", "debug.provider_completion" }) {
            QTest::addRow("%s as a number", key) << QString::fromLatin1(key) << aNumber;
            QTest::addRow("%s as a bool", key) << QString::fromLatin1(key) << aBool;
        }
        for (const char* key : { "complete", "ai_succeeded", "safe_raw_fallback", "integrity_verified", "truncated",
                 "no_speech", "no_content", "debug.cleanup_cache_hit", "debug.model_truncated" }) {
            QTest::addRow("%s as a string", key) << QString::fromLatin1(key) << aString;
            QTest::addRow("%s as a number", key) << QString::fromLatin1(key) << aNumber;
        }
        for (const char* key : { "audio_bytes", "transcript_revision", "debug.dg_final_ms", "debug.provider_final_ms",
                 "debug.cleanup_ms", "debug.finals", "debug.recovered_finals", "debug.cleanup_requests",
                 "debug.reconciled_provisional_segments" }) {
            QTest::addRow("%s as a string", key) << QString::fromLatin1(key) << aString;
            // The JSON type is right here, but 1.5 must not be cut to 1.
            QTest::addRow("%s with a fraction", key) << QString::fromLatin1(key) << QJsonValue(1.5);
            QTest::addRow("%s as a bool", key) << QString::fromLatin1(key) << aBool;
        }
        // 1e19 is a whole number, but larger than 9223372036854775807, so it must be refused and
        // not clamped or wrapped.
        QTest::newRow("audio_bytes beyond 64 bits") << "audio_bytes" << QJsonValue(1.0e19);
        // The string holds the text of an object, yet it is still a string and is not parsed a
        // second time.
        QTest::newRow("debug as a string") << "debug" << QJsonValue(QStringLiteral("{}"));
        QTest::newRow("debug as an array") << "debug" << QJsonValue(QJsonArray {});
    }
    void decodeWrongType()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QJsonObject frame = fullFinal();
        if (path.startsWith("debug.")) {
            // toObject gives a copy, so the changed block has to be inserted into the frame again;
            // without that the frame would stay valid.
            QJsonObject debug = frame.value("debug").toObject();
            // Skips the six characters of "debug.", so that "debug.finals" sets "finals" in the
            // block.
            debug.insert(path.mid(6), value);
            frame.insert("debug", debug);
        } else {
            frame.insert(path, value);
        }
        // One wrong member costs the whole frame; it is not treated as absent.
        QVERIFY(!LiveServerMessage::decodeFrame(text(frame)));
        // Both members are excluded here, so nothing is said about how the envelope takes a wrong
        // type in them.
        if (path != "message" && path != "code")
            QVERIFY(!LiveFinalEnvelope::decode(frame));
    }

    // The frames are given as text, so the decoder sees the digits as a server would write them
    // and not a number already rounded.
    void decodeNumbersAsWritten_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("audioBytes");
        QTest::newRow("whole") << R"({"type":"final","audio_bytes":179200})" << true << qint64(179200);
        // The value decides, not the spelling: 2.0 is the integer 2.
        QTest::newRow("whole written with a point") << R"({"type":"final","audio_bytes":2.0})" << true << qint64(2);
        QTest::newRow("1.5") << R"({"type":"final","audio_bytes":1.5})" << false << qint64(0);
        QTest::newRow("\"1\"") << R"({"type":"final","audio_bytes":"1"})" << false << qint64(0);
        QTest::newRow("negative") << R"({"type":"final","audio_bytes":-1})" << true << qint64(-1);
        // Must come out exact. As a double it would round up to 2^63, which no longer fits.
        QTest::newRow("INT64_MAX") << R"({"type":"final","audio_bytes":9223372036854775807})" << true
                                   << std::numeric_limits<qint64>::max();
        // This is 2^63, the first value out of range; it may not wrap to a negative number.
        QTest::newRow("one past INT64_MAX")
            << R"({"type":"final","audio_bytes":9223372036854775808})" << false << qint64(0);
        // The range reaches one further below zero, so the same digits with a minus sign are
        // accepted.
        QTest::newRow("INT64_MIN") << R"({"type":"final","audio_bytes":-9223372036854775808})" << true
                                   << std::numeric_limits<qint64>::min();
    }
    void decodeNumbersAsWritten()
    {
        QFETCH(QString, frame);
        QFETCH(bool, decodes);
        QFETCH(qint64, audioBytes);
        const auto message = LiveServerMessage::decodeFrame(frame);
        QCOMPARE(bool(message), decodes);
        // The 0 in the refused rows is a filler and is never compared.
        if (message)
            QCOMPARE(message->audio_bytes, audioBytes);
    }

    // These three members never make a frame undecodable: a value of the wrong type counts as
    // absent, and for retainRecording that means false.
    void decodeLenientRetention_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<bool>("retain");
        QTest::addColumn<std::optional<QString>>("url");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::newRow("absent") << "" << false << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("retain as a string")
            << R"(,"retainRecording":"true")" << false << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("retain as 1") << R"(,"retainRecording":1)" << false << std::optional<QString>()
                                     << std::optional<QString>();
        // The spaces trim to nothing, which counts as no URL, and the number is no key. The flag
        // stays true, so each member is judged by itself.
        QTest::newRow("url only spaces, key a number")
            << R"(,"retainRecording":true,"recordingUploadUrl":"   ","recordingObjectKey":5)" << true
            << std::optional<QString>() << std::optional<QString>();
        // The \n and \t are JSON escapes, so they become whitespace only after decoding and are
        // trimmed then.
        QTest::newRow("trimmed") << ",\"recordingUploadUrl\":\"\\n https://u/x \\t\",\"recordingObjectKey\":\" k \""
                                 << false << std::optional<QString>("https://u/x") << std::optional<QString>("k");
        QTest::newRow("objects and nulls")
            << R"(,"retainRecording":null,"recordingUploadUrl":{},"recordingObjectKey":null)" << false
            << std::optional<QString>() << std::optional<QString>();
    }
    void decodeLenientRetention()
    {
        QFETCH(QString, members);
        QFETCH(bool, retain);
        QFETCH(std::optional<QString>, url);
        QFETCH(std::optional<QString>, key);
        // Each row's text starts with its own comma, so an empty one still leaves a valid object.
        const auto message
            = LiveServerMessage::decodeFrame(R"({"type":"final","text":"t")" + members + QStringLiteral("}"));
        QVERIFY(message);
        QCOMPARE(message->text, QStringLiteral("t")); // the rest of the frame is used
        QCOMPARE(message->retainRecording, retain);
        QCOMPARE(message->recordingUploadUrl, url);
        QCOMPARE(message->recordingObjectKey, key);
    }

    void decodeNotAFrame_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("invalid JSON") << R"({"type":"final",)";
        QTest::newRow("empty") << "";
        // The object inside would decode by itself, but it is not taken out of the array.
        QTest::newRow("an array") << R"([{"type":"final"}])";
        QTest::newRow("a string") << R"("final")";
        // The type is required, while a frame with nothing else decodes. Null counts as absent, so
        // the next row fails for the same reason.
        QTest::newRow("no type") << R"({"text":"x"})";
        QTest::newRow("null type") << R"({"type":null})";
        // A plain conversion to UTF-8 would put a replacement character here and let the frame
        // through with altered text.
        QTest::newRow("not Unicode") << QStringLiteral(R"({"type":"partial","text":")") + loneSurrogate + "\"}";
    }
    void decodeNotAFrame()
    {
        QFETCH(QString, frame);
        QVERIFY(!LiveServerMessage::decodeFrame(frame));
    }

    // Only the encoding is judged, not whether the text is JSON.
    void binaryFrameText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isText");
        QTest::newRow("ASCII") << QByteArray(R"({"type":"pong"})") << true;
        QTest::newRow("UTF-8") << QByteArray("{\"text\":\"Zo\xc3\xab\"}") << true;
        // The mark has to survive, since the text is compared with all the bytes; Qt's usual
        // conversion from UTF-8 drops it.
        QTest::newRow("a byte order mark first") << QByteArray("\xef\xbb\xbf{\"type\":\"pong\"}") << true;
        QTest::newRow("bad byte") << QByteArray("{\"text\":\"\xff\"}") << false;
        // C3 opens a two-byte character and the second byte is missing.
        QTest::newRow("cut short") << QByteArray("{\"text\":\"\xc3") << false;
        // C0 AF spells a slash in two bytes where one is enough, which UTF-8 does not allow.
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        // ED A0 80 would be U+D800, half of a surrogate pair.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false;
    }
    void binaryFrameText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isText);
        const auto decoded = LiveServerMessage::frameText(bytes);
        QCOMPARE(bool(decoded), isText);
        // Getting the same bytes back shows that nothing was replaced or dropped on the way.
        if (decoded)
            QCOMPARE(decoded->toUtf8(), bytes);
    }

    // Any one of three signs is enough for the usage limit: status 402, the code
    // usage_limit_reached or close code 4402. The rows without one give connectFailed.
    void prepareFailure_data()
    {
        QTest::addColumn<std::optional<int>>("status");
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<std::optional<int>>("closeCode");
        QTest::addColumn<LiveTranscriptionError::Kind>("kind");
        using K = LiveTranscriptionError::Kind;
        // The status decides even when the code names something else; in the next row the code
        // decides against a status of 500.
        QTest::newRow("402 with another code")
            << std::optional(402) << std::optional<QString>("other") << std::optional(0) << K::usageLimitReached;
        QTest::newRow("500 with usage_limit_reached")
            << std::optional(500) << std::optional<QString>("usage_limit_reached") << std::optional(0)
            << K::usageLimitReached;
        QTest::newRow("close 4402 alone")
            << std::optional<int>() << std::optional<QString>() << std::optional(4402) << K::usageLimitReached;
        QTest::newRow("close 4401") << std::optional<int>() << std::optional<QString>() << std::optional(4401)
                                    << K::connectFailed;
        // The code is compared with its case, so capitals do not match.
        QTest::newRow("code in capitals") << std::optional<int>() << std::optional<QString>("USAGE_LIMIT_REACHED")
                                          << std::optional(0) << K::connectFailed;
        QTest::newRow("nothing, close 0")
            << std::optional<int>() << std::optional<QString>() << std::optional(0) << K::connectFailed;
    }
    void prepareFailure()
    {
        QFETCH(std::optional<int>, status);
        QFETCH(std::optional<QString>, code);
        QFETCH(std::optional<int>, closeCode);
        QFETCH(LiveTranscriptionError::Kind, kind);
        QCOMPARE(LiveTranscriptionClient::prepareFailure(status, code, closeCode).kind, kind);
    }

    void errorTexts()
    {
        using K = LiveTranscriptionError::Kind;
        // A set keeps equal codes once, so a size of 7 for the seven kinds proves that no two
        // share a log code. A kind added later has to be put into the list and the count by hand.
        QSet<QString> codes;
        for (K kind : { K::notAuthenticated, K::connectFailed, K::startFailed, K::providerHandshakeTimedOut,
                 K::notReady, K::sendFailed, K::usageLimitReached }) {
            const LiveTranscriptionError error { kind };
            QVERIFY(!error.description().isEmpty());
            codes.insert(error.logCode());
        }
        QCOMPARE(codes.size(), 7);
        QCOMPARE(LiveTranscriptionError::notAuthenticated().description(), QStringLiteral("Not signed in"));
    }
};

QUORVIK_TEST_GUILESS_MAIN(tst_LiveTranscriptionClient)

} // namespace LiveTranscriptionClientTests

#include "tst_LiveTranscriptionClient.moc"
