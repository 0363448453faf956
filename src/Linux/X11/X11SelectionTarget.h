#pragma once

#include "Paste/Pasteboard.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace quorvik {

// One target a selection of ours answers: the bytes a requestor gets for it, with the
// property's type and format (8, 16 or 32 bits an element).
struct X11SelectionTarget {
    QByteArray target;
    QByteArray type;
    std::uint8_t format = 8;
    QByteArray bytes;

    // The data targets offered for `item`, in the order they are listed: every format
    // under its own name, and what a Qt program would offer besides for the same
    // contents, so that every reader finds the target it asks for. Plain text ("text/plain",
    // UTF-8) is also UTF8_STRING, STRING (Latin-1, with "?" for what Latin-1 lacks, as
    // Qt does) and TEXT (Latin-1 when the text has nothing else, else UTF-8, each typed
    // by its encoding so that Xlib readers can decode it); a URI list is also
    // text/x-moz-url (its first URI in UTF-16) and, when the item holds no plain text,
    // text/plain. The selection protocol's own targets are no data: left out.
    static QList<X11SelectionTarget> offeredFor(const PasteboardItem& item);
};

} // namespace quorvik
