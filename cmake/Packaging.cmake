# The Debian package, quorvik_<version>_amd64.deb (scripts/package runs cpack -G DEB on the
# default preset): the program in /usr/bin, its libraries, the local backend and the
# Parakeet engine's speech library in /usr/lib/quorvik, the desktop entry, the icons,
# the AppStream metadata, and the copyright and changelog. The cue sounds, the QML module
# and the fonts are resources inside the libraries. Depends: is what dpkg-shlibdeps finds
# the binaries linked against, plus what the program opens or reads at run time.
set(QUORVIK_PACKAGE_MAINTAINER "Quorvik developers <packages@quorvik.invalid>" CACHE STRING
    "The package's maintainer (name <address>)")
set(QUORVIK_RELEASE_DATE "2026-12-19" CACHE STRING "The release date of this version (YYYY-MM-DD)")

# One version everywhere: the project's.
execute_process(COMMAND date -u -R -d "${QUORVIK_RELEASE_DATE} 12:00" OUTPUT_VARIABLE QUORVIK_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${CMAKE_SOURCE_DIR}/data/com.quorvik.Quorvik.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/package/com.quorvik.Quorvik.metainfo.xml @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/package/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/package/changelog
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/com.quorvik.Quorvik.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/package/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvik)

# The libraries the program opens itself rather than links (FFmpeg's, PocketSphinx's):
# dpkg-shlibdeps cannot see them, so their packages are named here, as installed.
set(opened_packages)
foreach(library avutil swresample avcodec avformat pocketsphinx sphinxbase)
  find_library(QUORVIK_OPENED_${library} ${library})
  if(QUORVIK_OPENED_${library})
    file(REAL_PATH ${QUORVIK_OPENED_${library}} resolved)
    execute_process(COMMAND dpkg-query -S ${resolved} OUTPUT_VARIABLE owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE ":.*$" "" owner "${owner}")
    if(owner)
      list(APPEND opened_packages ${owner})
    endif()
  endif()
endforeach()
list(JOIN opened_packages ", " opened_packages)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvik)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT ${QUORVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVIK_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dictation assistant for the desktop")
# The summary above is its first line; CPack indents the rest and marks the blank line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Press or hold a global hotkey, speak, and your words are transcribed, cleaned
up and pasted into whatever text field has the keyboard focus. Quorvik lives
in the system tray and one main window.

With no hosted backend configured it starts a local backend of its own, with
English transcription by PocketSphinx.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program reads or loads at run time that no binary links: the speech model
# and the dictionary, the QML modules and Qt plugins, the audio server's plugins for
# Qt Multimedia, the opened libraries, the desktop's URL opener.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "pocketsphinx-en-us, hunspell-en-us, qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtquick-templates, qml6-module-qtqml-workerscript, qml6-module-qtquick-shapes, qml6-module-qtquick-dialogs, qml6-module-qtmultimedia, qt6-qpa-plugins, qt6-image-formats-plugins, gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-pulseaudio, xdg-utils, ${opened_packages}")
# The keyring keeps the session (any Secret Service will do).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
include(CPack)
