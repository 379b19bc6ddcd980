#include "OWKeyboard.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Entry {
    uint64_t token;
    OWKeyboard::Handler handler;
};

// Never destroyed: views that go away during the process's exit still remove themselves.
std::vector<Entry>& handlers() {
    static auto* h = new std::vector<Entry>;
    return *h;
}
uint64_t nextToken = 1;

}  // namespace

namespace OWKeyboard {

uint64_t addKeyDownHandler(Handler handler) {
    if (!handler) return 0;
    handlers().push_back(Entry{nextToken, std::move(handler)});
    return nextToken++;
}

void removeKeyDownHandler(uint64_t token) {
    auto& h = handlers();
    h.erase(std::remove_if(h.begin(), h.end(), [token](const Entry& e) { return e.token == token; }), h.end());
}

bool dispatchKeyDown(int32_t keyCode) {
    // A copy: handlers may change the list while they run.
    const std::vector<Entry> snapshot = handlers();
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const bool stillThere = std::any_of(handlers().begin(), handlers().end(),
                                            [&](const Entry& e) { return e.token == it->token; });
        if (stillThere && it->handler(keyCode)) return true;
    }
    return false;
}

std::size_t handlerCount() { return handlers().size(); }

}  // namespace OWKeyboard
