# The Windows launcher, korvelin-launcher.exe: the same sources as the Linux launcher with the
# Win32 backend of the shell, built against the WebView2 SDK that tools/webview2-sdk.sh restores.
# Included by CMakeLists.txt when KORVELIN_WEBVIEW2_SDK names the SDK's folder.

if(NOT EXISTS "${KORVELIN_WEBVIEW2_SDK}/include/WebView2.h" OR NOT EXISTS "${KORVELIN_WEBVIEW2_SDK}/x64/WebView2Loader.dll")
  message(FATAL_ERROR "No WebView2 SDK at '${KORVELIN_WEBVIEW2_SDK}': run tools/webview2-sdk.sh")
endif()

# The SDK's headers, with the one header name mingw-w64 spells differently; its interfaces are
# named by the IID_ constants the header defines (__uuidof of them does not link with mingw).
add_library(korvelin_webview2_sdk INTERFACE)
target_include_directories(korvelin_webview2_sdk SYSTEM INTERFACE
  ${KORVELIN_WEBVIEW2_SDK}/include ${SRC}/shell/win32/mingw)
target_link_libraries(korvelin_webview2_sdk INTERFACE ole32 oleaut32 uuid)
# Loaded at run time from beside the executable, never imported: a missing loader must end the
# start with a message, not keep the program from starting at all.
set(KORVELIN_WEBVIEW2_LOADER ${KORVELIN_WEBVIEW2_SDK}/x64/WebView2Loader.dll)

# The built page and the icons, made by the page build (make page); the launcher is not built
# without them.
set(KORVELIN_DIST_DIR "${KORVELIN_ROOT}/dist" CACHE PATH "The built page to embed")
set(KORVELIN_ICON_FILE "${KORVELIN_ROOT}/icons/icon.ico")
foreach(needed ${KORVELIN_DIST_DIR}/index.html ${KORVELIN_ICON_FILE} ${KORVELIN_ROOT}/icons/32x32.png)
  if(NOT EXISTS ${needed})
    message(FATAL_ERROR "No ${needed}: build the page first (make page)")
  endif()
endforeach()

# The embedding tool runs on the build machine: built with the host's compiler.
find_program(KORVELIN_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(HOST_EMBED ${CMAKE_BINARY_DIR}/host/korvelin-embed)
add_custom_command(
  OUTPUT ${HOST_EMBED}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
  COMMAND ${KORVELIN_HOST_CXX} -std=c++20 -O2 -o ${HOST_EMBED} ${KORVELIN_ROOT}/tools/embed-assets/embed_assets.cpp
  DEPENDS ${KORVELIN_ROOT}/tools/embed-assets/embed_assets.cpp
  COMMENT "Building the embedding tool for the build machine")

file(GLOB_RECURSE DIST_FILES CONFIGURE_DEPENDS ${KORVELIN_DIST_DIR}/*)
set(ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp)
add_custom_command(
  OUTPUT ${ASSETS_CPP}
  COMMAND ${HOST_EMBED} ${KORVELIN_DIST_DIR} ${ASSETS_CPP}
  DEPENDS ${HOST_EMBED} ${DIST_FILES}
  COMMENT "Embedding the built page")
set(ICON_CPP ${CMAKE_BINARY_DIR}/generated/embedded_icon.cpp)
add_custom_command(
  OUTPUT ${ICON_CPP}
  COMMAND ${HOST_EMBED} --icon ${KORVELIN_ROOT}/icons/32x32.png ${ICON_CPP}
  DEPENDS ${HOST_EMBED} ${KORVELIN_ROOT}/icons/32x32.png
  COMMENT "Embedding the window icon")

set(PAGE_SCRIPT_FILES ${SRC}/shell/bridge_script.js ${SRC}/shell/void_colour_script.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PAGE_SCRIPT_FILES})
file(READ ${SRC}/shell/bridge_script.js KORVELIN_BRIDGE_SCRIPT)
file(READ ${SRC}/shell/void_colour_script.js KORVELIN_VOID_COLOUR_SCRIPT)
set(PAGE_SCRIPTS_CPP ${CMAKE_BINARY_DIR}/generated/page_script_sources.cpp)
configure_file(${SRC}/shell/page_script_sources.cpp.in ${PAGE_SCRIPTS_CPP} @ONLY)

# The shell: its neutral part, the Win32 backend and the configuration.
file(GLOB WIN_SHELL_SOURCES CONFIGURE_DEPENDS ${SRC}/shell/*.cpp ${SRC}/shell/win32/*.cpp ${SRC}/app/*.cpp)
add_library(korvelin_win_shell STATIC ${WIN_SHELL_SOURCES} ${ASSETS_CPP} ${ICON_CPP} ${PAGE_SCRIPTS_CPP})
target_link_libraries(korvelin_win_shell PUBLIC korvelin_win_core korvelin_webview2_sdk user32 gdi32 dwmapi shcore
  shlwapi bcrypt)

# The version resource, the icon group and the manifest.
set(KORVELIN_PRODUCT_VERSION ${KORVELIN_VERSION})
set(KORVELIN_FILE_VERSION ${KORVELIN_PRODUCT_VERSION}.0)
string(REPLACE "." "," KORVELIN_VERSION_COMMAS ${KORVELIN_FILE_VERSION})
set(KORVELIN_RESOURCE_IDS ${SRC}/shell/win32/win32_resources.h)
set(KORVELIN_MANIFEST_FILE ${CMAKE_BINARY_DIR}/generated/launcher.manifest)
configure_file(${SRC}/shell/win32/launcher.manifest.in ${KORVELIN_MANIFEST_FILE} @ONLY)
set(LAUNCHER_RC ${CMAKE_BINARY_DIR}/generated/launcher.rc)
configure_file(${SRC}/shell/win32/launcher.rc.in ${LAUNCHER_RC} @ONLY)
set_source_files_properties(${LAUNCHER_RC} PROPERTIES OBJECT_DEPENDS "${KORVELIN_ICON_FILE};${KORVELIN_MANIFEST_FILE}")

# A GUI program: no console window.
add_executable(korvelin-launcher WIN32 ${SRC}/main.cpp ${LAUNCHER_RC})
target_link_libraries(korvelin-launcher PRIVATE korvelin_win_shell)
add_custom_command(TARGET korvelin-launcher POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KORVELIN_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:korvelin-launcher>/WebView2Loader.dll
  COMMENT "Copying WebView2Loader.dll beside the launcher")

# The launcher's tests; starts that are to get as far as the window and its page find the
# stand-in runtime (page_view.cmake) as their loader.
file(GLOB LAUNCHER_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/launcher/*_test.cpp)
foreach(src ${LAUNCHER_TESTS})
  get_filename_component(name ${src} NAME_WE)
  korvelin_windows_test(${name} ${src})
  target_link_libraries(${name} PRIVATE korvelin_win_shell)
  add_dependencies(${name} korvelin-launcher stand_in_webview2_loader)
  target_compile_definitions(${name} PRIVATE
    KORVELIN_LAUNCHER="$<TARGET_FILE_NAME:korvelin-launcher>"
    RUNTIME_PRESENT_LOADER="$<TARGET_FILE_NAME:stand_in_webview2_loader>")
endforeach()
# The window tests share the display (the pointer, the foreground), not the drive's folders:
# they run beside the command layer's tests. The started launcher needs both.
set_tests_properties(win32_window_test PROPERTIES RESOURCE_LOCK windows_display)
set_tests_properties(launcher_start_test PROPERTIES RESOURCE_LOCK "windows_drive;windows_display")
