// Desktop entry files, as the History screen's application names read them. Every
// value read, written back escaped into an entry of its own, reads the same again.
#include "FuzzSupport.h"
#include "Linux/Desktop/DesktopEntry.h"

using namespace quorvik;

namespace {

QString escaped(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case ' ':
            out += QStringLiteral("\\s");
            break;
        default:
            out += c;
        }
    }
    return out;
}

void check(const QByteArray& bytes)
{
    const DesktopEntry entry = DesktopEntry::parse(bytes);
    for (const QString& key : { QStringLiteral("Name"), QStringLiteral("Icon"), QStringLiteral("StartupWMClass") }) {
        const std::optional<QString> value = entry.localizedValue(key, QLocale(QStringLiteral("de_DE")));
        if (!value)
            continue;
        const QByteArray again = QByteArrayLiteral("[Desktop Entry]\nName=") + escaped(*value).toUtf8() + '\n';
        FUZZ_CHECK(DesktopEntry::parse(again).value(QStringLiteral("Name")) == value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(fuzz::bytes(data, size));
    return 0;
}
