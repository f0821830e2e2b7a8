#include "shell/page_recovery.h"

namespace korvelin::shell {

CrashPolicy::Action CrashPolicy::on_end(std::chrono::system_clock::time_point now) {
    // A clock set back is not "soon": it reloads.
    const bool soon_again = last_ && now - *last_ < kCrashLoopWindow && now >= *last_;
    last_ = now;
    return soon_again ? Action::ask : Action::reload;
}

}  // namespace korvelin::shell
