#include "OWKeyboard.h"

#include "OWHandlerList.h"

namespace {
// Never destroyed: views that go away during the process's exit still remove themselves.
OWHandlerList<int32_t>& handlers() {
    static auto* h = new OWHandlerList<int32_t>;
    return *h;
}
}  // namespace

namespace OWKeyboard {

uint64_t addKeyDownHandler(Handler handler) { return handlers().add(std::move(handler)); }
void removeKeyDownHandler(uint64_t token) { handlers().remove(token); }
bool dispatchKeyDown(int32_t keyCode) { return handlers().dispatch(keyCode); }
std::size_t handlerCount() { return handlers().count(); }

}  // namespace OWKeyboard
