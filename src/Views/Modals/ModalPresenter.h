#pragma once

#include "Views/Modals/EditVocabularyTermModel.h"
#include "Views/Modals/RebindModel.h"
#include "Views/Modals/TestMicModel.h"
#include "Views/Window/ModalKind.h"
#include "Views/Window/Services.h"
#include "Views/Window/WindowEnvironment.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quorvik {

class HotkeyService;
class VocabularyManaging;

// The main window's one modal: which kind is shown, the editor the host builds for it,
// and what the editors' saves do. A new request replaces the shown modal (built anew
// even for an equal kind); a late close of a replaced one leaves its successor alone.
// While a rebind modal is shown the record hotkey and every grab are held off, until it
// goes however it goes. Main thread only.
class ModalPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the window's root")
    Q_PROPERTY(Shown shown READ shown NOTIFY activeModalChanged)
    Q_PROPERTY(QString activeModalID READ activeModalID NOTIFY activeModalChanged)
public:
    // The case of the modal shown: which view the host builds.
    enum class Shown { none, rebind, vocabularyTerm, testMic };
    Q_ENUM(Shown)

    // `mayShow`: whether a modal may be shown now (the window shows them only in its
    // ready layout). `dictionaryInFront`: whether the Dictionary screen is in front with
    // nothing over it, where a failed entry save brings its editor back.
    ModalPresenter(Services services, WindowEnvironment environment, std::function<bool()> mayShow,
        std::function<bool()> dictionaryInFront, QObject* parent = nullptr);
    ~ModalPresenter() override;

    const std::optional<ModalKind>& activeModal() const { return m_activeModal; }
    bool modalShown() const { return m_activeModal.has_value(); }
    // A kind shows its modal in place of the one shown; none closes it.
    void presentModal(const std::optional<ModalKind>& modal) { show(modal, std::nullopt); }
    Q_INVOKABLE void closeModal() { presentModal(std::nullopt); }
    Shown shown() const;
    // The shown kind's case ("rebind", "vocabularyTerm", "testMic"), "" for none.
    QString activeModalName() const;
    // Changes with every request, so a replacement is built anew even when its kind
    // equals the one shown.
    QString activeModalID() const;

    // The editor of the `vocabularyTerm` modal shown, owned by `owner` (its view); null
    // while another modal shows. The same for the `rebind` modal (its save goes to the
    // target's service) and the `testMic` modal.
    Q_INVOKABLE quorvik::EditVocabularyTermModel* makeVocabularyTermEditor(QObject* owner);
    Q_INVOKABLE quorvik::RebindModel* makeRebindEditor(QObject* owner);
    Q_INVOKABLE quorvik::TestMicModel* makeTestMic(QObject* owner);

signals:
    void activeModalChanged();

private:
    void show(const std::optional<ModalKind>& modal, std::optional<QString> error);
    // Takes or releases the window's hold on the hotkeys' capture suppression.
    void holdCaptureSuppression(bool hold);
    std::function<void()> closeIfStill(quint64 generation);
    static QCoro::Task<> saveVocabularyTerm(
        QPointer<ModalPresenter> self, VocabularyManaging* vocabulary, VocabularyTermEdit edit, VocabularyDraft draft);

    Services m_services;
    WindowEnvironment m_environment;
    std::function<bool()> m_mayShow;
    std::function<bool()> m_dictionaryInFront;
    std::optional<ModalKind> m_activeModal;
    // Why the last save of the shown editor's texts failed.
    std::optional<QString> m_activeModalError;
    quint64 m_generation = 0;
    // The hotkey service while the window holds its capture suppression.
    QPointer<HotkeyService> m_captureSuppressionHolder;
};

} // namespace quorvik
