// The main() of every folder's test executable: `<Folder>_tests tst_Name [Qt Test
// arguments]` runs that one test class; with no name it lists the classes it holds.

#include "support/TestEntry.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quorvik::test {

namespace {

std::map<std::string, TestRun>& table()
{
    static std::map<std::string, TestRun> tests;
    return tests;
}

} // namespace

bool registerTest(const char* name, TestRun run)
{
    return table().emplace(name, run).second;
}

} // namespace quorvik::test

int main(int argc, char** argv)
{
    const auto& tests = quorvik::test::table();
    // A test that starts itself again names its class as Qt does, with the namespace
    // of its file in front ("ClipboardStoreTests::tst_ClipboardStore").
    std::string name = argc >= 2 ? argv[1] : "";
    if (const auto scope = name.rfind("::"); scope != std::string::npos)
        name.erase(0, scope + 2);
    const auto found = argc >= 2 ? tests.find(name) : tests.end();
    if (found == tests.end()) {
        if (argc >= 2)
            std::fprintf(stderr, "%s holds no test class named %s. It holds:\n", argv[0], argv[1]);
        else
            std::fprintf(stderr, "Name the test class to run. %s holds:\n", argv[0]);
        for (const auto& [name, run] : tests)
            std::fprintf(stderr, "  %s\n", name.c_str());
        return 2;
    }

    // The program name the test sees is the one it had as a program of its own
    // ("<Folder>_tst_Name" beside this executable), so its application name does not
    // change with the grouping.
    std::string program = argv[0];
    const std::string suffix = "tests";
    if (program.size() >= suffix.size() && program.compare(program.size() - suffix.size(), suffix.size(), suffix) == 0)
        program.replace(program.size() - suffix.size(), suffix.size(), found->first);
    std::vector<char*> arguments;
    arguments.push_back(program.data());
    std::copy(argv + 2, argv + argc, std::back_inserter(arguments));
    arguments.push_back(nullptr);
    return found->second(argc - 1, arguments.data());
}
