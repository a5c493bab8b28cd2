#pragma once
// The command-line front end over the model (and later the engine).

#include <cstdio>
#include <string>
#include <vector>

namespace orv {

// Runs one command line (args without the program name); output goes to out and err.
// Exit status: 0 success, 1 a file could not be read or written, 2 a usage error.
int runOrvendalctl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace orv
