// Keys pressed in the game window. A desktop stand-in: the device has no
// keyboard, but a modal view (an alert) answers Esc and Enter.
//
// Handlers are asked newest first; the first that answers true takes the
// key. Main thread only; a handler may add or remove handlers while it runs.
#pragma once

#include <cstdint>
#include <functional>

namespace OWKeyboard {

// Takes an SDL key code (SDLK_...); answers whether the key was used.
using Handler = std::function<bool(int32_t keyCode)>;

// Answers a token for removeKeyDownHandler.
uint64_t addKeyDownHandler(Handler handler);
void removeKeyDownHandler(uint64_t token);
// Hands a key press to the handlers; answers whether one took it.
bool dispatchKeyDown(int32_t keyCode);
std::size_t handlerCount();

}  // namespace OWKeyboard
