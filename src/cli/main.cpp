/*
 * Runs orvendalctl on the arguments after the program name, with stdout and stderr.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Orvendalctl.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return orv::runOrvendalctl(args, stdout, stderr, /*leaveToExit=*/true);
}
