// The live server's frames: a binary frame's bytes, the same bytes as the text of a
// text frame, and as UTF-16 code units (lone surrogates included), the three ways a
// frame's text reaches the decoder. A partial the quick reader takes must be one the full
// decoding reads the same: a partial with that text and nothing else.
#include "FuzzSupport.h"
#include "Live/LivePartialFrame.h"
#include "Live/LiveServerMessage.h"

using namespace quorvik;

namespace {

void checkPartial(const QString& text)
{
    const std::optional<QString> partial = LivePartialFrame::text(text);
    if (!partial)
        return;
    const auto message = LiveServerMessage::decodeFrame(text);
    FUZZ_CHECK(message);
    LiveServerMessage expected;
    expected.type = QStringLiteral("partial");
    expected.text = *partial;
    FUZZ_CHECK(*message == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    if (const auto text = LiveServerMessage::frameText(bytes)) {
        checkPartial(*text);
        FUZZ_CHECK(text->toUtf8() == bytes);
        if (const auto message = LiveServerMessage::decodeFrame(*text))
            FUZZ_CHECK(*message == *LiveServerMessage::decodeFrame(*text));
    }
    (void)LiveServerMessage::decodeFrame(QString::fromUtf8(bytes));
    const QString units(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    checkPartial(units);
    if (const auto message = LiveServerMessage::decodeFrame(units))
        FUZZ_CHECK(units.isValidUtf16());
    return 0;
}
