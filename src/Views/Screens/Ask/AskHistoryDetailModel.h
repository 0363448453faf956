#pragma once

#include "Stores/AskHistoryEntry.h"
#include "Views/Screens/Ask/AskAnswerBlock.h"
#include "Views/Screens/Ask/AskLink.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvik {

class AssistantActionExecuting;
class ContinuousTimer;
class Pasteboard;

// One saved Ask entry in full: the texts that follow its kind, the rendered answer's
// blocks, its links, the three details, and copying its plain text. Links from an
// answer are outside input: they open only through the executor's web-address check.
class AskHistoryDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Ask screen")
    Q_PROPERTY(QString kindLine READ kindLine NOTIFY entryChanged)
    Q_PROPERTY(QString titleLine READ titleLine NOTIFY entryChanged)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copyTitleChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copyTitleChanged)
    Q_PROPERTY(QString answerLabel READ answerLabel NOTIFY entryChanged)
    Q_PROPERTY(QString typeValue READ typeValue NOTIFY entryChanged)
    Q_PROPERTY(QString sourcesValue READ sourcesValue NOTIFY entryChanged)
    Q_PROPERTY(QString charactersValue READ charactersValue NOTIFY entryChanged)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY entryChanged)
    Q_PROPERTY(QString question READ question NOTIFY entryChanged)
    Q_PROPERTY(QList<quorvik::AskAnswerBlock> answerBlocks READ answerBlocks NOTIFY answerBlocksChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY answerBlocksChanged)
    Q_PROPERTY(QList<quorvik::AskLink> sources READ sources NOTIFY entryChanged)
    Q_PROPERTY(bool hasOpened READ hasOpened NOTIFY entryChanged)
    Q_PROPERTY(quorvik::AskLink opened READ openedLink NOTIFY entryChanged)
public:
    using MakeTimer = std::function<std::unique_ptr<ContinuousTimer>()>;
    static constexpr std::chrono::milliseconds copiedFor { 1500 };

    // Each collaborator may be null: copying or opening then does nothing.
    AskHistoryDetailModel(AskHistoryEntry entry, Pasteboard* pasteboard, AssistantActionExecuting* executor,
        MakeTimer makeTimer, QObject* parent = nullptr);
    ~AskHistoryDetailModel() override;

    const AskHistoryEntry& entry() const { return m_entry; }
    void setEntry(const AskHistoryEntry& entry);

    QString kindLine() const;
    QString titleLine() const;
    QString copyTitle() const;
    bool copied() const { return m_copied; }
    QString answerLabel() const;
    QString typeValue() const;
    QString sourcesValue() const;
    QString charactersValue() const;
    QString dateLine() const;
    QString question() const { return m_entry.question; }
    QList<AskAnswerBlock> answerBlocks() const;
    // The theme's link colour, set by the view.
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor& color);
    // Each source, in stored order.
    QList<AskLink> sources() const;
    // The action's URL; none without one.
    std::optional<AskLink> opened() const;
    bool hasOpened() const { return m_entry.actionURL.has_value(); }
    AskLink openedLink() const { return opened().value_or(AskLink {}); }

    // The answer as plain text, the only thing put on the clipboard.
    QString plainAnswer() const;

    // Replaces the clipboard with the plain answer; "Copied" until 1.5 s after the
    // first copy that is still pending.
    Q_INVOKABLE void copy();
    // A link of the answer, its sources or the opened URL: only plain web addresses.
    Q_INVOKABLE bool openLink(const QString& url);

    // The date line's text for a moment, in the current locale.
    static QString fullDate(const QDateTime& date);
    // The percent-encoded host, empty without one.
    static QString hostOf(const QUrl& url);

signals:
    void entryChanged();
    void answerBlocksChanged();
    void copyTitleChanged();

private:
    void copyExpired(ContinuousTimer* timer);

    AskHistoryEntry m_entry;
    Pasteboard* m_pasteboard;
    AssistantActionExecuting* m_executor;
    MakeTimer m_makeTimer;
    std::vector<std::unique_ptr<ContinuousTimer>> m_copyTimers;
    bool m_copied = false;
    QColor m_linkColor;
};

// The rich-text blocks of an answer for AskMarkdownView.qml.
QList<AskAnswerBlock> askMarkdownViewBlocks(const QString& markdown, const QColor& linkColor = {});

} // namespace quorvik
