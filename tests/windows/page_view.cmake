# The test of the page's WebView2 view (src/shell/win32/webview2_*) against the stand-in
# runtime: a DLL of the test's own, built as WebView2Loader.dll from stubs made from the SDK's
# header, in a folder of its own beside the test program (the launcher's folder has the real
# loader). Included by CMakeLists.txt after launcher.cmake, whose korvelin_win_shell it tests.

# Stubs of the SDK's interface classes, made from its header.
set(STAND_IN_INTERFACES
  ICoreWebView2Environment ICoreWebView2Controller2 ICoreWebView2 ICoreWebView2Settings5
  ICoreWebView2WebResourceRequest ICoreWebView2WebResourceResponse ICoreWebView2WebResourceRequestedEventArgs
  ICoreWebView2NavigationStartingEventArgs ICoreWebView2ContentLoadingEventArgs
  ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2ProcessFailedEventArgs
  ICoreWebView2WebMessageReceivedEventArgs)
set(STAND_IN_STUBS ${CMAKE_BINARY_DIR}/generated/webview2_stubs.h)
add_custom_command(
  OUTPUT ${STAND_IN_STUBS}
  COMMAND perl ${CMAKE_CURRENT_SOURCE_DIR}/stand_in/make_stubs.pl ${KORVELIN_WEBVIEW2_SDK}/include/WebView2.h
    ${STAND_IN_STUBS} ${STAND_IN_INTERFACES}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/stand_in/make_stubs.pl ${KORVELIN_WEBVIEW2_SDK}/include/WebView2.h
  COMMENT "Stubs of the WebView2 interfaces for the stand-in runtime")

# Beside the test programs under its own name (the launcher's tests install it as the loader of
# a copy of the launcher), and as WebView2Loader.dll beside the view's test.
set(STAND_IN_DIR ${CMAKE_BINARY_DIR}/stand-in)
add_library(stand_in_webview2_loader SHARED ${CMAKE_CURRENT_SOURCE_DIR}/stand_in/stand_in.cpp ${STAND_IN_STUBS})
target_include_directories(stand_in_webview2_loader PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(stand_in_webview2_loader PRIVATE korvelin_webview2_sdk)
target_link_options(stand_in_webview2_loader PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(stand_in_webview2_loader PROPERTIES PREFIX "")
add_custom_command(TARGET stand_in_webview2_loader POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${STAND_IN_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:stand_in_webview2_loader> ${STAND_IN_DIR}/WebView2Loader.dll)

add_executable(page_view_test ${CMAKE_CURRENT_SOURCE_DIR}/page_view/page_view_test.cpp)
target_include_directories(page_view_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(page_view_test PRIVATE korvelin_win_shell korvelin_win_test_support GTest::gtest_main)
add_dependencies(page_view_test stand_in_webview2_loader)
set_target_properties(page_view_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${STAND_IN_DIR})
add_test(NAME page_view_test COMMAND page_view_test --gtest_color=no)
# It makes windows and finds the launcher's message box: the display is its, not the drive.
set_tests_properties(page_view_test PROPERTIES TIMEOUT 300 RESOURCE_LOCK windows_display)
