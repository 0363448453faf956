#pragma once

#include "Assistant/AssistantResult.h"
#include "Paste/EditableFocus.h"
#include "Utilities/ContinuousClock.h"
#include "Vocabulary/VocabularyTerm.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quorvik {

// What the floating indicator shows: nothing, the resting pill, a capture's progress,
// a result card, a notice or a prompt. A value type; the views read it as a gadget.
class IndicatorState {
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(bool aiProcessed READ aiProcessed)
    Q_PROPERTY(int termCount READ termCount)
    Q_PROPERTY(int sourceCount READ sourceCount)
    Q_PROPERTY(bool isIdle READ isIdle)
    Q_PROPERTY(bool isResultCard READ isResultCard)
    Q_PROPERTY(bool isActionPrompt READ isActionPrompt)
public:
    enum class Kind {
        hidden,
        idle,
        recording,
        askRecording,
        askProcessing,
        processing,
        done,
        signInRequired,
        usageLimitReached,
        cleanupFailed,
        result,
        learnedTerms,
        askAnswer,
        notice,
        actionConfirmation,
        error,
    };
    Q_ENUM(Kind)

    IndicatorState() = default;
    // The states without a payload; any other kind is made by its own factory.
    static IndicatorState simple(Kind kind);
    static IndicatorState hidden() { return simple(Kind::hidden); }
    static IndicatorState idle() { return simple(Kind::idle); }
    static IndicatorState result(QString text, bool aiProcessed);
    static IndicatorState learnedTerms(QList<VocabularyTerm> terms);
    static IndicatorState askAnswer(QString text, QList<AssistantSource> sources);
    static IndicatorState notice(QString text);
    static IndicatorState actionConfirmation(QString text);
    static IndicatorState error(QString text);

    bool operator==(const IndicatorState&) const = default;

    Kind kind() const { return m_kind; }
    // The text of a result, an answer, a notice, a confirmation or an error.
    const QString& text() const { return m_text; }
    bool aiProcessed() const { return m_aiProcessed; }
    const QList<VocabularyTerm>& terms() const { return m_terms; }
    const QList<AssistantSource>& sources() const { return m_sources; }
    int termCount() const { return int(m_terms.size()); }
    int sourceCount() const { return int(m_sources.size()); }

    bool isIdle() const { return m_kind == Kind::idle; }
    // The text a result card can copy: that of a result or an answer only.
    std::optional<QString> copyableText() const;
    bool isResultCard() const { return m_kind == Kind::result || m_kind == Kind::askAnswer; }
    std::optional<QString> resultText() const;
    std::optional<bool> resultIsAIProcessed() const;
    bool isActionPrompt() const { return m_kind == Kind::signInRequired || m_kind == Kind::usageLimitReached; }

    // The state as logged: never the user's text (only a notice, whose texts are the
    // program's own, shows it), counts in user-perceived characters.
    QString logDescription() const;

    static QString kindName(Kind kind);

private:
    explicit IndicatorState(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind = Kind::hidden;
    QString m_text;
    bool m_aiProcessed = false;
    QList<VocabularyTerm> m_terms;
    QList<AssistantSource> m_sources;
};

// The look of the live level display while recording.
enum class WaveformStyle { bars, wave, spectrum };
QString rawValue(WaveformStyle style);
// A missing or unknown string (the match is case-sensitive) gives `bars`.
WaveformStyle waveformStyle(const std::optional<QString>& raw);

// Where on the screen the indicator sits.
enum class IndicatorPosition { topMiddle, bottomMiddle };
QString rawValue(IndicatorPosition position);
// Anything but "topMiddle" reads as `bottomMiddle`.
IndicatorPosition indicatorPosition(const std::optional<QString>& raw);

// How the recording pipeline drives the indicator. Main thread only.
class IndicatorPresenting {
public:
    virtual ~IndicatorPresenting() = default;
    // Presents the state with its own fade, if it has one.
    virtual void show(const IndicatorState& state) = 0;
    // Presents the state and returns to idle after `fadeAfter` (result cards never fade).
    virtual void show(const IndicatorState& state, std::chrono::milliseconds fadeAfter) = 0;
    // Takes the indicator off the screen at once, whatever the always-visible setting.
    virtual void hide() = 0;
    // What a paste's own look at the focus found in application `appID` at `at`; the
    // paste target's probe takes it as its own, so the done state a moment later needs
    // none.
    virtual void notePasteFocus(const QString& appID, EditableFocus focus, ContinuousInstant at)
    {
        (void)appID;
        (void)focus;
        (void)at;
    }
};

} // namespace quorvik

Q_DECLARE_METATYPE(quorvik::IndicatorState)
