// The game's string test.
#pragma once

#include <string>

// NO when either string is empty; else YES exactly when the receiver,
// lower-cased, contains the argument, lower-cased (UTF-8, Unicode case).
bool doesContainSubstring(const std::string& receiver, const std::string& substring);
