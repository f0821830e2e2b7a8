#include "commands/http/fetch.h"

namespace korvelin::commands {

void fetch_url(Context&, std::string, std::function<void(ipc::FetchResult)> done) {
    done(ipc::FetchResult{false, "Команда ещё не реализована: fetch_url", 0});
}

}  // namespace korvelin::commands
