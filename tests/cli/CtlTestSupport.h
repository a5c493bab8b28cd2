#pragma once
// Runs orvendalctl in process and collects what it printed.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Orvendalctl.h"

namespace orv {

struct CtlRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string slurp(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

inline CtlRun runCtl(const std::vector<std::string>& args) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = runOrvendalctl(args, out, err);
    CtlRun r{status, slurp(out), slurp(err)};
    std::fclose(out);
    std::fclose(err);
    return r;
}

}  // namespace orv
