#pragma once

#include <QString>
#include <QtGlobal>

#include <tl/expected.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace quorvik {

// One object of another application's accessibility tree, as the reader hands it out.
// Callers never look inside; they hand it back to the reader that made it.
class AccessibleNode {
public:
    virtual ~AccessibleNode() = default;
};

// Why a read gave no value: the application has none for it (`noValue`), did not
// answer within the time-out (`notResponding`), or anything else went wrong.
enum class AccessibilityError { noValue, notResponding, failed };

// The desktop's accessibility tree as the focus snapshot, the paste verification, the
// replacement and the edit watching read it. Ranges and counts are in UTF-16 code
// units. Main thread only; every read blocks for at most the time-out last set.
class AccessibilityReader {
public:
    using Element = std::shared_ptr<AccessibleNode>;
    template <typename T> using Result = tl::expected<T, AccessibilityError>;
    struct Range {
        qint64 location = 0;
        qint64 length = 0;
        bool operator==(const Range&) const = default;
    };

    virtual ~AccessibilityReader() = default;

    // Whether the session has an accessibility bus to read at all.
    virtual bool isAvailable() = 0;
    // Whether `onFocusChange` hears of every change of the keyboard focus the bus
    // tells of; whoever follows the focus of a reader that cannot tell has to ask.
    virtual bool reportsFocusChanges() const { return false; }
    // Told from the event loop, never from inside a read, once an element of any
    // application gained or lost the keyboard focus (a burst of such news is told
    // once). Set by the one owner that follows the focus: the indicator's paste target.
    std::function<void()> onFocusChange;
    // How much focus news has arrived so far, told or not: a look at the focus taken
    // while this read n still stands for it while this reads n. A reader passing
    // another's reads on passes this on too.
    virtual quint64 focusNewsHeard() const { return m_focusNewsHeard; }
    // The longest any one message may wait for its answer, from now on.
    virtual void setTimeout(std::chrono::milliseconds timeout) = 0;

    // The accessible application of a process; `failed` when it has none on the bus,
    // and always for this process itself, which is never messaged.
    virtual Result<Element> application(qint64 pid) = 0;
    // The element of the application that has the keyboard focus.
    virtual Result<Element> focusedElement(const Element& application) = 0;
    // The application's active window; `noValue` when it has none.
    virtual Result<Element> focusedWindow(const Element& application) = 0;

    // The role's name in the accessibility bus's own words ("entry", "push button").
    virtual Result<QString> role(const Element& element) = 0;
    // Whether typed text can change the element's text: an editable state, or
    // editable text that is not read-only.
    virtual Result<bool> isTextSettable(const Element& element) = 0;
    virtual Result<qint64> characterCount(const Element& element) = 0;
    // The count the element reports of its own characters, read without its text:
    // characters or UTF-16 units, whichever its toolkit counts, so never more than the
    // text's UTF-16 length. A password field is counted too.
    virtual Result<qint64> reportedCharacterCount(const Element& element) = 0;
    // The selection, or the caret as a range of length 0.
    virtual Result<Range> selectedRange(const Element& element) = 0;
    // Both of the above, as the focus snapshot takes them: a reader that needs the
    // text for each reads it once.
    struct FieldMetrics {
        Result<qint64> characterCount;
        Result<Range> selectedRange;
    };
    virtual FieldMetrics fieldMetrics(const Element& element)
    {
        return { characterCount(element), selectedRange(element) };
    }
    // The element's whole text; never given for a password field.
    virtual Result<QString> text(const Element& element) = 0;
    virtual Result<QString> selectedText(const Element& element) = 0;
    [[nodiscard]] virtual bool setSelectedRange(const Element& element, Range range) = 0;
    // `noValue` at the top of the tree.
    virtual Result<Element> parent(const Element& element) = 0;
    // The address of a web document element.
    virtual Result<QString> documentURL(const Element& element) = 0;
    // The same object of the same application, whichever handle stands for it.
    virtual bool sameElement(const Element& a, const Element& b) = 0;

protected:
    // An element gained or lost the focus: called as the news arrives.
    void noteFocusNews() { ++m_focusNewsHeard; }

private:
    quint64 m_focusNewsHeard = 0;
};

// The role names the focus rules rely on.
namespace AccessibleRole {
inline const QString entry = QStringLiteral("entry");
inline const QString passwordText = QStringLiteral("password text");
inline const QString documentWeb = QStringLiteral("document web");
inline const QString terminal = QStringLiteral("terminal");
} // namespace AccessibleRole

} // namespace quorvik
