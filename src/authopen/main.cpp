// orvendal-authopen: writes what arrives on standard input into a file, for a caller that may
// not write the file itself and runs this through pkexec.
//
//     orvendal-authopen -c -m MODE -w PATH
//
// -w writes PATH with the whole of standard input (its end marks the end of the contents); -c
// creates PATH when it does not exist, with the permissions MODE (octal, default 0644). PATH must
// be absolute; a symbolic link is written at its target. The new contents go to a temporary file
// in the same folder that is renamed over PATH, so a failure leaves the old file as it was; an
// existing file keeps its owner, group and permissions. Exit status 0 on success, 1 on failure,
// 2 on a usage error, with the reason on standard error.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "orvendal-authopen";
constexpr std::size_t kInputCap = std::size_t(4) << 30;

int usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\nusage: %s -c -m MODE -w PATH\n", kName, problem.c_str(), kName);
    return 2;
}

int fail(const fs::path& path, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kName, path.c_str(), reason.c_str());
    return 1;
}

bool parseMode(const char* text, mode_t& mode) {
    if (*text == '\0' || std::strlen(text) > 5) {
        return false;
    }
    unsigned value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '7') {
            return false;
        }
        value = value * 8 + static_cast<unsigned>(*p - '0');
    }
    if (value > 07777) {
        return false;
    }
    mode = static_cast<mode_t>(value);
    return true;
}

// 0, or the errno of the failed read. Standard input is read as it is: reopening /dev/stdin
// would check permissions on a pipe that belongs to the caller.
int readStandardInput(std::string& out) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        if (out.size() + static_cast<std::size_t>(n) > kInputCap) {
            return EFBIG;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Past a file size limit a write should fail (and the old file stay), not end the process
    // with its temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);

    bool create = false;
    bool write = false;
    mode_t mode = 0644;
    const char* pathText = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-c") {
            create = true;
        } else if (argument == "-w") {
            write = true;
        } else if (argument == "-m") {
            if (i + 1 >= argc || !parseMode(argv[i + 1], mode)) {
                return usage("-m needs an octal mode such as 0644");
            }
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            return usage("unknown option " + std::string(argument));
        } else {
            if (argument == "--" && i + 1 < argc) {
                ++i;
            }
            if (pathText || i + 1 < argc) {
                return usage("only one file can be written");
            }
            pathText = argv[i];
        }
    }
    if (!pathText) {
        return usage("no file given");
    }
    if (!write) {
        return usage("only writing (-w) is supported");
    }
    const fs::path requested = pathText;
    if (!requested.is_absolute()) {
        return fail(requested, "the path must be absolute");
    }

    const fs::path path = orv::resolveLinkTarget(requested);
    struct stat existing;
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) {
        return fail(requested, std::strerror(errno));
    }
    if (exists && S_ISDIR(existing.st_mode)) {
        return fail(requested, "is a folder");
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return fail(requested, "is not a regular file");
    }
    if (!exists && !create) {
        return fail(requested, std::strerror(ENOENT));
    }

    std::string contents;
    if (const int err = readStandardInput(contents)) {
        return fail(requested, std::string("cannot read the new contents: ") + std::strerror(err));
    }
    // A temporary file beside the target, renamed over it: a failure leaves the old file.
    if (const orv::FileResult written = orv::writeFileAtomically(path, contents, mode); !written) {
        return fail(requested, std::strerror(written.errnoValue));
    }
    return 0;
}
