/*
 * Holds the state of the window's modal and builds the editor model that matches it. Opening,
 * closing and bringing back a failed entry all go through show(), which raises m_generation,
 * adjusts the capture suppression and then signals the change. Each editor gets a close callback
 * tied to the generation it was built in. A vocabulary save starts after its editor has closed and
 * may call show() again with the error.
 */
#include "Views/Modals/ModalPresenter.h"

#include "Hotkeys/HotkeyService.h"
#include "Utilities/FireAndForget.h"
#include "Views/Modals/RebindRules.h"
#include "Vocabulary/VocabularyManaging.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

#include <utility>

namespace quorvik {

ModalPresenter::ModalPresenter(Services services, WindowEnvironment environment, std::function<bool()> mayShow,
    std::function<bool()> dictionaryInFront, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_environment(std::move(environment))
    , m_mayShow(std::move(mayShow))
    , m_dictionaryInFront(std::move(dictionaryInFront))
{
}

ModalPresenter::~ModalPresenter()
{
    // The window can go while a rebind modal is still shown; without this the suppression it began
    // would stay in force.
    holdCaptureSuppression(false);
}

void ModalPresenter::show(const std::optional<ModalKind>& modal, std::optional<QString> error)
{
    if (!modal && !m_activeModal)
        return;
    // Only opening is gated. A refused request leaves the modal already shown in place, and
    // closing works whatever mayShow answers.
    if (modal && m_mayShow && !m_mayShow())
        return;
    m_activeModal = modal;
    m_activeModalError = std::move(error);
    // Raised before the signal, so views that react to it read the new ID and editors built then
    // close the right modal.
    ++m_generation;
    holdCaptureSuppression(m_activeModal && m_activeModal->rebindTarget());
    emit activeModalChanged();
}

ModalPresenter::Shown ModalPresenter::shown() const
{
    if (!m_activeModal)
        return Shown::none;
    if (m_activeModal->rebindTarget())
        return Shown::rebind;
    return m_activeModal->vocabularyTermEdit() ? Shown::vocabularyTerm : Shown::testMic;
}

QString ModalPresenter::activeModalName() const
{
    return m_activeModal ? m_activeModal->caseName() : QString();
}

QString ModalPresenter::activeModalID() const
{
    // Two requests for the same kind differ only in the suffix, such as "#1" and "#2".
    return m_activeModal ? m_activeModal->id() + QLatin1Char('#') + QString::number(m_generation) : QString();
}

EditVocabularyTermModel* ModalPresenter::makeVocabularyTermEditor(QObject* owner)
{
    const VocabularyTermEdit* shown = m_activeModal ? m_activeModal->vocabularyTermEdit() : nullptr;
    if (!shown)
        return nullptr;
    // Copied because the save callback is used after show() has replaced or cleared m_activeModal,
    // when the pointer would dangle.
    const VocabularyTermEdit edit = *shown;
    QPointer<ModalPresenter> self(this);
    VocabularyManaging* vocabulary = m_services.vocabulary;
    auto onSave = [self, vocabulary, edit](const VocabularyDraft& draft) {
        if (!vocabulary)
            return;
        // Started once the editor has closed: the save runs after the form is gone, and
        // even when the window goes meanwhile.
        QTimer::singleShot(0, QCoreApplication::instance(),
            [self, vocabulary, edit, draft] { fireAndForget(saveVocabularyTerm(self, vocabulary, edit, draft)); });
    };
    auto* model = new EditVocabularyTermModel(
        edit, m_environment, std::move(onSave), closeIfStill(m_generation), m_activeModalError, owner ? owner : this);
    // The QObject parent decides the model's lifetime; the QML garbage collector must not delete
    // an object returned from an invokable.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

RebindModel* ModalPresenter::makeRebindEditor(QObject* owner)
{
    const RebindTarget* shown = m_activeModal ? m_activeModal->rebindTarget() : nullptr;
    if (!shown)
        return nullptr;
    const RebindTarget target = *shown;
    const RebindRules rules(m_services.hotkeys, m_services.transforms);
    // The callbacks capture the rules and the target by value, so they do not depend on
    // m_activeModal staying as it is.
    RebindModel::Services inputs {
        .target = target,
        .initial = rules.currentBinding(target),
        .requiredModifiers = RebindRules::requiredModifiers(target),
        .allowsBareModifier = RebindRules::allowsBareModifier(target),
        .allowsFunctionModifier = RebindRules::allowsFunctionModifier(target),
        .conflict = [rules, target](const HotkeyBinding& binding) { return rules.conflictLabel(target, binding); },
        .onSave = [rules, target](const HotkeyBinding& binding) { return rules.applyRebind(target, binding); },
        .keyCodeOf = m_services.keyCode,
        .modifierFlagsOf = m_services.modifierFlags,
    };
    auto* model = new RebindModel(std::move(inputs), m_environment, closeIfStill(m_generation), owner ? owner : this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

TestMicModel* ModalPresenter::makeTestMic(QObject* owner)
{
    if (!m_activeModal || !m_activeModal->isTestMic())
        return nullptr;
    auto* model = new TestMicModel(m_services.micLevel, {}, closeIfStill(m_generation), owner ? owner : this);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

std::function<void()> ModalPresenter::closeIfStill(quint64 generation)
{
    // An editor built in generation 4 and replaced in generation 5 compares 4 with 5 when it
    // closes late, and does nothing.
    QPointer<ModalPresenter> self(this);
    return [self, generation] {
        if (self && self->m_generation == generation)
            self->closeModal();
    };
}

void ModalPresenter::holdCaptureSuppression(bool hold)
{
    // The holder doubles as the flag for the hold, so begin and end stay paired: one rebind modal
    // replacing another keeps the same hold. If the service is destroyed the pointer turns null
    // and there is nothing to release.
    if (hold == bool(m_captureSuppressionHolder))
        return;
    if (!hold) {
        // Held weakly: a window deleted late may outlive the service.
        if (QPointer<HotkeyService> service = std::exchange(m_captureSuppressionHolder, nullptr))
            service->endCaptureSuppression();
        return;
    }
    if (!m_services.hotkeys)
        return;
    m_captureSuppressionHolder = m_services.hotkeys;
    m_services.hotkeys->beginCaptureSuppression();
}

// Static and with its arguments by value: they live in the coroutine across the await, so the save
// can finish after the presenter is deleted. A reference could dangle there.
QCoro::Task<> ModalPresenter::saveVocabularyTerm(
    QPointer<ModalPresenter> self, VocabularyManaging* vocabulary, VocabularyTermEdit edit, VocabularyDraft draft)
{
    // The replacement goes as a value even when empty: an update then clears it.
    std::optional<QString> failure;
    if (edit.id) {
        auto updating = vocabulary->update(*edit.id, draft.term, draft.replacement);
        failure = co_await updating;
    } else {
        auto adding = vocabulary->add(draft.term, draft.replacement);
        failure = co_await adding;
    }
    // A failure would lose what was typed: the editor comes back with it and the
    // reason, unless something else is on screen by now.
    if (!failure || !self || !self->m_dictionaryInFront || !self->m_dictionaryInFront())
        co_return;
    // Keeps the original id, so a retry after a failed update is again an update and one after a
    // failed add is again an add.
    self->show(ModalKind::vocabularyTerm({ edit.id, draft.term, draft.replacement }), failure);
}

} // namespace quorvik
