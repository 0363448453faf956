// quorvik_atspi_tree PID: prints the accessible elements of the AT-SPI bus's
// application with that process id, one "role<TAB>name" line each (and "<TAB>description"
// after it when the element has one), depth first; exits 1 when the bus has no such
// application. quorvik_atspi_tree PID press NAME: does the press (else the first action)
// of the first element of that name that has an action, as a screen reader would; exits
// 1 when there is none. quorvik_atspi_tree PID selected: prints only the elements whose
// state is selected; quorvik_atspi_tree PID checked: those whose state is checked (a
// switch that is on); focused: the element with the keyboard focus; showing: those
// reported as showing (what is hidden is not). A program cannot read its own tree this way:
// its bridge answers on the thread that would be waiting for the answer.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Enough for a window's whole tree; a runaway tree stops here.
constexpr int elementLimit = 5000;

void printLine(AtspiAccessible* element)
{
    gchar* role = atspi_accessible_get_role_name(element, nullptr);
    gchar* name = atspi_accessible_get_name(element, nullptr);
    gchar* description = atspi_accessible_get_description(element, nullptr);
    if (description && *description)
        std::printf("%s\t%s\t%s\n", role ? role : "", name ? name : "", description);
    else
        std::printf("%s\t%s\n", role ? role : "", name ? name : "");
    g_free(role);
    g_free(name);
    g_free(description);
}

bool hasState(AtspiAccessible* element, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(element);
    const bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

// `only`: print just the elements in that state; ATSPI_STATE_INVALID prints all.
void walk(AtspiAccessible* element, int& seen, AtspiStateType only)
{
    if (++seen > elementLimit)
        return;
    if (only == ATSPI_STATE_INVALID || hasState(element, only))
        printLine(element);
    const gint count = atspi_accessible_get_child_count(element, nullptr);
    for (gint i = 0; i < count && seen <= elementLimit; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr);
        if (!child)
            continue;
        walk(child, seen, only);
        g_object_unref(child);
    }
}

// The first element of that name below `element` with an action, done.
bool press(AtspiAccessible* element, const char* name, int& seen)
{
    if (++seen > elementLimit)
        return false;
    gchar* own = atspi_accessible_get_name(element, nullptr);
    const bool named = own && std::strcmp(own, name) == 0;
    g_free(own);
    if (named) {
        AtspiAction* action = atspi_accessible_get_action_iface(element);
        if (action) {
            // A page tab lists SetFocus before Press: the press is looked for by
            // name, as a screen reader does, and the first action is only the fallback.
            const gint count = atspi_action_get_n_actions(action, nullptr);
            gint chosen = 0;
            for (gint i = 0; i < count; ++i) {
                gchar* actionName = atspi_action_get_action_name(action, i, nullptr);
                const bool isPress = actionName && std::strcmp(actionName, "Press") == 0;
                g_free(actionName);
                if (isPress) {
                    chosen = i;
                    break;
                }
            }
            const bool done = count > 0 && atspi_action_do_action(action, chosen, nullptr);
            g_object_unref(action);
            if (done)
                return true;
        }
    }
    const gint count = atspi_accessible_get_child_count(element, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr);
        if (!child)
            continue;
        const bool done = press(child, name, seen);
        g_object_unref(child);
        if (done)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const bool pressing = argc == 4 && std::strcmp(argv[2], "press") == 0;
    const bool selectedOnly = argc == 3 && std::strcmp(argv[2], "selected") == 0;
    const bool checkedOnly = argc == 3 && std::strcmp(argv[2], "checked") == 0;
    const bool focusedOnly = argc == 3 && std::strcmp(argv[2], "focused") == 0;
    const bool showingOnly = argc == 3 && std::strcmp(argv[2], "showing") == 0;
    if (argc != 2 && !pressing && !selectedOnly && !checkedOnly && !focusedOnly && !showingOnly)
        return 2;
    AtspiStateType only = ATSPI_STATE_INVALID;
    if (selectedOnly)
        only = ATSPI_STATE_SELECTED;
    else if (checkedOnly)
        only = ATSPI_STATE_CHECKED;
    else if (focusedOnly)
        only = ATSPI_STATE_FOCUSED;
    else if (showingOnly)
        only = ATSPI_STATE_SHOWING;
    const long pid = std::strtol(argv[1], nullptr, 10);
    if (atspi_init() > 1)
        return 2;
    atspi_set_timeout(2000, 5000);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    int found = 0;
    const gint count = desktop ? atspi_accessible_get_child_count(desktop, nullptr) : 0;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == guint(pid)) {
            int seen = 0;
            if (!pressing) {
                walk(application, seen, only);
                ++found;
            } else if (press(application, argv[3], seen)) {
                ++found;
            }
        }
        g_object_unref(application);
    }
    std::fflush(stdout);
    if (desktop)
        g_object_unref(desktop);
    return found ? 0 : 1;
}
