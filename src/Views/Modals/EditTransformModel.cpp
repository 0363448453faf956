/*
 * Keeps the four texts as typed and derives the rest from them on demand: the counter, the size
 * message, whether Save is off and the draft to store. Every setter goes through setText, whose
 * changed() signal refreshes the bindings and runs formChanged. Trimming happens only in draft(),
 * so the fields never change under the user's cursor.
 */
#include "Views/Modals/EditTransformModel.h"

#include "Utilities/TextUnits.h"

namespace quorvik {

EditTransformModel::EditTransformModel(
    Mode mode, Initial initial, WindowEnvironment environment, OnSave onSave, OnClose onClose, QObject* parent)
    : ModalFormModel(std::move(environment), std::move(onClose), parent)
    , m_mode(mode)
    , m_onSave(std::move(onSave))
    , m_name(std::move(initial.name))
    , m_description(std::move(initial.description))
    , m_prompt(std::move(initial.prompt))
    , m_glyph(std::move(initial.glyph))
{
    connect(this, &EditTransformModel::changed, this, &EditTransformModel::formChanged);
    // No changed() has fired yet, so the initial texts are taken into account by hand. The fields
    // are set and this class's overrides are in effect by now, which would not hold in the base
    // constructor.
    formChanged();
}

void EditTransformModel::setText(QString& field, const QString& value)
{
    // An equal value emits nothing, so a view writing back what it has just read sets off no
    // further round of updates.
    if (field == value)
        return;
    field = value;
    emit changed();
}

void EditTransformModel::setName(const QString& name)
{
    setText(m_name, name);
}

void EditTransformModel::setDescription(const QString& description)
{
    setText(m_description, description);
}

void EditTransformModel::setPrompt(const QString& prompt)
{
    setText(m_prompt, prompt);
}

void EditTransformModel::setGlyph(const QString& glyph)
{
    setText(m_glyph, glyph);
}

QString EditTransformModel::title() const
{
    return m_mode == Mode::create ? QStringLiteral("New transform") : QStringLiteral("Edit transform");
}

QString EditTransformModel::subtitle() const
{
    return QStringLiteral("Customize the name, description, and prompt that fires when this transform runs.");
}

QString EditTransformModel::primaryTitle() const
{
    return m_mode == Mode::create ? QStringLiteral("Create") : QStringLiteral("Save");
}

QString EditTransformModel::saveCommandTitle() const
{
    return m_mode == Mode::create ? QStringLiteral("Create Transform") : QStringLiteral("Save Transform");
}

QStringList EditTransformModel::glyphChoices()
{
    return { QStringLiteral("sparkles"), QStringLiteral("pencil"), QStringLiteral("text.justify.left"),
        QStringLiteral("bubble.left"), QStringLiteral("list.bullet"), QStringLiteral("envelope"),
        QStringLiteral("wand.and.stars") };
}

QString EditTransformModel::glyphName(const QString& glyph)
{
    // The keys match glyphChoices(). A tile added there without an entry here would be called by
    // its raw symbol name.
    static const QHash<QString, QString> names {
        { QStringLiteral("sparkles"), QStringLiteral("Sparkles") },
        { QStringLiteral("pencil"), QStringLiteral("Pencil") },
        { QStringLiteral("text.justify.left"), QStringLiteral("Left-aligned text") },
        { QStringLiteral("bubble.left"), QStringLiteral("Speech bubble") },
        { QStringLiteral("list.bullet"), QStringLiteral("Bulleted list") },
        { QStringLiteral("envelope"), QStringLiteral("Envelope") },
        { QStringLiteral("wand.and.stars"), QStringLiteral("Magic wand") },
    };
    return names.value(glyph, glyph);
}

int EditTransformModel::promptLength() const
{
    // Counts the prompt as typed, so surrounding spaces use up the limit even though draft()
    // removes them.
    return static_cast<int>(TextUnits::graphemeCount(m_prompt));
}

QString EditTransformModel::counterText() const
{
    return QString::number(promptLength()) + QStringLiteral(" / ") + QString::number(promptLimit);
}

qsizetype EditTransformModel::storedBytes() const
{
    // Measures the trimmed draft, because that is what a save hands over. The prompt's counter and
    // this size can therefore disagree about surrounding blanks.
    const TransformDraft stored = draft();
    return stored.name.toUtf8().size() + stored.description.toUtf8().size() + stored.prompt.toUtf8().size()
        + stored.glyph.toUtf8().size();
}

QString EditTransformModel::sizeMessage() const
{
    const qsizetype bytes = storedBytes();
    if (bytes <= storedByteLimit)
        return {};
    // Rounded up, so a text just past the limit never reads as within it.
    const qsizetype kilobytes = (bytes + 1023) / 1024;
    // The limit of 32768 bytes is itself allowed. At 32769 the sum is 33792 / 1024 = 33, so the
    // text says 33 KB against 32 KB, where rounding down would say 32 against 32.
    return QStringLiteral("Too large to save: %1 KB of text, %2 KB at most").arg(kilobytes).arg(storedByteLimit / 1024);
}

bool EditTransformModel::saveDisabled() const
{
    // Name and prompt must hold more than whitespace. The description may stay empty, and the
    // glyph counts only towards the size.
    if (TextUnits::trimWhitespaceAndNewlines(m_name).isEmpty())
        return true;
    if (TextUnits::trimWhitespaceAndNewlines(m_prompt).isEmpty())
        return true;
    return overLimit() || storedBytes() > storedByteLimit;
}

TransformDraft EditTransformModel::draft() const
{
    // The glyph is an identifier rather than typed prose, so it goes out untrimmed.
    return { TextUnits::trimWhitespaceAndNewlines(m_name), TextUnits::trimWhitespaceAndNewlines(m_description),
        TextUnits::trimWhitespaceAndNewlines(m_prompt), m_glyph };
}

bool EditTransformModel::handOver()
{
    // Calling an empty std::function would throw, so a form made without a save callback skips the
    // call.
    if (m_onSave)
        m_onSave(draft());
    return true;
}

} // namespace quorvik
