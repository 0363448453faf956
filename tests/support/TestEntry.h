#pragma once

// The tests of one folder share one executable: each test file registers its Qt Test
// class by name, and the runner (TestRunner/main.cpp) runs the one named by its first
// argument in a process of its own, as if that file had its own main().
//
//   QUORVIK_TEST_MAIN(tst_X)          a QApplication when the folder links Qt Widgets,
//                                     else a QGuiApplication
//   QUORVIK_TEST_GUILESS_MAIN(tst_X)  a QCoreApplication
//   QUORVIK_TEST_APPLESS_MAIN(tst_X)  no application object
//   QUORVIK_TEST_CUSTOM_MAIN(tst_X, run)  run(argc, argv) makes the application itself

#include <QCoreApplication>
#include <QTest>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define QUORVIK_TEST_APPLICATION_ QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define QUORVIK_TEST_APPLICATION_ QGuiApplication
#else
#define QUORVIK_TEST_APPLICATION_ QCoreApplication
#endif

namespace quorvik::test {

using TestRun = int (*)(int argc, char** argv);

// Adds a test to the executable's table; false when the name is taken already.
bool registerTest(const char* name, TestRun run);

} // namespace quorvik::test

#define QUORVIK_TEST_REGISTER_(TestObject, run)                                                                        \
    namespace {                                                                                                        \
    [[maybe_unused]] const bool quorvikTestRegistered = ::quorvik::test::registerTest(#TestObject, run);               \
    }

#define QUORVIK_TEST_ENTRY_(TestObject, ...)                                                                           \
    namespace {                                                                                                        \
    int quorvikRunTest(int argc, char** argv)                                                                          \
    {                                                                                                                  \
        QTest::Internal::callInitMain<TestObject>();                                                                   \
        __VA_ARGS__                                                                                                    \
        TestObject test;                                                                                               \
        QTest::setMainSourcePath(__FILE__);                                                                            \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }                                                                                                                  \
    }                                                                                                                  \
    QUORVIK_TEST_REGISTER_(TestObject, &quorvikRunTest)

#define QUORVIK_TEST_APP_(Application)                                                                                 \
    Application app(argc, argv);                                                                                       \
    app.setAttribute(Qt::AA_Use96Dpi, true);

#define QUORVIK_TEST_MAIN(TestObject) QUORVIK_TEST_ENTRY_(TestObject, QUORVIK_TEST_APP_(QUORVIK_TEST_APPLICATION_))
#define QUORVIK_TEST_GUILESS_MAIN(TestObject) QUORVIK_TEST_ENTRY_(TestObject, QUORVIK_TEST_APP_(QCoreApplication))
#define QUORVIK_TEST_APPLESS_MAIN(TestObject) QUORVIK_TEST_ENTRY_(TestObject)
#define QUORVIK_TEST_CUSTOM_MAIN(TestObject, run) QUORVIK_TEST_REGISTER_(TestObject, &run)
