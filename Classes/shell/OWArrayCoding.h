// Keyed coding of the engine's array: its elements, as a platform array,
// under the key "nsarray". The array cannot adopt the coding protocol itself
// (the engine does not see the archiver), so its coding is registered with the
// archiver and the unarchiver here. Registering more than once is harmless.
#pragma once

class OWArray;
class OWKeyedArchiver;
class OWKeyedUnarchiver;

void owRegisterArrayCoding();

void owArrayEncodeWithCoder(const OWArray& array, OWKeyedArchiver& coder);
// A new array (owned by the caller) from the coder's "nsarray"; nullptr when
// that is not an array of objects.
OWArray* owArrayInitWithCoder(OWKeyedUnarchiver& coder);
