/*
 * Supplies the fixed English texts of the Ask overview, built anew on each call with no state
 * kept. Only the steps vary, by the binding passed in. For an example, having a service or not
 * decides both its id and the wording of its line.
 */
#include "Views/Screens/Ask/AskScreenContent.h"

#include "Views/Components/KeyboardShortcutDisplay.h"

namespace quorvik::AskScreenContent {

QString Example::id() const
{
    // Built from service and text alone, so two examples equal in both would share an id even with
    // different symbols.
    return service.value_or(QStringLiteral("answer")) + u':' + text;
}

QString Example::shownText() const
{
    return exampleText(*this);
}

QList<FlowStep> flowSteps(const HotkeyBinding& binding)
{
    // The numbers are written by hand, so a step put in the middle means renumbering those after
    // it.
    return {
        { 1, QStringLiteral("Press ") + KeyboardShortcutDisplay::titlePhrase(binding),
            QStringLiteral("Start Ask from any app") },
        { 2, QStringLiteral("Speak naturally"), QStringLiteral("Ask or request a search") },
        { 3, binding.usesFunctionModifier() ? QStringLiteral("Press Right Ctrl") : QStringLiteral("Press Super"),
            QStringLiteral("Submit when you\u2019re done") },
    };
}

QString exampleText(const Example& example)
{
    if (example.service)
        return *example.service + QStringLiteral(" \u00B7 ") + example.text;
    return u'\u201C' + example.text + u'\u201D';
}

QList<Example> quickAnswerExamples()
{
    // Without a service their ids start with "answer:" and their lines are shown in quotes.
    return {
        { std::nullopt, QStringLiteral("What\u2019s the weather tomorrow?"), QStringLiteral("cloud.sun.fill") },
        { std::nullopt, QStringLiteral("What\u2019s the latest AI news?"), QStringLiteral("newspaper.fill") },
    };
}

QList<Example> safeActionExamples()
{
    return {
        { QStringLiteral("YouTube"), QStringLiteral("Search for yoga workouts"),
            QStringLiteral("play.rectangle.fill") },
        { QStringLiteral("Amazon"), QStringLiteral("Find a standing desk"), QStringLiteral("cart.fill") },
        { QStringLiteral("Maps"), QStringLiteral("Find nearby sushi"), QStringLiteral("map.fill") },
    };
}

} // namespace quorvik::AskScreenContent
