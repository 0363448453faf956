# The speech library of the Parakeet engine: sherpa-onnx's shared libraries, which
# scripts/setup unpacks from npm's package at the pinned version into a folder of the
# program's own. They are copied beside the program in the build tree ("sherpa-onnx/")
# and installed into lib/quorvik/sherpa-onnx; the program opens them at run time, so a
# build without them still works, with Parakeet unavailable.
set(QUORVIK_SHERPA_ONNX_DIR "/opt/quorvik/sherpa-onnx-${QUORVIK_SHERPA_ONNX_VERSION}" CACHE PATH
    "Folder holding libsherpa-onnx-c-api.so and libonnxruntime.so (scripts/setup fills it)")
set(QUORVIK_SHERPA_ONNX_BUILD_DIR ${CMAKE_BINARY_DIR}/sherpa-onnx)
set(sherpa_onnx_libraries
    ${QUORVIK_SHERPA_ONNX_DIR}/libsherpa-onnx-c-api.so ${QUORVIK_SHERPA_ONNX_DIR}/libonnxruntime.so)
if(EXISTS ${QUORVIK_SHERPA_ONNX_DIR}/libsherpa-onnx-c-api.so AND EXISTS ${QUORVIK_SHERPA_ONNX_DIR}/libonnxruntime.so)
  file(COPY ${sherpa_onnx_libraries} DESTINATION ${QUORVIK_SHERPA_ONNX_BUILD_DIR})
  install(FILES ${sherpa_onnx_libraries} DESTINATION ${QUORVIK_LIBDIR}/sherpa-onnx)
  # They come with their symbol tables; the installed copies go without, as our own do.
  foreach(library IN LISTS sherpa_onnx_libraries)
    get_filename_component(name ${library} NAME)
    install(CODE "execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded
                  \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QUORVIK_LIBDIR}/sherpa-onnx/${name}\")")
  endforeach()
  set(QUORVIK_HAVE_SHERPA_ONNX ON)
else()
  message(STATUS "sherpa-onnx ${QUORVIK_SHERPA_ONNX_VERSION} not found in ${QUORVIK_SHERPA_ONNX_DIR}: "
                 "the Parakeet engine will be unavailable (run scripts/setup)")
  set(QUORVIK_HAVE_SHERPA_ONNX OFF)
endif()
