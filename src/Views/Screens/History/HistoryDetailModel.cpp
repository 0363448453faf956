/*
 * Derives one History entry's texts, buttons and details on each read instead of storing them.
 * Whatever alters an input therefore only has to emit changed(): setEntry(), the lent edit model,
 * or the start and end of a transcription. The actions pass their work to the callbacks and
 * services in m_in, and an absent one is skipped.
 */
#include "Views/Screens/History/HistoryDetailModel.h"

#include "Paste/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Utilities/FireAndForget.h"
#include "Utilities/TextUnits.h"

#include <QLocale>

namespace quorvik {

namespace {

const QString emDash = QStringLiteral("\u2014");

} // namespace

HistoryDetailModel::HistoryDetailModel(Services inputs, QObject* parent)
    : QObject(parent)
    , m_in(std::move(inputs))
{
    // Whether an edit is open decides if Transcribe and Edit show, so the edit model's signal is
    // passed on as this model's own.
    if (m_in.editModel)
        connect(m_in.editModel, &HistoryEditModel::changed, this, &HistoryDetailModel::changed);
}

HistoryDetailModel::~HistoryDetailModel() = default;

void HistoryDetailModel::setEntry(const ClipboardEntry& entry, bool hasAudio)
{
    if (entry == m_in.entry && hasAudio == m_in.hasAudio)
        return;
    m_in.entry = entry;
    m_in.hasAudio = hasAudio;
    emit changed();
}

QString HistoryDetailModel::entryIDText() const
{
    // The same uppercase form without braces that reportBody() writes, so the id shown can be
    // matched with the one in a mail.
    return m_in.entry.id.toString(QUuid::WithoutBraces).toUpper();
}

QString HistoryDetailModel::capturedAt() const
{
    return QLocale().toString(m_in.entry.createdAt.toLocalTime(), QStringLiteral("MMM d, yyyy \u00B7 h:mm AP"));
}

bool HistoryDetailModel::textIsBlank() const
{
    // Trims only for the test: a text of spaces and line breaks counts as blank, but the entry
    // keeps it.
    return TextUnits::trimWhitespaceAndNewlines(m_in.entry.text).isEmpty();
}

QString HistoryDetailModel::cardText() const
{
    return m_in.entry.displayText();
}

bool HistoryDetailModel::cardSelectable() const
{
    return !textIsBlank();
}

bool HistoryDetailModel::showTranscribe() const
{
    const bool editing = m_in.editModel && m_in.editModel->isEditing();
    return m_in.hasAudio && !m_in.entry.aiProcessed && !editing;
}

QString HistoryDetailModel::transcribeTitle() const
{
    if (m_isTranscribing)
        return QStringLiteral("Transcribing…");
    return textIsBlank() ? QStringLiteral("Transcribe") : QStringLiteral("Retry");
}

bool HistoryDetailModel::showEdit() const
{
    const bool editing = m_in.editModel && m_in.editModel->isEditing();
    return !textIsBlank() && !editing;
}

QList<LabelledValue> HistoryDetailModel::details() const
{
    const ClipboardEntry& e = m_in.entry;
    // Without an application id the cell shows a dash, with an id but no lookup the id itself. The
    // tooltip below carries the raw id either way.
    const QString app
        = e.sourceBundleID ? (m_in.appName ? m_in.appName(*e.sourceBundleID) : *e.sourceBundleID) : emDash;
    const QString window = e.windowName.value_or(emDash);
    const QString characters = QString::number(TextUnits::graphemeCount(e.text));
    const QString processed = e.aiProcessed ? QStringLiteral("Yes") : QStringLiteral("No");
    const QString audio = m_in.hasAudio ? QStringLiteral("Yes") : QStringLiteral("No");
    const QString audioTip = m_in.hasAudio
        ? QStringLiteral("A playback copy of this recording is saved on this computer. Play it from Home.")
        : QStringLiteral("No recording saved for this entry. A playback copy is kept while \"Keep recordings for "
                         "playback\" is on in Settings.");
    return {
        { QStringLiteral("Application"), app, e.sourceBundleID.value_or(emDash) },
        { QStringLiteral("Window"), window, window },
        { QStringLiteral("Characters"), characters, characters },
        { QStringLiteral("AI Processed"), processed, processed },
        { QStringLiteral("Audio"), audio, audioTip },
    };
}

void HistoryDetailModel::copy()
{
    if (m_in.pasteboard)
        fireAndForget(copyToPasteboard(*m_in.pasteboard, m_in.entry.text));
}

void HistoryDetailModel::beginEditing()
{
    if (!showEdit() || !m_in.editModel)
        return;
    if (m_in.onBeginEditing)
        m_in.onBeginEditing();
    // The editor starts from the entry's raw text, not from displayText(), which the card shows.
    m_in.editModel->beginEditing(m_in.entry.text);
}

QString HistoryDetailModel::reportBody(const ClipboardEntry& entry)
{
    return QStringLiteral("Transcription ID: ") + entry.id.toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral("\n\nTranscript:\n") + entry.text + QStringLiteral("\n\n---\nWhat went wrong?");
}

QUrl HistoryDetailModel::reportURL(const QString& address, const ClipboardEntry& entry)
{
    if (address.isEmpty())
        return {};
    // Assembled in encoded form, so "&" and line breaks inside a transcript stay data: "A&B"
    // becomes "A%26B" and a line break "%0A". Only the "@" of the address is exempt from encoding.
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(address, "@")
        + QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(QString::fromUtf8(reportSubject))
        + QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(reportBody(entry));
    // Strict parsing does not repair bad input; a link that fails it becomes an empty URL, which
    // report() takes as nothing to open.
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

void HistoryDetailModel::report()
{
    const QUrl url = reportURL(m_in.supportEmail, m_in.entry);
    if (url.isEmpty() || !m_in.workspace)
        return;
    (void)m_in.workspace->openURL(url);
}

void HistoryDetailModel::deleteEntry()
{
    if (m_in.onDelete)
        m_in.onDelete();
}

void HistoryDetailModel::transcribe()
{
    if (m_isTranscribing)
        return;
    // Set before the work starts, because the coroutine may finish without suspending; setting it
    // afterwards would leave the button stuck on "Transcribing…".
    m_isTranscribing = true;
    emit changed();
    fireAndForget(runTranscription(QPointer(this), m_in.onTranscribe));
}

// Takes the callback by value so that the coroutine's frame keeps it, with all it captured, alive
// until the work ends, even if the pane and its m_in are destroyed first.
QCoro::Task<> HistoryDetailModel::runTranscription(
    QPointer<HistoryDetailModel> self, std::function<QCoro::Task<>()> work)
{
    if (work) {
        auto transcribing = work();
        co_await transcribing;
    }
    // The pane may have closed during the wait, so the guarded pointer is tested before the flag
    // is cleared.
    if (!self)
        co_return;
    self->m_isTranscribing = false;
    emit self->changed();
}

} // namespace quorvik
