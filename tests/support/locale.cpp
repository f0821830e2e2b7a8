#include "support/locale.h"

#include <clocale>
#include <cstdlib>
#include <cwctype>

namespace korvelin::test {

TurkishLocale::TurkishLocale() {
#ifdef KORVELIN_TEST_LOCALES
    ::setenv("LOCPATH", KORVELIN_TEST_LOCALES, 1);
#endif
    ::setenv("LC_ALL", "tr_TR.UTF-8", 1);
    // Only a locale that really maps "I" to "ı" shows anything.
    active_ = std::setlocale(LC_ALL, "") != nullptr && std::towlower(L'I') == 0x0131;
}

TurkishLocale::~TurkishLocale() {
    ::unsetenv("LC_ALL");
    ::unsetenv("LOCPATH");
    std::setlocale(LC_ALL, "C");
}

}  // namespace korvelin::test
