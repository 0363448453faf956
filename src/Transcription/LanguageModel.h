#pragma once

#include "Backend/HttpCancellation.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>

#include <tl/expected.hpp>

#include <memory>

namespace quorvik {

// Why a language model can't be used now, or nothing when it can.
struct LanguageModelAvailability {
    bool available = false;
    QString unavailableReason; // a short fixed text, never server words

    static LanguageModelAvailability ready() { return { true, {} }; }
    static LanguageModelAvailability unavailable(QString reason) { return { false, std::move(reason) }; }
};

// The failure of one generation.
struct LanguageModelError {
    enum class Kind {
        unavailable, // the model could not be reached
        failed, // it answered, but not with a complete text
        cancelled,
    };

    Kind kind = Kind::failed;
    QString detail; // our own words, never the server's

    static LanguageModelError unavailable(QString detail) { return { Kind::unavailable, std::move(detail) }; }
    static LanguageModelError failed(QString detail) { return { Kind::failed, std::move(detail) }; }
    static LanguageModelError cancelled() { return { Kind::cancelled, {} }; }

    QString description() const;
    bool operator==(const LanguageModelError&) const = default;
};

// One conversation with the model: instructions given at creation, then prompts.
// Main thread only.
class LanguageModelSession {
public:
    virtual ~LanguageModelSession() = default;

    // Readies the model for prompts beginning with `prefix`; returns at once.
    virtual void prewarm(const QString& prefix) = 0;
    // Whether a request of this session is still in flight.
    virtual bool isResponding() const = 0;
    // The generated text. Cancelling asks the generation to stop; it fails with
    // LanguageModelError::cancelled once it did.
    [[nodiscard]] virtual QCoro::Task<tl::expected<QString, LanguageModelError>> respond(
        QString prompt, int maximumResponseTokens, bool greedy, HttpCancellation cancellation)
        = 0;
};

// A text-generating model on this computer. Main thread only; nothing here blocks.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // Whether this computer has a model set up at all. When it has none, callers go
    // their usual way without a word in the log.
    virtual bool isConfigured() const = 0;
    virtual LanguageModelAvailability availability() = 0;
    virtual bool supportsLocale(const QLocale& locale) const = 0;
    virtual std::unique_ptr<LanguageModelSession> createSession(const QString& instructions) = 0;
};

} // namespace quorvik
