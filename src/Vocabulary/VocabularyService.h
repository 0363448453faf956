#pragma once

#include "Backend/BackendHTTP.h"
#include "Config/AppConstants.h"
#include "Logging/Logger.h"
#include "Vocabulary/VocabularyError.h"
#include "Vocabulary/VocabularyManaging.h"
#include "Vocabulary/VocabularyRemote.h"

#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

namespace quorvik {

class TokenSource;
class UserDefaults;

// The one owner of the signed-in user's personal dictionary. Shows a user's cached
// list at once on attach, brings it up to date from the backend table, sends every
// change there, and after every accepted change rewrites the user's cache and the
// active keyterm snapshot. The list changes only from rows the backend sent back.
//
// Each attach starts a new generation: an operation remembers the generation it
// started in and drops its answer when the user changed meanwhile, so one account's
// rows never reach another account's list, cache or keyterms. Lives on the main thread.
class VocabularyService final : public QObject, public VocabularyManaging {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
public:
    static constexpr qsizetype learningCap = 500;
    static constexpr qsizetype maxLearnedLength = 80; // user-perceived characters

    // `tokens`, `http` and `defaults` must outlive the service. Starts no work.
    VocabularyService(TokenSource& tokens, QUrl endpoint, BackendHTTP& http, UserDefaults& defaults,
        QString apiKey = AppConstants::supabaseAnonKey(), QObject* parent = nullptr);
    ~VocabularyService() override;

    const QList<VocabularyTerm>& terms() const override { return m_terms; }
    bool isLoading() const { return m_loadsInFlight > 0; }
    // The user-facing message of the last failed manual operation; nothing after a success.
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    const std::optional<QString>& userID() const { return m_userID; }

    // Switches to a user's cached list (or, with no id or an empty one, to nobody);
    // fetches nothing. Cancels a running refresh.
    void attach(const std::optional<QString>& userID);
    // Starts a reload in the background, cancelling the one before.
    void refresh();

    QCoro::Task<> load() override;
    QCoro::Task<std::optional<QString>> add(QString term, std::optional<QString> replacement) override;
    QCoro::Task<std::optional<QString>> update(QUuid id, QString term, std::optional<QString> replacement) override;
    QCoro::Task<> deleteTerm(QUuid id) override;
    QCoro::Task<> toggleFavorite(QUuid id) override;
    QCoro::Task<QList<VocabularyTerm>> learn(QStringList phrases) override;
    QCoro::Task<> undoLearned(QList<QUuid> ids) override;

signals:
    void termsChanged();
    void isLoadingChanged();
    void lastErrorChanged();

private:
    QCoro::Task<> loadFor(std::optional<quint64> refreshGeneration, HttpCancellation cancellation);
    QCoro::Task<std::optional<QString>> patch(QUuid id, std::optional<QString> term,
        std::optional<std::optional<QString>> replacement, std::optional<bool> isFavorite, QString action);
    void apply(QList<VocabularyTerm> terms, bool persist);
    // Publishes and logs the failure; its description.
    QString report(const VocabularyError& error, const QString& action);
    void dropped(const QString& action) const;
    void setLastError(std::optional<QString> message);
    void setLoadsInFlight(int count);
    void cancelRefresh();
    static std::optional<QString> normalized(const std::optional<QString>& value);

    Logger m_log { LogCategory::vocabulary };
    QList<VocabularyTerm> m_terms;
    int m_loadsInFlight = 0;
    std::optional<QString> m_lastError;
    std::shared_ptr<VocabularyRemote> m_remote;
    UserDefaults& m_defaults;
    std::optional<QString> m_userID;
    quint64 m_attachGeneration = 0;
    quint64 m_refreshGeneration = 0;
    HttpCancellation m_refreshCancellation;
};

} // namespace quorvik
