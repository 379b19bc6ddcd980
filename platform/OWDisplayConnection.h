// The connection to the display server that the game's window draws
// through.
//
// When the server goes away under a running program (it was killed, the
// desktop session ended), the X library's own answer is to print a line and
// call exit() from inside whichever call noticed: the static objects are
// destroyed and the GL library tears its displays down while the loader,
// audio and network threads still run, and nothing the game keeps on
// quitting (a level in play, the settings) is saved. A watched connection
// is instead noted lost when that happens; SDL's calls that may find it
// (event pumping, window calls) run guarded and are left where it broke,
// and nothing asks the connection for more afterwards. The running
// application sees the note within a pass of its run loop and quits as a
// closed window does (OWApplication), answering 1.
//
// Only X11 connections are watched; other video drivers have nothing here.
#pragma once

struct SDL_Window;

class OWDisplayConnection {
public:
    // Call before the video system starts: from then on the loss of a
    // display connection that no window watches yet ends the process at
    // once (status 1), never through exit().
    static void startWatching();
    // Watches the connection `window` draws through (a window of another
    // video driver, or none, is ignored).
    static void watchWindow(SDL_Window* window);
    // Runs `fn(data)` (on the main thread: SDL's event pumping and waiting,
    // where the loss is found nearly always). When a watched connection is
    // found broken inside it, the call is left at that point and false comes
    // back: SDL's code would go on with the failed calls' empty answers.
    static bool callGuarded(void (*fn)(void*), void* data);
    // Whether a watched connection has been lost.
    static bool isLost();
    // Notes a watched connection lost (the connection's handlers do; tests may).
    static void noteLost();
    // Forgets the note (tests start each case fresh).
    static void reset();
};
