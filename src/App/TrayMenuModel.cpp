#include "App/TrayMenuModel.h"

#include "Utilities/TextUnits.h"

namespace quorvik {

namespace {

const QString ellipsis = QStringLiteral("…");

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
    for (const ClipboardEntry& entry : history.mid(0, TrayMenuModel::recentLimit)) {
        TrayMenuModel::Entry paste = item(TrayMenuModel::literalTitle(TrayMenuModel::displayText(entry)),
            TrayMenuModel::Action::pasteTranscription, {});
        paste.text = entry.text;
        menu.children << paste;
    }
    menu.children << separator()
                  << item(QStringLiteral("Clear history…"), TrayMenuModel::Action::clearHistory,
                         QStringLiteral("menu.recent.clear"));
    return menu;
}

} // namespace

bool TrayMenuModel::Entry::operator==(const Entry& other) const
{
    return kind == other.kind && title == other.title && enabled == other.enabled && action == other.action
        && text == other.text && objectName == other.objectName && children == other.children;
}

TrayMenuModel TrayMenuModel::build(const Inputs& inputs)
{
    // The status line, the record and rewrite items and the captures saved for retry
    // stand before these, once the recording pipeline exists.
    TrayMenuModel model;
    model.entries << recentTranscriptions(inputs.history) << separator()
                  << item(QStringLiteral("Onboarding…"), Action::onboarding, QStringLiteral("menu.onboarding"))
                  << item(QStringLiteral("Settings…\tCtrl+,"), Action::settings, QStringLiteral("menu.settings"));
    if (inputs.user) {
        model.entries << item(
            QStringLiteral("Sign out (") + literalTitle(truncatedEmail(inputs.user->email)) + QStringLiteral(")"),
            Action::signOut, QStringLiteral("menu.signOut"));
    }
    model.entries << separator()
                  << item(QStringLiteral("Quit Quorvik\tCtrl+Q"), Action::quit, QStringLiteral("menu.quit"));
    return model;
}

QString TrayMenuModel::displayText(const ClipboardEntry& entry)
{
    QString text = entry.displayText();
    text.replace(QChar(u'\n'), QChar(u' '));
    text.replace(QChar(u'\r'), QChar(u' '));
    text = TextUnits::trimSpacesAndTabs(text);
    if (TextUnits::graphemeCount(text) > titleLimit)
        return TextUnits::leftGraphemes(text, titleLimit) + ellipsis;
    return text;
}

QString TrayMenuModel::truncatedEmail(const QString& email)
{
    if (TextUnits::graphemeCount(email) > emailLimit)
        return TextUnits::leftGraphemes(email, emailLimit - 1) + ellipsis;
    return email;
}

QString TrayMenuModel::literalTitle(const QString& text)
{
    QString title = text;
    title.replace(QStringLiteral("&"), QStringLiteral("&&"));
    title.replace(QChar(u'\t'), QChar(u' '));
    return title;
}

} // namespace quorvik
