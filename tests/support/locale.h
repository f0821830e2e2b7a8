#pragma once
// A Turkish process locale, the one whose "I" lower-cases to a dotless "ı", for the checks
// that names are lower-cased the same whatever LANG and LC_ALL say.

namespace korvelin::test {

/// Switches the process to tr_TR.UTF-8 from the environment, as the window's start-up does,
/// and back to "C" at the end. The locale is generated into the build folder by the test
/// build; `active()` is false when that could not be done here.
class TurkishLocale {
public:
    TurkishLocale();
    ~TurkishLocale();
    TurkishLocale(const TurkishLocale&) = delete;
    TurkishLocale& operator=(const TurkishLocale&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace korvelin::test
