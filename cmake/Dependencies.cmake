find_package(PkgConfig REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network WebSockets Gui Widgets Qml Quick QuickControls2 QuickTest Multimedia Test Concurrent DBus)
find_package(QCoro6 REQUIRED COMPONENTS Core Network WebSockets)
find_package(tl-expected REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
# Recording files (AAC writing, WAV and AAC reading) are core logic: FFmpeg is a plain
# library with no session behind it. The core builds against its headers but opens its
# libraries on first use (Audio/FFmpegLibrary): linked, they and their codecs would be
# most of what a launch loads.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xinput xcb-xtest xcb-keysyms xcb-xkb xcb-xfixes xcb-shape xkbcommon xkbcommon-x11)
# A Wayland session's clipboard and keyboard, on a connection of the program's own; the
# protocols' client code is generated from their descriptions (src/Linux/Wayland/protocols).
pkg_check_modules(WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
# The system speech recogniser; without it that engine reports itself unsupported.
option(QUORVIK_WITH_POCKETSPHINX "Build the system speech recogniser on PocketSphinx" ON)
if(QUORVIK_WITH_POCKETSPHINX)
  pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx sphinxbase)
endif()
# Unpacking the downloaded Parakeet model archive.
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
# Checking the model's files against their manifest (accelerated SHA-256).
pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
# The audio server's own view of its sources (bus, Bluetooth, monitors, suspension).
pkg_check_modules(LIBPULSE REQUIRED IMPORTED_TARGET libpulse)
# The inline styling of Ask answers: the parser's tree only, never its HTML renderer.
pkg_check_modules(CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
find_library(CMARK_GFM_EXTENSIONS cmark-gfm-extensions REQUIRED)

add_library(quorvik_deps_core INTERFACE)
target_link_libraries(quorvik_deps_core INTERFACE
  Qt6::Core Qt6::Network Qt6::WebSockets Qt6::Gui Qt6::Multimedia
  QCoro6::Core QCoro6::Network QCoro6::WebSockets
  tl::expected PkgConfig::SQLITE3 PkgConfig::ICU Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(quorvik_deps_core INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_link_libraries(quorvik_deps_core INTERFACE PkgConfig::LIBARCHIVE PkgConfig::LIBCRYPTO)

add_library(quorvik_deps_platform INTERFACE)
target_link_libraries(quorvik_deps_platform INTERFACE
  Qt6::Widgets Qt6::Quick Qt6::DBus PkgConfig::HUNSPELL PkgConfig::LIBSECRET PkgConfig::ATSPI
  PkgConfig::XCB PkgConfig::LIBPULSE PkgConfig::WAYLAND)
if(QUORVIK_WITH_POCKETSPHINX)
  # Built against its headers, opened by the first decoder (Linux/Speech/PocketSphinxDecoder)
  # under the sonames found here.
  target_include_directories(quorvik_deps_platform INTERFACE ${POCKETSPHINX_INCLUDE_DIRS})
  target_compile_definitions(quorvik_deps_platform INTERFACE QUORVIK_HAS_POCKETSPHINX)
  foreach(library pocketsphinx sphinxbase)
    find_library(QUORVIK_${library}_LIBRARY ${library} HINTS ${POCKETSPHINX_LIBRARY_DIRS} REQUIRED)
    file(REAL_PATH ${QUORVIK_${library}_LIBRARY} resolved)
    get_filename_component(resolved ${resolved} NAME)
    string(REGEX REPLACE "^(lib[^.]+\\.so\\.[0-9]+).*$" "\\1" soname ${resolved})
    string(TOUPPER ${library} upper)
    target_compile_definitions(quorvik_deps_platform INTERFACE QUORVIK_${upper}_SONAME="${soname}")
  endforeach()
endif()

add_library(quorvik_deps_views INTERFACE)
target_link_libraries(quorvik_deps_views INTERFACE Qt6::Widgets Qt6::Qml Qt6::Quick Qt6::QuickControls2
  PkgConfig::CMARK_GFM ${CMARK_GFM_EXTENSIONS})

# Fonts bundled into the program's resources: the six JetBrains Mono faces of the mono
# role and the icon font of the symbol table (fonts-jetbrains-mono,
# fonts-material-design-icons-iconfont).
set(QUORVIK_BUNDLED_FONTS)
foreach(face Thin Light Regular Medium SemiBold Bold)
  find_file(QUORVIK_FONT_${face} JetBrainsMono-${face}.ttf
            PATHS /usr/share/fonts/truetype/jetbrains-mono NO_DEFAULT_PATH REQUIRED)
  list(APPEND QUORVIK_BUNDLED_FONTS ${QUORVIK_FONT_${face}})
endforeach()
find_file(QUORVIK_FONT_SYMBOLS MaterialIcons-Regular.ttf
          PATHS /usr/share/fonts/truetype/material-design-icons-iconfont NO_DEFAULT_PATH REQUIRED)
list(APPEND QUORVIK_BUNDLED_FONTS ${QUORVIK_FONT_SYMBOLS})
