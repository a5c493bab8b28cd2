#pragma once
// The command-line front end over the model (and later the engine).

#include <cstdio>
#include <string>
#include <vector>

namespace orv {

// Runs one command line (args without the program name); output goes to out and err.
// Exit status: 0 success, 1 a file could not be read or written, 2 a usage error.
// With leaveToExit (for a process that ends right after), a converted tree is not freed: the
// system takes the memory back at once, where freeing a million values one by one costs about
// a fifth of a conversion.
int runOrvendalctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool leaveToExit = false);

}  // namespace orv
