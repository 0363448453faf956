#pragma once

#include "Stores/ClipboardEntry.h"
#include "Views/Components/LabelledValue.h"
#include "Views/Screens/History/HistoryEditModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorvik {

class Pasteboard;
class Workspace;

// The detail pane of one History entry: its title line, the action buttons and what
// they show, the capture time, the final-text card and the details grid. One model
// per pane; the entry may change in place (a saved edit, a re-transcription), a
// different entry gets a new pane. The edit model is lent by the screen, which may
// keep it beyond the pane. Main thread only.
class HistoryDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the History screen")
    Q_PROPERTY(QString entryID READ entryIDText CONSTANT)
    Q_PROPERTY(QString capturedAt READ capturedAt NOTIFY changed)
    Q_PROPERTY(QString cardText READ cardText NOTIFY changed)
    Q_PROPERTY(bool cardSelectable READ cardSelectable NOTIFY changed)
    Q_PROPERTY(bool showTranscribe READ showTranscribe NOTIFY changed)
    Q_PROPERTY(QString transcribeTitle READ transcribeTitle NOTIFY changed)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY changed)
    Q_PROPERTY(bool showEdit READ showEdit NOTIFY changed)
    Q_PROPERTY(bool editEnabled READ editEnabled NOTIFY changed)
    Q_PROPERTY(bool showReport READ showReport CONSTANT)
    Q_PROPERTY(QList<quorvik::LabelledValue> details READ details NOTIFY changed)
    Q_PROPERTY(quorvik::HistoryEditModel* editModel READ editModel CONSTANT)
public:
    struct Services {
        ClipboardEntry entry;
        bool hasAudio = false;
        // Lent by the screen; outlives the pane.
        HistoryEditModel* editModel = nullptr;
        Pasteboard* pasteboard = nullptr;
        Workspace* workspace = nullptr;
        // The Report mail's address; empty: no Report.
        QString supportEmail;
        // The display name of an application id.
        std::function<QString(const QString& appID)> appName;
        // Runs before the edit begins (the screen pins its selection).
        std::function<void()> onBeginEditing;
        std::function<void()> onDelete;
        // The screen's re-transcription of this entry; none: the button only flashes.
        std::function<QCoro::Task<>()> onTranscribe;
    };

    static constexpr const char* reportSubject = "Quorvik transcription report";

    explicit HistoryDetailModel(Services inputs, QObject* parent = nullptr);
    ~HistoryDetailModel() override;

    // The same entry changed (text, flags, recording).
    void setEntry(const ClipboardEntry& entry, bool hasAudio);
    const ClipboardEntry& entry() const { return m_in.entry; }

    QString entryIDText() const;
    // "MMM d, yyyy · h:mm AP", local time.
    QString capturedAt() const;
    QString cardText() const;
    bool cardSelectable() const;
    bool showTranscribe() const;
    QString transcribeTitle() const;
    bool isTranscribing() const { return m_isTranscribing; }
    bool showEdit() const;
    bool editEnabled() const { return !m_isTranscribing; }
    bool showReport() const { return !m_in.supportEmail.isEmpty(); }
    // Five cells of {label, value, tooltip}.
    QList<LabelledValue> details() const;
    HistoryEditModel* editModel() const { return m_in.editModel; }

    Q_INVOKABLE void copy();
    Q_INVOKABLE void beginEditing();
    Q_INVOKABLE void report();
    Q_INVOKABLE void deleteEntry();
    // Nothing while a transcription from this pane runs.
    Q_INVOKABLE void transcribe();

    // The mail link: subject and body each percent-encoded whole, so nothing in the
    // transcript can add a recipient, a header or cut the body.
    static QUrl reportURL(const QString& address, const ClipboardEntry& entry);
    static QString reportBody(const ClipboardEntry& entry);

signals:
    void changed();

private:
    static QCoro::Task<> runTranscription(QPointer<HistoryDetailModel> self, std::function<QCoro::Task<>()> work);
    bool textIsBlank() const;

    Services m_in;
    bool m_isTranscribing = false;
};

} // namespace quorvik
