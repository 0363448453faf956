#pragma once

#include "Hotkeys/HotkeyBinding.h"
#include "Views/Screens/Ask/AskHistoryDetailModel.h"
#include "Views/Screens/Ask/AskHistoryListModel.h"
#include "Views/Screens/Ask/AskScreenContent.h"
#include "Views/Window/ScreenModel.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class AskHistory;
class HotkeyService;

// The Ask workspace: the overview's texts worded from the Ask shortcut, the history's
// rows, the one entry open over the overview (none at first), and the confirmation that
// guards clearing the history. It changes no list itself: deleting and clearing go to
// the history, and the rows follow what it publishes.
class AskScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int askKeyCode READ askKeyCode NOTIFY bindingChanged)
    Q_PROPERTY(qint64 askModifiers READ askModifiers NOTIFY bindingChanged)
    Q_PROPERTY(QList<quorvik::AskScreenContent::FlowStep> flowSteps READ flowSteps NOTIFY bindingChanged)
    Q_PROPERTY(QList<quorvik::AskScreenContent::Example> quickAnswers READ quickAnswers CONSTANT)
    Q_PROPERTY(QList<quorvik::AskScreenContent::Example> safeActions READ safeActions CONSTANT)
    Q_PROPERTY(bool hasHistory READ hasHistory CONSTANT)
    Q_PROPERTY(quorvik::AskHistoryListModel* history READ history CONSTANT)
    Q_PROPERTY(quorvik::AskHistoryDetailModel* detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(bool confirmingClear READ confirmingClear NOTIFY confirmingClearChanged)
public:
    struct Services {
        HotkeyService* hotkeys = nullptr;
        AskHistory* history = nullptr;
        AssistantActionExecuting* executor = nullptr;
        Pasteboard* pasteboard = nullptr;
        AskHistoryDetailModel::MakeTimer makeTimer;
        AskHistoryListModel::Now now;
    };

    // Made by the screen's QML over its window's services.
    explicit AskScreenModel(QObject* parent = nullptr);
    explicit AskScreenModel(Services services, QObject* parent = nullptr);
    ~AskScreenModel() override;

    HotkeyBinding askBinding() const;
    int askKeyCode() const { return askBinding().keyCode; }
    qint64 askModifiers() const { return askBinding().modifiers; }
    QList<AskScreenContent::FlowStep> flowSteps() const;
    // {id, text, systemImage} of each example, `text` as the row shows it.
    QList<AskScreenContent::Example> quickAnswers() const;
    QList<AskScreenContent::Example> safeActions() const;
    bool hasHistory() const { return m_services.history != nullptr; }
    AskHistoryListModel* history() const { return m_list; }
    // The open entry's detail; null while the overview shows (nothing open, or the open
    // entry left the history).
    AskHistoryDetailModel* detail() const { return m_detail; }
    bool confirmingClear() const { return m_confirmingClear; }

    Q_INVOKABLE void openEntry(const QString& id);
    Q_INVOKABLE void back();
    // Closes the detail at once, then asks the history to delete the entry.
    Q_INVOKABLE void deleteOpenEntry();
    // Clear All: asks first, and only while there is something to clear.
    Q_INVOKABLE void requestClear();
    Q_INVOKABLE void confirmClear();
    Q_INVOKABLE void cancelClear();

signals:
    void bindingChanged();
    void detailChanged();
    void confirmingClearChanged();

private:
    void build(const WindowServices& window) override;
    void start(Services services);
    void updateDetail();
    void setConfirmingClear(bool confirming);

    Services m_services;
    AskHistoryListModel* m_list = nullptr;
    QPointer<AskHistoryDetailModel> m_detail;
    std::optional<QUuid> m_selected;
    bool m_confirmingClear = false;
};

} // namespace quorvik
