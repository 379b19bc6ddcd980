// The program's entry: the application main with the game's delegate.
#include "DGDapplegroveAppDelegate.h"
#include "OWObject.h"

int main(int argc, char** argv, char** envp) {
    (void)envp;
    int status = 0;
    {
        OWAutoreleasePool pool;
        status = DGApplicationMain(argc, argv, nullptr, "DGDapplegroveAppDelegate");
    }
    return status;
}
