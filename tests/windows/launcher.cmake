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
