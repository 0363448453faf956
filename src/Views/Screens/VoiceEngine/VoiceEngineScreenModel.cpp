/*
 * Joins the engine selection, two model managers and an activation policy into the state of one
 * page. Signals from the services lead to update, which pushes flags and actions into the rows and
 * recomputes the warning; clicks come in through preview and activate and reach the same update.
 * Slow work runs in coroutines that are started and left to themselves, and their results come
 * back as service signals. The service pointers are null until start has run, so whatever reads
 * the selection or a model's state needs start first.
 */
#include "Views/Screens/VoiceEngine/VoiceEngineScreenModel.h"

#include "OnDevice/Parakeet/ParakeetEnginePolicy.h"
#include "OnDevice/Parakeet/ParakeetModelManager.h"
#include "OnDevice/SystemRecognizer/AppleSpeechModelManager.h"
#include "OnDevice/VoiceEngineChoice.h"
#include "Utilities/FireAndForget.h"
#include "Views/Screens/VoiceEngine/VoiceEngineHeroCard.h"

namespace quorvik {

VoiceEngineScreenModel::VoiceEngineScreenModel(QObject* parent)
    : ScreenModel(parent)
{
}

VoiceEngineScreenModel::VoiceEngineScreenModel(VoiceEngineChoice& settings, AppleSpeechModelManager& appleSpeech,
    ParakeetModelManager& parakeet, ParakeetEnginePolicy& policy, QObject* parent)
    : ScreenModel(parent)
{
    start(settings, appleSpeech, parakeet, policy);
}

void VoiceEngineScreenModel::build(const WindowServices& window)
{
    // The window offers the page only with all four.
    if (!window.hasVoiceEngineScreen())
        return;
    const Services& app = window.services();
    start(*app.voiceEngine, *app.appleSpeechModel, *app.parakeetModel, *app.parakeetPolicy);
}

// Shared by the constructor that takes the services and by build. It creates the rows and connects
// the signals, so it is meant to run once for each page.
void VoiceEngineScreenModel::start(VoiceEngineChoice& settings, AppleSpeechModelManager& appleSpeech,
    ParakeetModelManager& parakeet, ParakeetEnginePolicy& policy)
{
    m_settings = &settings;
    m_appleSpeech = &appleSpeech;
    m_parakeet = &parakeet;
    m_policy = &policy;
    // The rows are children of the page and are deleted with it. They must exist before the update
    // below, which dereferences each of them.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i] = new VoiceEngineRowModel(VoiceEngines::allCases[i], this);
    connect(m_settings, &VoiceEngineChoice::selectedChanged, this, [this] {
        // Rows and warning are brought up to date before selectionChanged, so a binding that reads
        // activeRow finds it already marked active.
        update();
        emit selectionChanged();
        // Without a preview the hero follows the selection; with one it stays on the previewed
        // engine, and nothing about it has changed.
        if (!m_previewed)
            emit heroChanged();
    });
    connect(m_appleSpeech, &OnDeviceModelStatus::stateChanged, this, &VoiceEngineScreenModel::update);
    connect(m_parakeet, &OnDeviceModelStatus::stateChanged, this, &VoiceEngineScreenModel::update);
    connect(m_parakeet, &ParakeetModelManager::isModelOnDiskChanged, this, &VoiceEngineScreenModel::update);
    update();
}

VoiceEngineScreenModel::~VoiceEngineScreenModel() = default;

VoiceEngine VoiceEngineScreenModel::selected() const
{
    return m_settings->selected();
}

QList<VoiceEngine> VoiceEngineScreenModel::availableEngines() const
{
    QList<VoiceEngine> engines;
    for (const VoiceEngine engine : VoiceEngines::allCases)
        if (engine != selected())
            engines.append(engine);
    return engines;
}

std::optional<VoiceEngineWarning> VoiceEngineScreenModel::activeWarning() const
{
    switch (selected()) {
    case VoiceEngine::cloud:
        return std::nullopt;
    case VoiceEngine::appleSpeech:
        return VoiceEngineStatus::warning(m_appleSpeech->state());
    case VoiceEngine::parakeet:
        return VoiceEngineStatus::warning(m_parakeet->state());
    }
    return std::nullopt;
}

// The cloud has no model to wait for, so it leaves the switch and gets Activate. Parakeet also
// passes whether its files are on disk, which tells a failed load from a failed download.
VoiceEngineRowAction VoiceEngineScreenModel::action(VoiceEngine engine) const
{
    switch (engine) {
    case VoiceEngine::cloud:
        break;
    case VoiceEngine::appleSpeech:
        return VoiceEngineStatus::rowAction(m_appleSpeech->state());
    case VoiceEngine::parakeet:
        return VoiceEngineStatus::rowAction(m_parakeet->state(), m_parakeet->isModelOnDisk());
    }
    return VoiceEngineRowActions::Activate {};
}

VoiceEngineHeroCard::Content VoiceEngineScreenModel::hero() const
{
    return VoiceEngineHeroCard::content(heroEngine());
}

VoiceEngineRowModel* VoiceEngineScreenModel::row(VoiceEngine engine) const
{
    for (VoiceEngineRowModel* row : m_rows)
        if (row->engineValue() == engine)
            return row;
    return nullptr;
}

VoiceEngineRowModel* VoiceEngineScreenModel::activeRow() const
{
    return row(selected());
}

QList<QObject*> VoiceEngineScreenModel::availableRows() const
{
    QList<QObject*> rows;
    for (const VoiceEngine engine : availableEngines())
        rows.append(row(engine));
    return rows;
}

QString VoiceEngineScreenModel::warningActionTitle() const
{
    return m_warning && m_warning->action ? VoiceEngineStatus::title(*m_warning->action) : QString();
}

// Recomputes everything from the services instead of applying a difference, so it may run after
// any signal and as often as needed. The rows and the warning comparison keep quiet when nothing
// changed.
void VoiceEngineScreenModel::update()
{
    const VoiceEngine active = selected();
    // Without a preview this is the selected engine, so its row counts as the previewed one too.
    const VoiceEngine hero = heroEngine();
    for (VoiceEngineRowModel* row : m_rows) {
        const VoiceEngine engine = row->engineValue();
        // The active row offers no action of its own: its problems go to the warning.
        row->update(engine == active, engine == hero,
            engine == active ? VoiceEngineRowAction(VoiceEngineRowActions::Activate {}) : action(engine));
    }
    auto warning = activeWarning();
    if (warning != m_warning) {
        // Stored before the signal because the warning's getters read m_warning, not the services.
        m_warning = std::move(warning);
        emit warningChanged();
    }
}

void VoiceEngineScreenModel::show()
{
    fireAndForget(refreshOnShow(QPointer(this)));
}

QCoro::Task<> VoiceEngineScreenModel::refreshOnShow(QPointer<VoiceEngineScreenModel> self)
{
    self->m_parakeet->refresh();
    using Kind = AppleSpeechModelState::Kind;
    // Read only after Parakeet's refresh, which runs in every case. The states left over, such as
    // ready, failed or notDownloaded, are looked at again.
    const Kind kind = self->m_appleSpeech->state().kind;
    if (kind == Kind::downloading || kind == Kind::checking || kind == Kind::unsupportedOS)
        co_return;
    // The refresh is the manager's, which outlives the page: nothing of the page is
    // touched after it.
    auto refresh = self->m_appleSpeech->refresh();
    co_await refresh;
}

void VoiceEngineScreenModel::preview(const QString& engine)
{
    if (const auto value = VoiceEngines::fromRawValue(engine))
        preview(*value);
}

void VoiceEngineScreenModel::preview(VoiceEngine engine)
{
    if (m_previewed == engine)
        return;
    // A first click on the selected engine sets the preview but leaves the hero as it was, so no
    // heroChanged follows. From then on the hero stays on that engine even when the selection
    // moves.
    const VoiceEngine before = heroEngine();
    m_previewed = engine;
    update();
    if (heroEngine() != before)
        emit heroChanged();
}

void VoiceEngineScreenModel::activate(const QString& engine)
{
    if (const auto value = VoiceEngines::fromRawValue(engine))
        activate(*value);
}

void VoiceEngineScreenModel::activate(VoiceEngine engine)
{
    // Comes first so that the hero and row respond to the click even if the model takes long to
    // install or the install fails.
    preview(engine);
    switch (engine) {
    case VoiceEngine::cloud:
        m_settings->select(VoiceEngine::cloud);
        return;
    case VoiceEngine::appleSpeech:
        // Hands over guarded pointers to the services and nothing of the page, so the install can
        // go on after the page is destroyed.
        fireAndForget(activateAppleSpeech(QPointer(m_settings), QPointer(m_appleSpeech)));
        return;
    case VoiceEngine::parakeet:
        // The policy selects Parakeet itself, and only when the choice did not change
        // while the model was made ready.
        fireAndForget(m_policy->activate());
        return;
    }
}

// Static, with its pointers taken by value: the coroutine keeps its own copies across the wait,
// where references to the caller's temporaries would dangle.
QCoro::Task<> VoiceEngineScreenModel::activateAppleSpeech(
    QPointer<VoiceEngineChoice> settings, QPointer<AppleSpeechModelManager> appleSpeech)
{
    // A ready model is selected without waiting, so no newer choice can come in between.
    if (appleSpeech->state().isReady()) {
        settings->select(VoiceEngine::appleSpeech);
        co_return;
    }
    // A choice made while the model installs wins over this older click.
    const VoiceEngine noted = settings->selected();
    auto install = appleSpeech->install();
    const bool installed = co_await install;
    // The settings may be gone after the wait, hence the null test before they are read. With
    // cloud noted, a switch to Parakeet during the install makes the comparison fail and Parakeet
    // stays selected.
    if (installed && settings && settings->selected() == noted)
        settings->select(VoiceEngine::appleSpeech);
}

// Calls the managers directly, not activate: the engine is already selected, so there is nothing
// to select afterwards and the preview stays where it is.
void VoiceEngineScreenModel::repairActiveEngine()
{
    switch (selected()) {
    case VoiceEngine::cloud:
        return;
    case VoiceEngine::appleSpeech:
        fireAndForget(m_appleSpeech->install());
        return;
    case VoiceEngine::parakeet:
        fireAndForget(m_parakeet->install());
        return;
    }
}

} // namespace quorvik
