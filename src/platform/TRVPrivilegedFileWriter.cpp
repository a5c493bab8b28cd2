#include "platform/TRVPrivilegedFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/Log.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

constexpr const char* kClassName = "TRVPrivilegedFileWriter";
constexpr const char* kToolName = "orvendal-authopen";

TRVPrivilegedFileWriter::Configuration& currentConfiguration() {
    static TRVPrivilegedFileWriter::Configuration configuration;
    return configuration;
}

bool isExecutableFile(const fs::path& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The tool's messages are text; bytes that are no UTF-8 are shown as U+FFFD instead of
// being passed on to the log as they are.
std::string validUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = length > 0 && i + length <= bytes.size();
        std::uint32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (ok && length > 1) {
            static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= smallest[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        }
        if (ok) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

}  // namespace

TRVPrivilegedFileWriter::Configuration TRVPrivilegedFileWriter::configuration() {
    return currentConfiguration();
}

TRVPrivilegedFileWriter::Configuration TRVPrivilegedFileWriter::setConfiguration(Configuration configuration) {
    Configuration previous = std::move(currentConfiguration());
    currentConfiguration() = std::move(configuration);
    return previous;
}

fs::path TRVPrivilegedFileWriter::locateTool() {
    if (const char* named = std::getenv("ORVENDAL_AUTHOPEN"); named && *named) {
        return named;
    }
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !program.empty()) {
        const fs::path folder = program.parent_path();
        candidates.push_back(folder / kToolName);
        candidates.push_back((folder / ".." / "libexec" / kToolName).lexically_normal());
    }
#ifdef ORVENDAL_INSTALL_LIBEXECDIR
    candidates.push_back(fs::path(ORVENDAL_INSTALL_LIBEXECDIR) / kToolName);
#endif
    for (const fs::path& candidate : candidates) {
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::unique_ptr<TRVPrivilegedFileWriter> TRVPrivilegedFileWriter::init() {
    return init(configuration());
}

std::unique_ptr<TRVPrivilegedFileWriter> TRVPrivilegedFileWriter::init(const Configuration& configuration) {
    fs::path tool = configuration.toolPath.empty() ? locateTool() : configuration.toolPath;
    std::error_code ec;
    if (!tool.empty()) {
        tool = fs::absolute(tool, ec).lexically_normal();  // pkexec takes absolute paths only
    }
    const bool elevate = configuration.elevation == Elevation::Pkexec ||
                         (configuration.elevation == Elevation::Automatic && ::geteuid() != 0);
    if (!isExecutableFile(tool) || (elevate && !isExecutableFile(configuration.pkexecPath))) {
        Log::write(LogLevel::Error, kClassName, "operating system does not support authopen utility!");
        return nullptr;
    }
    std::optional<fs::path> pkexec;
    if (elevate) {
        pkexec = configuration.pkexecPath;
    }
    return std::unique_ptr<TRVPrivilegedFileWriter>(new TRVPrivilegedFileWriter(std::move(tool), std::move(pkexec)));
}

bool TRVPrivilegedFileWriter::updateFile() {
    if (fileURL_.empty() || !fileContents_) {
        Log::fault("TRVPrivilegedFileWriter.cpp: not enough data to update file");
        fileContents_.reset();
        return false;
    }
    // create the file if need be, with permissions 0644, and write to it
    std::vector<std::string> arguments{"-c", "-m", "0644", "-w", fileURL_.string()};
    fs::path program = tool_;
    if (pkexec_) {
        arguments.insert(arguments.begin(), tool_.string());
        program = *pkexec_;
    }
    TRVTaskExecutor executor;
    executor.setDelegate(this);
    inputComplete_ = false;
    const int result = executor.executeProgramAtPath(program, arguments);
    fileContents_.reset();
    // A tool that ended well without having taken all of the contents wrote something else.
    return result == 0 && inputComplete_;
}

void TRVPrivilegedFileWriter::taskDidLaunch(TRVTaskExecutor& executor) {
    inputComplete_ = fileContents_ && executor.writeToStandardInput(*fileContents_);
    executor.closeStandardInput();  // the end of input is the end of the new contents
}

void TRVPrivilegedFileWriter::receiveTaskOutput(std::string_view data, bool /*isError*/) {
    if (data.empty()) {
        return;  // the end of a channel, nothing said
    }
    Log::defaultMessage(tool_.filename().string() + ": '" + validUTF8(data) + "'");
}

}  // namespace orv
