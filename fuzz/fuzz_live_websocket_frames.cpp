// The frames a WebSocket peer sends the live socket, as LiveFrameReader reads them. The
// input is a split prefix, then the stream: its first byte's low three bits say how many
// chunk sizes follow (each 1 to 256 bytes, used in turn), its top bit that data stops
// being handed out after the first event, as once this side has sent its close. The
// stream read in those chunks must give the same events as read whole, and every event
// must be one the reader may give.
#include "FuzzSupport.h"
#include "Live/LiveFrameReader.h"

#include <vector>

using namespace quorvik;

namespace {

using Event = LiveFrameReader::Event;

bool sameEvent(const Event& a, const Event& b)
{
    return a.kind == b.kind && a.text == b.text && a.bytes == b.bytes && a.code == b.code && a.reason == b.reason;
}

void check(const Event& event)
{
    switch (event.kind) {
    case Event::Kind::text:
        FUZZ_CHECK(event.text.toUtf8().size() <= LiveFrameReader::maxMessageBytes);
        break;
    case Event::Kind::binary:
        FUZZ_CHECK(event.bytes.size() <= LiveFrameReader::maxMessageBytes);
        break;
    case Event::Kind::ping:
    case Event::Kind::pong:
        FUZZ_CHECK(event.bytes.size() <= 125);
        break;
    case Event::Kind::close:
        FUZZ_CHECK(event.code == LiveFrameReader::closeNoStatus || (event.code >= 1000 && event.code <= 4999));
        break;
    case Event::Kind::fault:
        FUZZ_CHECK(event.code == LiveFrameReader::closeProtocolError || event.code == LiveFrameReader::closeInvalidText
            || event.code == LiveFrameReader::closeTooBig);
        FUZZ_CHECK(!event.reason.isEmpty());
        break;
    }
}

// Every event the reader gives until it waits for more; false once it has finished.
bool drain(LiveFrameReader& reader, std::vector<Event>& events, bool stopDelivering)
{
    while (std::optional<Event> event = reader.next()) {
        check(*event);
        events.push_back(std::move(*event));
        if (stopDelivering)
            reader.setDelivering(false);
        if (events.back().kind == Event::Kind::close || events.back().kind == Event::Kind::fault) {
            FUZZ_CHECK(reader.isFinished());
            FUZZ_CHECK(!reader.next());
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool stopDelivering = data[0] & 0x80;
    const std::size_t splits = data[0] & 0x07;
    if (size < 1 + splits)
        return 0;
    std::vector<qsizetype> chunks;
    for (std::size_t i = 0; i < splits; ++i)
        chunks.push_back(qsizetype(data[1 + i]) + 1);
    const QByteArray stream = fuzz::bytes(data + 1 + splits, size - 1 - splits);

    LiveFrameReader whole;
    std::vector<Event> wholeEvents;
    whole.append(stream);
    drain(whole, wholeEvents, stopDelivering);

    LiveFrameReader pieces;
    std::vector<Event> pieceEvents;
    qsizetype at = 0;
    for (std::size_t turn = 0; at < stream.size(); ++turn) {
        const qsizetype piece
            = chunks.empty() ? stream.size() : std::min(chunks[turn % chunks.size()], stream.size() - at);
        // Read straight into the buffer, as the socket does, for some pieces.
        if (turn % 2 == 1) {
            pieces.receive(piece + 3, [&](char* to, qsizetype) {
                std::copy(stream.constData() + at, stream.constData() + at + piece, to);
                return qint64(piece);
            });
        } else {
            pieces.append(QByteArrayView(stream).sliced(at, piece));
        }
        at += piece;
        if (!drain(pieces, pieceEvents, stopDelivering))
            break;
    }

    FUZZ_CHECK(wholeEvents.size() == pieceEvents.size());
    for (std::size_t i = 0; i < wholeEvents.size(); ++i)
        FUZZ_CHECK(sameEvent(wholeEvents[i], pieceEvents[i]));
    return 0;
}
