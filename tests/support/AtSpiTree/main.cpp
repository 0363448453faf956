// quorvik_atspi_tree PID: prints the accessible elements of the AT-SPI bus's
// application with that process id, one "role<TAB>name" line each, depth first; exits 1
// when the bus has no such application. A program cannot read its own tree this way:
// its bridge answers on the thread that would be waiting for the answer.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Enough for a window's whole tree; a runaway tree stops here.
constexpr int elementLimit = 5000;

void printLine(AtspiAccessible* element)
{
    gchar* role = atspi_accessible_get_role_name(element, nullptr);
    gchar* name = atspi_accessible_get_name(element, nullptr);
    std::printf("%s\t%s\n", role ? role : "", name ? name : "");
    g_free(role);
    g_free(name);
}

void walk(AtspiAccessible* element, int& seen)
{
    if (++seen > elementLimit)
        return;
    printLine(element);
    const gint count = atspi_accessible_get_child_count(element, nullptr);
    for (gint i = 0; i < count && seen <= elementLimit; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, nullptr);
        if (!child)
            continue;
        walk(child, seen);
        g_object_unref(child);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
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
            walk(application, seen);
            ++found;
        }
        g_object_unref(application);
    }
    std::fflush(stdout);
    if (desktop)
        g_object_unref(desktop);
    return found ? 0 : 1;
}
