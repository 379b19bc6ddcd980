#include "OWMouseWheel.h"

#include "OWHandlerList.h"

namespace {
// Never destroyed: views that go away during the process's exit still remove themselves.
OWHandlerList<float, CGPoint>& handlers() {
    static auto* h = new OWHandlerList<float, CGPoint>;
    return *h;
}
}  // namespace

namespace OWMouseWheel {

uint64_t addHandler(Handler handler) { return handlers().add(std::move(handler)); }
void removeHandler(uint64_t token) { handlers().remove(token); }
bool dispatch(float steps, CGPoint location) { return handlers().dispatch(steps, location); }
std::size_t handlerCount() { return handlers().count(); }

}  // namespace OWMouseWheel
