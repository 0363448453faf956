/*
 * Turns a snapshot of account, pipeline, hotkey, history and pending-queue values into the entries
 * of the tray menu. build() assembles them from top to bottom with the factories and label helpers
 * here, and keeps no state between calls. TrayMenu then compares the result with the entries it
 * already shows and touches the QMenu only if they differ. Text from outside is shortened and
 * escaped for its title, while the value an action needs travels unshortened in `text`.
 */
#include "App/TrayMenuModel.h"

#include "Utilities/TextUnits.h"

#include <QLocale>

#include <algorithm>

namespace quorvik {

namespace {

const QString ellipsis = QStringLiteral("…");

// Leaves the entry enabled and of kind item, so callers switch off what cannot be chosen. The
// title is taken as it is: a tab or "&" keeps its meaning to QMenu, so outside text must pass
// literalTitle() first.
TrayMenuModel::Entry item(QString title, TrayMenuModel::Action action, QString objectName)
{
    TrayMenuModel::Entry entry;
    entry.title = std::move(title);
    entry.action = action;
    entry.objectName = std::move(objectName);
    return entry;
}

TrayMenuModel::Entry separator()
{
    TrayMenuModel::Entry entry;
    entry.kind = TrayMenuModel::Entry::Kind::separator;
    return entry;
}

TrayMenuModel::Entry recentTranscriptions(const QList<ClipboardEntry>& history)
{
    TrayMenuModel::Entry menu;
    menu.kind = TrayMenuModel::Entry::Kind::submenu;
    menu.title = QStringLiteral("Recent Transcriptions");
    menu.objectName = QStringLiteral("menu.recent");
    if (history.isEmpty()) {
        TrayMenuModel::Entry none = item(QStringLiteral("No transcriptions yet"), TrayMenuModel::Action::none, {});
        none.enabled = false;
        menu.children << none;
        return menu;
    }
    // The order of the history is kept. With 25 entries the first 20 are listed; with 3, mid()
    // gives just those 3.
    for (const ClipboardEntry& entry : history.mid(0, TrayMenuModel::recentLimit)) {
        // Shortened first, escaped second: a doubled "&" then does not count towards the length
        // limit, and the cut cannot fall between its two halves.
        TrayMenuModel::Entry paste = item(TrayMenuModel::literalTitle(TrayMenuModel::displayText(entry)),
            TrayMenuModel::Action::pasteTranscription, {});
        // Two long transcriptions with the same beginning can share a title; this field still
        // tells them apart, both for pasting and when entries are compared.
        paste.text = entry.text;
        menu.children << paste;
    }
    menu.children << separator()
                  << item(QStringLiteral("Clear history…"), TrayMenuModel::Action::clearHistory,
                         QStringLiteral("menu.recent.clear"));
    return menu;
}

// The captures saved for retry, newest first; equal dates keep the queue's order. Each
// is listed with its date and retries that one capture; like the rewrite, only while
// signed in and the pipeline is idle.
TrayMenuModel::Entry savedForRetry(QList<PendingItem> pending, bool available)
{
    TrayMenuModel::Entry menu;
    menu.kind = TrayMenuModel::Entry::Kind::submenu;
    menu.title = QStringLiteral("Saved for Retry (%1)").arg(pending.size());
    menu.objectName = QStringLiteral("menu.pending");
    if (pending.isEmpty()) {
        TrayMenuModel::Entry none = item(QStringLiteral("No saved dictations"), TrayMenuModel::Action::none, {});
        none.enabled = false;
        menu.children << none;
        return menu;
    }
    // `pending` is a by-value copy, so sorting it leaves the caller's inputs in queue order.
    std::stable_sort(pending.begin(), pending.end(),
        [](const PendingItem& a, const PendingItem& b) { return a.createdAt > b.createdAt; });
    const QLocale locale;
    for (const PendingItem& p : std::as_const(pending)) {
        TrayMenuModel::Entry retry = item(
            QStringLiteral("Retry dictation • ") + locale.toString(p.createdAt.toLocalTime(), QLocale::ShortFormat),
            TrayMenuModel::Action::retryPending, {});
        retry.enabled = available;
        // TrayMenu::perform() turns this back into an id with QUuid::fromString, which accepts the
        // form without braces.
        retry.text = p.id.toString(QUuid::WithoutBraces);
        menu.children << retry;
    }
    return menu;
}

} // namespace

// Children are compared recursively through QList. A field added to Entry must be added here too,
// or TrayMenu::rebuild() takes a changed menu for an equal one and keeps the old items, whose
// actions hold the old entry.
bool TrayMenuModel::Entry::operator==(const Entry& other) const
{
    return kind == other.kind && title == other.title && enabled == other.enabled && action == other.action
        && text == other.text && objectName == other.objectName && children == other.children;
}

QString TrayMenuModel::recordHint(const HotkeyBinding& binding, const std::optional<GlobalHotkeyError>& refusal)
{
    const QString keys = binding.displayString();
    if (!refusal)
        return keys;
    return keys + QStringLiteral(" (") + refusal->bindingNote() + QStringLiteral(")");
}

TrayMenuModel TrayMenuModel::build(const Inputs& inputs)
{
    using State = RecordingPipeline::PipelineState;
    TrayMenuModel model;
    Entry status
        = item(statusLabel(inputs.pipelineState, inputs.signedIn), Action::none, QStringLiteral("menu.status"));
    status.enabled = false;
    Entry record = item(recordButtonLabel(inputs.pipelineState, inputs.signedIn) + u'\t'
            + recordHint(inputs.recordBinding, inputs.recordRefusal),
        Action::toggleRecord, QStringLiteral("menu.record"));
    // Stays enabled while recording, since the same item then stops it. Signed in and recording,
    // for example, this item can be chosen but the rewrite below cannot.
    record.enabled = inputs.signedIn && inputs.pipelineState != State::processing;
    Entry rewrite = item(QStringLiteral("Rewrite selection\t")
            + (inputs.rewriteBinding ? inputs.rewriteBinding->displayString() : QStringLiteral("Unbound")),
        Action::rewriteSelection, QStringLiteral("menu.rewrite"));
    rewrite.enabled = inputs.signedIn && inputs.pipelineState == State::idle;
    // The tray stands where another desktop's dock icon would: its first item opens the window.
    model.entries << item(QStringLiteral("Open Quorvik"), Action::openWindow, QStringLiteral("menu.open"))
                  << separator() << status << separator() << record << rewrite
                  << savedForRetry(inputs.pending, rewrite.enabled) << recentTranscriptions(inputs.history)
                  << separator()
                  << item(QStringLiteral("Onboarding…"), Action::onboarding, QStringLiteral("menu.onboarding"))
                  << item(QStringLiteral("Settings…\tCtrl+,"), Action::settings, QStringLiteral("menu.settings"));
    // Depends on the published user, not on signedIn: while a token is held but no user is known
    // yet, recording is offered without a sign-out item.
    if (inputs.user) {
        model.entries << item(
            QStringLiteral("Sign out (") + literalTitle(truncatedEmail(inputs.user->email)) + QStringLiteral(")"),
            Action::signOut, QStringLiteral("menu.signOut"));
    }
    model.entries << separator()
                  << item(QStringLiteral("Quit Quorvik\tCtrl+Q"), Action::quit, QStringLiteral("menu.quit"));
    return model;
}

// A running state wins over the account: recording while signed out still reads "Recording…", and
// signedIn only decides the idle text.
QString TrayMenuModel::statusLabel(RecordingPipeline::PipelineState state, bool signedIn)
{
    switch (state) {
    case RecordingPipeline::PipelineState::recording:
        return QStringLiteral("Status: Recording…");
    case RecordingPipeline::PipelineState::processing:
        return QStringLiteral("Status: Transcribing…");
    case RecordingPipeline::PipelineState::idle:
        break;
    }
    return signedIn ? QStringLiteral("Status: Ready") : QStringLiteral("Status: Sign in required");
}

// The reverse order of statusLabel(): signed out wins over any pipeline state, matching the item
// being disabled then.
QString TrayMenuModel::recordButtonLabel(RecordingPipeline::PipelineState state, bool signedIn)
{
    if (!signedIn)
        return QStringLiteral("Sign in to record");
    switch (state) {
    case RecordingPipeline::PipelineState::recording:
        return QStringLiteral("Stop Recording");
    case RecordingPipeline::PipelineState::processing:
        return QStringLiteral("Transcribing…");
    case RecordingPipeline::PipelineState::idle:
        break;
    }
    return QStringLiteral("Start Recording");
}

QString TrayMenuModel::displayText(const ClipboardEntry& entry)
{
    QString text = entry.displayText();
    // Line breaks become blanks before the trim, so those at either end go too: "\nHello\r\n"
    // gives "Hello". Inside the text, "\r\n" leaves two blanks.
    text.replace(QChar(u'\n'), QChar(u' '));
    text.replace(QChar(u'\r'), QChar(u' '));
    text = TextUnits::trimSpacesAndTabs(text);
    // The ellipsis comes on top of the limit: 60 characters stay whole, 61 become the first 60 and
    // "…".
    if (TextUnits::graphemeCount(text) > titleLimit)
        return TextUnits::leftGraphemes(text, titleLimit) + ellipsis;
    return text;
}

// Here the ellipsis counts within the limit: an address of 30 characters stays whole, one of 31
// becomes 29 and "…".
QString TrayMenuModel::truncatedEmail(const QString& email)
{
    if (TextUnits::graphemeCount(email) > emailLimit)
        return TextUnits::leftGraphemes(email, emailLimit - 1) + ellipsis;
    return email;
}

// "A&B\tC" becomes "A&&B C". Apply it once only, as the last step on the outside text: a second
// pass would double the "&" again.
QString TrayMenuModel::literalTitle(const QString& text)
{
    QString title = text;
    title.replace(QStringLiteral("&"), QStringLiteral("&&"));
    title.replace(QChar(u'\t'), QChar(u' '));
    return title;
}

} // namespace quorvik
