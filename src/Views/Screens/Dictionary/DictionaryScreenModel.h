#pragma once

#include "Views/Screens/Dictionary/DictionaryEmptyState.h"
#include "Views/Screens/Dictionary/DictionaryExplainer.h"
#include "Views/Screens/Dictionary/DictionaryTermList.h"
#include "Views/Window/LentCommand.h"
#include "Views/Window/ScreenModel.h"
#include "Vocabulary/VocabularyTerm.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvik {

class UserDefaults;
class VocabularyService;

// The Dictionary screen: the signed-in user's terms filtered by the search text, the
// count and keyterm lines, the footer's status, the empty states, the explainer card
// and its chips, and the pending deletion. It owns no terms: it shows the service's
// list as published and sends every change there (deleting, starring, reloading) or,
// for adding and editing, raises the window's dictionary entry editor. While the
// screen is in front it lends the window New and Find. Loads nothing by itself.
// Main thread only.
class DictionaryScreenModel : public quorvik::ScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool showsSearch READ showsSearch NOTIFY listChanged)
    Q_PROPERTY(quorvik::DictionaryTermList* rows READ rows CONSTANT)
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY listChanged)
    Q_PROPERTY(EmptyState emptyState READ emptyState NOTIFY listChanged)
    Q_PROPERTY(QString emptyGlyph READ emptyGlyph NOTIFY listChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY listChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY listChanged)
    Q_PROPERTY(QString emptyActionTitle READ emptyActionTitle NOTIFY listChanged)
    Q_PROPERTY(QString keytermLine READ keytermLine NOTIFY dictionaryChanged)
    Q_PROPERTY(QString footerStatus READ footerStatus NOTIFY footerChanged)
    Q_PROPERTY(bool footerIsError READ footerIsError NOTIFY footerChanged)
    Q_PROPERTY(bool explainerShown READ explainerShown NOTIFY explainerChanged)
    Q_PROPERTY(QString explainerLearningText READ explainerLearningText NOTIFY explainerChanged)
    Q_PROPERTY(QList<quorvik::DictionaryExplainer::Chip> chips READ chips NOTIFY dictionaryChanged)
    Q_PROPERTY(bool deletePending READ deletePending NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString deleteButtonTitle READ deleteButtonTitle NOTIFY pendingDeleteChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    enum class EmptyState { none, noTerms, noMatches };
    Q_ENUM(EmptyState)

    static constexpr const char* newCommandTitle = "New Dictionary Entry";
    static constexpr const char* findCommandTitle = "Find in Dictionary";
    // From this many terms on the search field shows by itself.
    static constexpr qsizetype searchThreshold = 8;

    // `vocabulary` and `defaults` outlive the screen.
    // Made by the screen's QML over its window's services.
    explicit DictionaryScreenModel(QObject* parent = nullptr);
    DictionaryScreenModel(VocabularyService& vocabulary, UserDefaults& defaults, WindowEnvironment environment,
        QObject* parent = nullptr);
    ~DictionaryScreenModel() override;

    // --- the rules, each a function of what it reads ---
    static bool showsSearch(qsizetype termCount, const QString& query, bool searchRequested);
    // The terms whose term, else whose trimmed replacement, holds the trimmed query in
    // any case; all of them for a blank query. The order stays the service's.
    static QList<VocabularyTerm> filtered(const QList<VocabularyTerm>& terms, const QString& query);
    static QString countLabel(qsizetype count);
    static QString keytermLine(qsizetype count);
    static EmptyState emptyState(qsizetype termCount, qsizetype filteredCount);
    struct FooterStatus {
        QString text;
        bool isError = false;
        bool operator==(const FooterStatus&) const = default;
    };
    // The error before "syncing…"; nothing while neither.
    static std::optional<FooterStatus> footerStatus(const std::optional<QString>& lastError, bool isLoading);
    static QString deleteButtonTitle(const QString& term);

    // --- what the view binds ---
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool showsSearch() const;
    DictionaryTermList* rows() const { return m_rows; }
    QString countLabel() const { return countLabel(m_rows->rowCount()); }
    EmptyState emptyState() const;
    QString emptyGlyph() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptyActionTitle() const;
    QString keytermLine() const { return keytermLine(m_keytermCount); }
    QString footerStatus() const;
    bool footerIsError() const;
    bool explainerShown() const;
    QString explainerLearningText() const;
    // {"id", "label", "help"} of each term chip.
    QList<DictionaryExplainer::Chip> chips() const;
    bool deletePending() const { return m_pendingDelete.has_value(); }
    QString deleteButtonTitle() const;
    const std::optional<VocabularyTerm>& pendingDelete() const { return m_pendingDelete; }
    // In front of the window: lends New and Find while no deletion asks for confirmation.
    bool active() const { return m_active; }
    void setActive(bool active);
    bool learnsFromEdits() const;

    // --- what the view does ---
    // The header's button, the explainer's add chip, the empty state's and New.
    Q_INVOKABLE void addNew();
    // A row's edit or double-click, a term's chip.
    Q_INVOKABLE void edit(const QString& id);
    Q_INVOKABLE void requestDelete(const QString& id);
    // The dialog's destructive button: closes it, then deletes; the row goes when the
    // service republishes its list.
    Q_INVOKABLE void confirmDelete();
    // Cancel, or the dialog dismissed any other way.
    Q_INVOKABLE void cancelDelete();
    // Ignored while the same term's earlier toggle is under way: both would read the
    // same stale star and store the same value.
    Q_INVOKABLE void toggleFavorite(const QString& id);
    Q_INVOKABLE void clearQuery() { setQuery(QString()); }
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void dismissExplainer();
    // Find: shows the search field for the rest of the visit and asks the view to focus
    // it once the field is there.
    Q_INVOKABLE void find();
    // The empty state's button: a new entry, or the search cleared.
    Q_INVOKABLE void emptyAction();

signals:
    void queryChanged();
    // The rows, the count, the search field's and the empty state's inputs.
    void listChanged();
    // The whole dictionary: the keyterm line and the chips.
    void dictionaryChanged();
    void footerChanged();
    void explainerChanged();
    void pendingDeleteChanged();
    void activeChanged();
    void focusSearchRequested();

private:
    void build(const WindowServices& window) override;
    void start(VocabularyService& vocabulary, UserDefaults& defaults, WindowEnvironment environment);
    static QCoro::Task<> runToggle(
        QPointer<DictionaryScreenModel> self, QPointer<VocabularyService> vocabulary, QUuid id);
    static QCoro::Task<> runDelete(QPointer<VocabularyService> vocabulary, QUuid id);

    void termsChanged();
    void updateRows();
    void updateCommands();
    std::optional<VocabularyTerm> termOf(const QString& id) const;

    QPointer<VocabularyService> m_vocabulary;
    UserDefaults* m_defaults = nullptr;
    WindowEnvironment m_environment;
    DictionaryTermList* m_rows = nullptr;
    QString m_query;
    bool m_searchRequested = false;
    qsizetype m_keytermCount = 0;
    std::optional<VocabularyTerm> m_pendingDelete;
    QSet<QUuid> m_togglesUnderWay;
    bool m_active = false;
    LentCommand m_newCommand;
    LentCommand m_findCommand;
};

} // namespace quorvik
