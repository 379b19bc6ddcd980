// The mouse wheel in the game window. A desktop stand-in for a two-finger
// pinch: a zooming view (the scroll view) reads a wheel step as a zoom step
// about the pointer.
//
// Handlers are asked newest first; the first that answers true takes the
// step. Main thread only; a handler may add or remove handlers while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "CGGeometry.h"

namespace OWMouseWheel {

// `steps`: wheel notches, positive away from the user; `location`: the
// pointer in the view's points, origin top-left (as touches).
using Handler = std::function<bool(float steps, CGPoint location)>;

uint64_t addHandler(Handler handler);
void removeHandler(uint64_t token);
bool dispatch(float steps, CGPoint location);
std::size_t handlerCount();

}  // namespace OWMouseWheel
