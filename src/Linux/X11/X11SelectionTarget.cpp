/*
 * Expands one pasteboard item into the list of X11 selection targets that can be answered from it.
 * A single pass over the item's formats adds each under its own name and, right after plain text
 * or a URI list, the targets derived from it. The first entry under a name stays and later ones
 * are dropped. All bytes are worked out up front; nothing here talks to the X server.
 */
#include "Linux/X11/X11SelectionTarget.h"

#include <QString>

#include <algorithm>

namespace quorvik {

namespace {

// Names a selection's owner answers itself, or that would name server resources.
bool isProtocolName(const QByteArray& name)
{
    // Compared byte for byte, so case counts.
    static const QByteArray names[]
        = { "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
              "PIXMAP", "BITMAP", "DRAWABLE", "COLORMAP", "WINDOW", "INCR", "application/x-qt-image" };
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Looks at UTF-16 units: surrogates lie above 0xff too, so an emoji fails like a Cyrillic letter.
// Empty text passes.
bool isLatin1(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xff; });
}

} // namespace

QList<X11SelectionTarget> X11SelectionTarget::offeredFor(const PasteboardItem& item)
{
    QList<X11SelectionTarget> targets;
    auto has = [&targets](const QByteArray& name) {
        return std::any_of(
            targets.cbegin(), targets.cend(), [&](const X11SelectionTarget& t) { return t.target == name; });
    };
    // A format the item holds under its own name wins over one derived from another.
    auto held = [&item](const QByteArray& name) {
        // Searches the whole item, also formats the loop has not reached, which has() cannot see
        // yet.
        return std::any_of(
            item.cbegin(), item.cend(), [&](const auto& format) { return format.first.toLatin1() == name; });
    };
    auto add = [&](QByteArray target, QByteArray type, std::uint8_t format, QByteArray bytes) {
        if (!has(target))
            targets.append({ std::move(target), std::move(type), format, std::move(bytes) });
    };
    for (const auto& [format, bytes] : item) {
        const QByteArray name = format.toLatin1();
        // A name already listed is skipped as a whole, together with the targets it would bring.
        if (name.isEmpty() || isProtocolName(name) || has(name))
            continue;
        // Colours are 16-bit values.
        add(name, name, name == "application/x-color" ? 16 : 8, bytes);
        if (name == "text/plain") {
            const QString text = QString::fromUtf8(bytes);
            const QByteArray latin1 = text.toLatin1();
            add("UTF8_STRING", "UTF8_STRING", 8, bytes);
            add("STRING", "STRING", 8, latin1);
            if (isLatin1(text))
                add("TEXT", "STRING", 8, latin1);
            else
                add("TEXT", "UTF8_STRING", 8, bytes);
        } else if (name == "text/uri-list") {
            QByteArray first = bytes.left(bytes.indexOf('\n'));
            if (first.endsWith('\r'))
                first.chop(1);
            // The newline ends the URL; the title that may follow it in this format stays empty.
            // The bytes are UTF-16 in the host's order without a terminator: a 9-character URI
            // gives (9 + 1) * 2 = 20 bytes.
            const QString moz = QString::fromUtf8(first) + u'\n';
            if (!held("text/x-moz-url"))
                add("text/x-moz-url", "text/x-moz-url", 8,
                    QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2));
            // Added under this one name only: it does not pass through the plain text branch, so
            // no UTF8_STRING, STRING or TEXT comes with it.
            if (!held("text/plain"))
                add("text/plain", "text/plain", 8, bytes);
        }
    }
    return targets;
}

} // namespace quorvik
