#pragma once

#include "Paste/AccessibilityReader.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace quorvik {

// The accessibility tree of the desktop through AT-SPI (libatspi), on the main thread:
// Qt's GLib event loop carries libatspi's messages and events. An application is the
// bus's application whose process id is the window's; this process is never
// messaged, because its own bridge answers on this same thread and a read would only
// wait out its time-out.
//
// AT-SPI has no focused-element property: the reader keeps, per application, the
// source of the last focus event that still says it is focused, and otherwise walks
// the active window a bounded number of elements for the focused one. The same focus
// events, gained or lost, are told through `onFocusChange`.
class AtSpiAccessibilityReader : public AccessibilityReader {
public:
    // The most elements the walk for the focused element looks at.
    static constexpr int focusWalkLimit = 400;
    // The longest any call waits for an application until a caller sets its own.
    static constexpr std::chrono::milliseconds defaultTimeout { 500 };

    AtSpiAccessibilityReader();
    ~AtSpiAccessibilityReader() override;
    AtSpiAccessibilityReader(const AtSpiAccessibilityReader&) = delete;
    AtSpiAccessibilityReader& operator=(const AtSpiAccessibilityReader&) = delete;

    bool isAvailable() override;
    bool reportsFocusChanges() const override;
    void setTimeout(std::chrono::milliseconds timeout) override;
    Result<Element> application(qint64 pid) override;
    Result<Element> focusedElement(const Element& application) override;
    Result<Element> focusedWindow(const Element& application) override;
    Result<QString> role(const Element& element) override;
    Result<bool> isTextSettable(const Element& element) override;
    Result<qint64> characterCount(const Element& element) override;
    // As the toolkit sends it, before any conversion to UTF-16 units.
    Result<qint64> reportedCharacterCount(const Element& element) override;
    Result<Range> selectedRange(const Element& element) override;
    // One read of the count, the selection and (for the conversion to UTF-16 units)
    // the text, which an empty field does not need.
    FieldMetrics fieldMetrics(const Element& element) override;
    Result<QString> text(const Element& element) override;
    Result<QString> selectedText(const Element& element) override;
    bool setSelectedRange(const Element& element, Range range) override;
    Result<Element> parent(const Element& element) override;
    Result<QString> documentURL(const Element& element) override;
    bool sameElement(const Element& a, const Element& b) override;

    // The application whose window the desktop has made active, by its process and its
    // name on the accessibility bus: where no X11 active window names it (a Wayland
    // session), this is how the frontmost application is known. None when no
    // application says it has the active window; this process is left out.
    struct ActiveApplication {
        qint64 processID = 0;
        QString name;
    };
    std::optional<ActiveApplication> activeApplication();

    // How many elements the last walk for the focused element looked at.
    int lastFocusWalkLength() const { return m_lastWalk; }

    struct Private;

private:
    std::unique_ptr<Private> d;
    int m_lastWalk = 0;
};

} // namespace quorvik
