#pragma once
// The WebView2 SDK includes this name; mingw-w64 ships the same declarations in lower case.
#include <eventtoken.h>
