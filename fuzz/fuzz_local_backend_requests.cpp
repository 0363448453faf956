// What the local backend reads of a client's bytes before any route sees them: the
// request head, a multipart form, and the WAV audio in it. The first byte picks the
// reader; the rest is its input, as the socket or the body gives it.
#include "FuzzSupport.h"
#include "LocalHttpRequest.h"
#include "MultipartForm.h"
#include "WavSamples.h"

using namespace quorvik;
using namespace quorvik::localbackend;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        LocalHttpHead::Failure failure {};
        const auto head = LocalHttpHead::parse(bytes, &failure);
        if (head) {
            FUZZ_CHECK(head->headLength <= bytes.size());
            FUZZ_CHECK(head->headLength <= LocalHttpHead::maxHeadBytes);
            FUZZ_CHECK(head->contentLength >= 0);
            FUZZ_CHECK(bytes.mid(head->headLength - 4, 4) == "\r\n\r\n");
            FUZZ_CHECK(head->request.path.startsWith(u'/') || head->request.path.isEmpty());
        }
        break;
    }
    case 1: {
        const auto form = MultipartForm::parse("multipart/form-data; boundary=b", bytes);
        if (form) {
            for (const auto& part : form->parts)
                FUZZ_CHECK(part.data.size() <= bytes.size());
        }
        break;
    }
    default: {
        const auto samples = WavSamples::decode(bytes);
        if (samples)
            FUZZ_CHECK(qsizetype(samples->size()) <= bytes.size() / 2);
        else
            FUZZ_CHECK(!samples.error().isEmpty());
        break;
    }
    }
    return 0;
}
