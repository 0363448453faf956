/*
 * Keeps two things in the settings: each user's terms as a JSON array under a key made from the
 * user id, and one shared list of keyterms. save and load must build the key through termsKey to
 * meet at the same entry. The keyterm snapshot has no user in its key, so publishing replaces
 * whatever list was there, and readers get it without decoding the terms.
 */
#include "Vocabulary/VocabularyLocalStore.h"

#include "Config/SettingsKeys.h"
#include "Config/UserDefaults.h"
#include "Logging/Logger.h"
#include "Vocabulary/VocabularyWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace quorvik::VocabularyLocalStore {

namespace {

const Logger& vocabularyStoreLog()
{
    static const Logger logger(LogCategory::vocabularyStore);
    return logger;
}

// Decoding is all or nothing: one element that is not an object or not a valid term rejects the
// whole array, so load never returns part of a dictionary. The element's index goes into the path,
// so an error can name the entry at fault.
tl::expected<QList<VocabularyTerm>, DecodingError> decodeTerms(const QByteArray& data)
{
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return tl::unexpected(DecodingError::dataCorrupted());
    if (!document.isArray())
        return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Array"), {}));
    const QJsonArray array = document.array();
    QList<VocabularyTerm> terms;
    terms.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const CodingPath path { int(i) };
        if (!array.at(i).isObject())
            return tl::unexpected(DecodingError::typeMismatch(QStringLiteral("Dictionary"), path));
        auto term = VocabularyTerm::fromJson(array.at(i).toObject(), path);
        if (!term)
            return tl::unexpected(term.error());
        terms.append(std::move(*term));
    }
    return terms;
}

} // namespace

QString termsKey(const QString& userID)
{
    // Qt leaves "~" unescaped by default, so it is named explicitly. A slash, which would open a
    // settings group, is escaped too: "a/b" becomes "a%2Fb". The result is pure ASCII, which makes
    // the Latin-1 conversion lossless.
    const QByteArray safe = userID.toUtf8().toPercentEncoding(QByteArray(), QByteArray("~"));
    return QString(SettingsKeys::vocabularyTermsPrefix) + QString::fromLatin1(safe);
}

void save(const QList<VocabularyTerm>& terms, const QString& userID, UserDefaults& defaults)
{
    QJsonArray array;
    for (const VocabularyTerm& term : terms)
        array.append(term.toJson());
    // Encoding a JSON array of plain values cannot fail here.
    defaults.setValue(termsKey(userID), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<VocabularyTerm> load(const QString& userID, const UserDefaults& defaults)
{
    const auto data = defaults.dataValue(termsKey(userID));
    // No stored copy is the normal first-run case and is not logged, unlike a copy that fails to
    // decode.
    if (!data)
        return {};
    auto terms = decodeTerms(*data);
    if (!terms) {
        vocabularyStoreLog().error(
            QStringLiteral("Failed to decode local vocabulary: %1"), Public(terms.error().description()));
        return {};
    }
    return *terms;
}

void publishSnapshot(const QList<VocabularyTerm>& terms, UserDefaults& defaults)
{
    const QStringList keyterms = VocabularyWire::keyterms(terms);
    // Terms that yield no keyterms remove the key, which leaves the same state as clearSnapshot.
    if (keyterms.isEmpty())
        defaults.remove(SettingsKeys::vocabularyKeytermsActive);
    else
        defaults.setValue(SettingsKeys::vocabularyKeytermsActive, keyterms);
}

void clearSnapshot(UserDefaults& defaults)
{
    defaults.remove(SettingsKeys::vocabularyKeytermsActive);
}

QStringList keyterms(const UserDefaults& defaults)
{
    // Read as a list: the settings file gives a one-item list back as plain text.
    return defaults.stringListValue(SettingsKeys::vocabularyKeytermsActive).value_or(QStringList {});
}

QStringList keytermsForDictation()
{
    const UserDefaults defaults;
    return keyterms(defaults);
}

} // namespace quorvik::VocabularyLocalStore
