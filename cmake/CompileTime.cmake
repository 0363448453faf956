# What keeps a build short: a fast linker, headers parsed once per target, and the
# libraries compiled a batch of files at a time. Every preset uses the same, so code
# that only builds thanks to one of them is seen everywhere alike.

# mold (or lld) links the libraries and the test programs many times faster than ld.bfd.
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX -fuse-ld=${linker} QUORVIK_HAS_LINKER_${linker})
  if(QUORVIK_HAS_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# What the dynamic loader does at every launch: our libraries bind calls to their own
# functions at link time (as Qt's do), so the loader looks up only what they take from
# others, and a library names only the libraries it really uses.
function(quorvik_linked_for_startup target)
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic-functions -Wl,--as-needed)
endfunction()

option(QUORVIK_PRECOMPILE "Precompile the Qt, QCoro and standard headers most files include" ON)

# The headers most of our files include, parsed once per target instead of once a file.
set(QUORVIK_PRECOMPILED_HEADERS
  <algorithm> <chrono> <cstdint> <functional> <memory> <mutex> <optional> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QHash> <QJsonArray> <QJsonDocument>
  <QJsonObject> <QList> <QObject> <QPointer> <QSet> <QString> <QStringList> <QUrl> <QUuid>
  <QCoro/QCoroTask> <tl/expected.hpp>)
# ... and those of the tests.
set(QUORVIK_PRECOMPILED_TEST_HEADERS <QtTest> <QSignalSpy> <QTemporaryDir>)

# quorvik_precompile(target [TEST]): the target's files get the common headers (and the
# test headers) precompiled.
function(quorvik_precompile target)
  cmake_parse_arguments(arg "TEST" "" "" ${ARGN})
  if(NOT QUORVIK_PRECOMPILE)
    return()
  endif()
  set(headers ${QUORVIK_PRECOMPILED_HEADERS})
  if(arg_TEST)
    list(APPEND headers ${QUORVIK_PRECOMPILED_TEST_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# The libraries and the test folders compile a batch of files as one: each file's headers are
# then parsed once per batch. Small batches keep an error's context readable.
option(QUORVIK_UNITY "Compile the libraries and the tests in batches of files (unity build)" ON)
set(QUORVIK_UNITY_BATCH 16 CACHE STRING "Files per batch of a unity build")
function(quorvik_batched target)
  if(QUORVIK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QUORVIK_UNITY_BATCH})
    # g++ takes a batched file for a header and then warns about every type from an
    # anonymous namespace that a coroutine frame holds.
    target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
  endif()
endfunction()

# The sanitizers instrument the program's own code: the libraries and the program.
# Test code links their runtime but is not instrumented itself, which halves what a
# sanitized build compiles; a fault in the program still stops the test that hit it.
set(QUORVIK_SANITIZE "" CACHE STRING "Sanitizers for the program's own code, for example address,undefined")
set(QUORVIK_SANITIZE_OPTIONS)
if(QUORVIK_SANITIZE)
  add_link_options(-fsanitize=${QUORVIK_SANITIZE})
  add_compile_options(-fno-omit-frame-pointer)
  # The first undefined behaviour ends the test instead of scrolling past.
  set(QUORVIK_SANITIZE_OPTIONS -fsanitize=${QUORVIK_SANITIZE} -fno-sanitize-recover=undefined)
endif()
function(quorvik_sanitized target)
  target_compile_options(${target} PRIVATE ${QUORVIK_SANITIZE_OPTIONS})
endfunction()
