/*
 * Defines the process-wide content scale factor, starting at 1.
 */
#include "owTypes.h"

float owContentScaleFactor = 1.0f;
