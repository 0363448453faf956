/*
 * Tells which words of a set are correctly spelled, using a Hunspell dictionary read from a
 * folder. The dictionary is loaded once, by prepare() or by the first check that needs it, and is
 * shared from then on. knownWords() filters and sorts the words, then checks them one by one,
 * giving the event loop a turn after each. Each word is split at white space and converted to the
 * dictionary's encoding before Hunspell sees it.
 */
#include "Linux/Desktop/SystemSpellChecker.h"

#include "Utilities/TextUnits.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <hunspell.hxx>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace quorvik {

namespace {

// The dictionary file name of a language code: "en" is Debian's en_US.
QString dictionaryName(const QString& language)
{
    if (language == QLatin1String("en"))
        return QStringLiteral("en_US");
    return language;
}

bool hasLineBreak(const QString& word)
{
    // Looking at the first code point of each grapheme is enough: "\r\n" forms a single grapheme
    // and is caught by its "\r".
    for (const QString& c : TextUnits::graphemes(word)) {
        const char32_t first = c.toUcs4().value(0);
        if ((first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029)
            return true;
    }
    return false;
}

// The pieces of a candidate between white space: Hunspell refuses any string with a space.
QStringList pieces(const QString& candidate)
{
    QStringList out;
    QString current;
    // Goes by code points rather than UTF-16 units, so a character outside the basic plane is not
    // torn into two surrogates.
    for (const char32_t c : candidate.toUcs4()) {
        if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
            if (!current.isEmpty())
                out << current;
            current.clear();
        } else {
            current += QString::fromUcs4(&c, 1);
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}

// Zero length: the sleep is there to return to the event loop, not to pass time.
constexpr std::chrono::milliseconds yieldPause { 0 };

} // namespace

struct SystemSpellChecker::Dictionary {
    std::unique_ptr<Hunspell> hunspell; // nothing when the files are missing
    bool utf8 = true;
    std::string encoding;

    // The word in the dictionary's encoding; nothing when it has no form there.
    std::optional<std::string> encoded(const QString& word) const
    {
        if (utf8)
            return word.toUtf8().toStdString();
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(encoding.c_str(), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        // By default ICU puts a substitute in place of a character the encoding lacks, and
        // Hunspell would then judge a different word. Stopping turns this into an error, and the
        // word counts as unknown.
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        // Leaves 4 bytes for each UTF-16 unit and 4 to spare, so a word of 5 units gets 24 bytes;
        // it is cut to the real length below.
        std::string out(std::size_t(word.size()) * 4 + 4, '\0');
        const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
            reinterpret_cast<const UChar*>(word.utf16()), int32_t(word.size()), &status);
        // Closed before the status is examined, so that the failing path releases the converter
        // too.
        ucnv_close(converter);
        if (U_FAILURE(status))
            return std::nullopt;
        out.resize(std::size_t(length));
        return out;
    }

    bool isKnown(const QString& candidate) const
    {
        if (!hunspell)
            return true;
        // Each piece must be known: "New York" is checked as "New" and then "York". A candidate of
        // white space alone has no pieces and counts as known.
        for (const QString& piece : pieces(candidate)) {
            const auto bytes = encoded(piece);
            if (!bytes || !hunspell->spell(*bytes))
                return false;
        }
        return true;
    }
};

SystemSpellChecker::SystemSpellChecker(QString language, QString dictionaryFolder)
    : m_language(std::move(language))
    , m_folder(std::move(dictionaryFolder))
{
}

SystemSpellChecker::~SystemSpellChecker() = default;

bool SystemSpellChecker::hasDictionary() const
{
    // False before the first load as well as when the files were missing; it does not load
    // anything itself.
    return m_dictionary && m_dictionary->hunspell;
}

std::shared_ptr<SystemSpellChecker::Dictionary> SystemSpellChecker::dictionary()
{
    // A failed load is kept too, so the error is logged once and files installed later are not
    // picked up by this object.
    if (m_dictionary)
        return m_dictionary;
    auto loaded = std::make_shared<Dictionary>();
    const QDir folder(m_folder);
    const QString name = dictionaryName(m_language);
    const QString aff = folder.filePath(name + QStringLiteral(".aff"));
    const QString dic = folder.filePath(name + QStringLiteral(".dic"));
    // Hunspell builds an empty checker from missing files without a word of complaint.
    if (QFileInfo(aff).isReadable() && QFileInfo(dic).isReadable()) {
        loaded->hunspell
            = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        loaded->encoding = loaded->hunspell->get_dict_encoding();
        // Brings the spellings together: "utf-8" and "UTF8" both end as "UTF8". An empty name is
        // treated as UTF-8; any other goes through the ICU converter.
        QString encoding = QString::fromStdString(loaded->encoding).toUpper();
        encoding.remove(QLatin1Char('-'));
        loaded->utf8 = encoding.isEmpty() || encoding == QLatin1String("UTF8");
    } else {
        m_log.error(
            QStringLiteral("Spell-check dictionary for %1 not found; every word counts as known"), Public(m_language));
    }
    m_dictionary = std::move(loaded);
    return m_dictionary;
}

void SystemSpellChecker::prepare()
{
    dictionary();
}

QCoro::Task<QSet<QString>> SystemSpellChecker::knownWords(QSet<QString> words)
{
    QStringList candidates;
    // Words that are empty or hold a line break are dropped here, so they are missing from the
    // result even when there is no dictionary and all other words count as known.
    for (const QString& w : std::as_const(words))
        if (!w.isEmpty() && !hasLineBreak(w))
            candidates << w;
    if (candidates.isEmpty())
        co_return QSet<QString> {};
    // A QSet has no fixed order; sorting makes the order of the checks the same for the same
    // words.
    std::sort(candidates.begin(), candidates.end());

    // Held by the call, so a checker dropped while the call yields frees nothing in use.
    const std::shared_ptr<Dictionary> dict = dictionary();
    QSet<QString> known;
    for (const QString& candidate : std::as_const(candidates)) {
        if (dict->isKnown(candidate))
            known.insert(candidate);
        // One check at a time holds the main thread; other work runs in between.
        auto pause = QCoro::sleepFor(yieldPause);
        // From here on only locals are used, no members, because the checker may be gone when the
        // call resumes.
        co_await pause;
    }
    co_return known;
}

} // namespace quorvik
