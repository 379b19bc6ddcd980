// Engine sample: what `make run` starts until the game itself exists.
#include <cstdio>

#include "OWObject.h"
#include "owTypes.h"

int main() {
    OWAutoreleasePool pool;
    std::printf("Orbweave engine sample: content scale %.1f\n", owContentScaleFactor);
    return 0;
}
