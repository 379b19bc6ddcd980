// An ordered list of input handlers (keys, wheel): asked newest first, the
// first that answers true takes the input. A handler may add or remove
// handlers while it runs; one removed meanwhile is not asked. Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

template <class... Args>
class OWHandlerList {
public:
    using Handler = std::function<bool(Args...)>;

    // Answers a token for remove (0 for an empty handler).
    uint64_t add(Handler handler) {
        if (!handler) return 0;
        entries_.push_back(Entry{next_, std::move(handler)});
        return next_++;
    }
    void remove(uint64_t token) {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [token](const Entry& e) { return e.token == token; }),
                       entries_.end());
    }
    bool dispatch(Args... args) {
        const std::vector<Entry> snapshot = entries_;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            const bool stillThere = std::any_of(entries_.begin(), entries_.end(),
                                                [&](const Entry& e) { return e.token == it->token; });
            if (stillThere && it->handler(args...)) return true;
        }
        return false;
    }
    std::size_t count() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t token;
        Handler handler;
    };
    std::vector<Entry> entries_;
    uint64_t next_ = 1;
};
