# The HTTP client trusts only the root certificates compiled in here, taken from the build
# machine's ca-certificates bundle, never the store of the machine it runs on.
set(KORVELIN_CA_BUNDLE "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH "PEM bundle of trusted root certificates to embed")
if(NOT EXISTS "${KORVELIN_CA_BUNDLE}")
  message(FATAL_ERROR "No CA bundle at ${KORVELIN_CA_BUNDLE}: install ca-certificates or set KORVELIN_CA_BUNDLE")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KORVELIN_CA_BUNDLE}")
file(READ "${KORVELIN_CA_BUNDLE}" _ca_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _ca_bytes "${_ca_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _ca_bytes "${_ca_bytes}")
set(_ca_cpp "${CMAKE_BINARY_DIR}/generated/ca_bundle.cpp")
file(CONFIGURE OUTPUT "${_ca_cpp}" CONTENT "// Generated from the build machine's CA bundle.
#include \"net/ca_bundle.h\"

namespace korvelin::net {
namespace {
const unsigned char kBundle[] = {
@_ca_bytes@
};
}  // namespace

std::string_view ca_bundle() { return {reinterpret_cast<const char*>(kBundle), sizeof kBundle}; }

}  // namespace korvelin::net
" @ONLY)
target_sources(korvelin_core PRIVATE "${_ca_cpp}")
unset(_ca_hex)
unset(_ca_bytes)

# Loopback servers for the vendor-server tool and the tests (Debian builds cpp-httplib as a library).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
if(TARGET korvelin-vendor-server)
  target_link_libraries(korvelin-vendor-server PRIVATE PkgConfig::HTTPLIB)
endif()
if(TARGET korvelin_test_support)
  target_link_libraries(korvelin_test_support PUBLIC PkgConfig::HTTPLIB)
endif()
