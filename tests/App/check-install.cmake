# Installs the build tree into a scratch prefix and checks that launchers would find
# the program: its desktop entry (valid), its icon in the hicolor theme, its AppStream
# metadata (valid); and that the local backend is in the program's own library folder.
# Run with -DBINARY_DIR=<build tree> -DPREFIX=<scratch folder>.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(path bin/quorvik lib/quorvik/quorvik-local-backend lib/quorvik/libquorvik_core.so
             share/applications/quorvik.desktop share/icons/hicolor/scalable/apps/quorvik.svg
             share/icons/hicolor/36x36/apps/quorvik.png share/icons/hicolor/48x48/apps/quorvik.png
             share/icons/hicolor/256x256/apps/quorvik.png share/metainfo/com.quorvik.Quorvik.metainfo.xml
             share/doc/quorvik/copyright share/doc/quorvik/changelog.gz)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
execute_process(COMMAND desktop-file-validate ${PREFIX}/share/applications/quorvik.desktop
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(STRINGS ${PREFIX}/share/applications/quorvik.desktop wm_class REGEX "^StartupWMClass=quorvik$")
if(NOT wm_class)
  message(FATAL_ERROR "the desktop entry lacks StartupWMClass=quorvik")
endif()
execute_process(COMMAND appstreamcli validate --no-net ${PREFIX}/share/metainfo/com.quorvik.Quorvik.metainfo.xml
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${out}")
endif()
if(EXISTS ${PREFIX}/bin/quorvik-local-backend)
  message(FATAL_ERROR "the local backend is installed on PATH, not in the program's library folder")
endif()
