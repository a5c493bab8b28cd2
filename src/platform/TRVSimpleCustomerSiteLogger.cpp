#include "platform/TRVSimpleCustomerSiteLogger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "platform/ApplicationNotifications.h"
#include "platform/Log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGeneralIdentifier = "General";
constexpr std::size_t kInitialCapacity = 10;
// Room kept free below the limit for the line that says the report was cut.
constexpr std::uint64_t kCutLineReserve = 512;

struct SharedSlot {
    std::optional<TRVSimpleCustomerSiteLogger::Configuration> configuration;
    // Never destroyed: lines may still come while other objects end at exit, and exit flushes
    // a report that is still open.
    TRVSimpleCustomerSiteLogger* logger = nullptr;
};

SharedSlot& sharedSlot() {
    static SharedSlot slot;
    return slot;
}

// yyyy-MM-dd'T'HH:mm:ss in the local time zone.
std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return "0000-00-00T00:00:00";
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

// "%@ %05llu [%@]: %@" and a newline.
std::string formatLine(std::uint64_t number, std::string_view identifier, std::string_view message) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%05llu", static_cast<unsigned long long>(number));
    std::string line = timestamp();
    line.reserve(line.size() + identifier.size() + message.size() + 32);
    line.append(" ").append(digits).append(" [").append(identifier).append("]: ").append(message).append("\n");
    return line;
}

}  // namespace

TRVSimpleCustomerSiteLogger::TRVSimpleCustomerSiteLogger(Configuration configuration)
    : config_(std::move(configuration)) {
    activeSubsystems_.reserve(kInitialCapacity);
    activeCategories_.reserve(kInitialCapacity);
    logTagsByIdentifiers_.reserve(kInitialCapacity);
    linesByIdentifiers_.reserve(kInitialCapacity);
    osLogsByIdentifiers_.reserve(kInitialCapacity);
    linesByIdentifiers_[kGeneralIdentifier] = 0;

    std::optional<Switch> switchData;
    if (auto file = pathOfActivationFile(); file && config_.readSwitchFile)
        switchData = config_.readSwitchFile(*file);
    if (!switchData && config_.applicationSetting)
        switchData = config_.applicationSetting();
    if (switchData && switchData->isDictionary) {
        // Both lists must be there, even when one of them is empty.
        if (switchData->subsystems && switchData->categories) {
            activeSubsystems_.insert(switchData->subsystems->begin(), switchData->subsystems->end());
            activeCategories_.insert(switchData->categories->begin(), switchData->categories->end());
            isEnabled_ = !activeSubsystems_.empty() || !activeCategories_.empty();
        }
        if (switchData->disableReportFile)
            isLogFileDisabled_ = *switchData->disableReportFile;
    }

    if (config_.notificationCenter)
        terminationSubscription_ = config_.notificationCenter->addObserver<ApplicationWillTerminateNotification>(
            [this](const ApplicationWillTerminateNotification&) { applicationWillTerminate(); });
}

TRVSimpleCustomerSiteLogger::~TRVSimpleCustomerSiteLogger() = default;

TRVSimpleCustomerSiteLogger& TRVSimpleCustomerSiteLogger::sharedLogger() {
    SharedSlot& slot = sharedSlot();
    if (!slot.logger) {
        Configuration configuration = slot.configuration ? std::move(*slot.configuration) : Configuration{};
        slot.configuration.reset();
        slot.logger = new TRVSimpleCustomerSiteLogger(std::move(configuration));
    }
    return *slot.logger;
}

bool TRVSimpleCustomerSiteLogger::setSharedConfiguration(Configuration configuration) {
    SharedSlot& slot = sharedSlot();
    if (slot.logger)
        return false;
    slot.configuration = std::move(configuration);
    return true;
}

TRVSimpleCustomerSiteLogger* TRVSimpleCustomerSiteLogger::replaceSharedLogger(TRVSimpleCustomerSiteLogger* logger) {
    TRVSimpleCustomerSiteLogger* previous = sharedSlot().logger;
    sharedSlot().logger = logger;
    return previous;
}

bool TRVSimpleCustomerSiteLogger::isLoggingActiveForSubsystem(const std::string& subsystem) const {
    return !subsystem.empty() && activeSubsystems_.count(subsystem) != 0;
}

bool TRVSimpleCustomerSiteLogger::isLoggingActiveForCategory(const std::string& category) const {
    return !category.empty() && activeCategories_.count(category) != 0;
}

std::optional<std::string> TRVSimpleCustomerSiteLogger::logIdentifierForSubsystem(std::string_view subsystem,
                                                                                  std::string_view category) {
    if (subsystem.empty() || category.empty())
        return std::nullopt;
    std::string identifier;
    identifier.reserve(subsystem.size() + 1 + category.size());
    identifier.append(subsystem).append("-").append(category);
    return identifier;
}

std::int64_t TRVSimpleCustomerSiteLogger::beginLoggingForSubsystem(std::string_view subsystem,
                                                                   std::string_view category) {
    if (!isEnabled_)
        return -1;
    const std::optional<std::string> identifier = logIdentifierForSubsystem(subsystem, category);
    const std::string subsystemName(subsystem), categoryName(category);
    if (!identifier || (!isLoggingActiveForSubsystem(subsystemName) && !isLoggingActiveForCategory(categoryName)))
        return -1;
    if (auto open = logTagsByIdentifiers_.find(*identifier); open != logTagsByIdentifiers_.end())
        return open->second;
    const std::int64_t tag = ++lastTag_;
    logTagsByIdentifiers_[*identifier] = tag;
    identifiersByLogTags_[tag] = *identifier;
    linesByIdentifiers_[*identifier] = 0;
    // Written before the log's system channel exists: the begin line reaches the report only.
    log(tag, "--- Begin of log " + *identifier + " ---");
    if (isEnabled_)
        osLogsByIdentifiers_[*identifier] = SystemLogChannel{subsystemName + "/" + categoryName};
    return tag;
}

void TRVSimpleCustomerSiteLogger::endLoggingWithTag(std::int64_t tag) {
    if (tag == 0)
        return;
    const auto open = identifiersByLogTags_.find(tag);
    if (open == identifiersByLogTags_.end())
        return;
    const std::string identifier = open->second;
    log(tag, "--- End of log " + identifier + " ---");
    logTagsByIdentifiers_.erase(identifier);
    identifiersByLogTags_.erase(tag);
    linesByIdentifiers_.erase(identifier);
    if (isEnabled_)
        osLogsByIdentifiers_.erase(identifier);
}

void TRVSimpleCustomerSiteLogger::synchronizeLog() {
    if (logFile_)
        std::fflush(logFile_.get());
}

void TRVSimpleCustomerSiteLogger::writeLine(std::int64_t tag, std::string_view message) {
    if (message.empty())
        return;
    if (tag == 0) {
        Log::write(LogLevel::Debug, message);
        writeReportLine(kGeneralIdentifier, message);
        return;
    }
    const auto open = identifiersByLogTags_.find(tag);
    if (open == identifiersByLogTags_.end())
        return;
    if (auto channel = osLogsByIdentifiers_.find(open->second); channel != osLogsByIdentifiers_.end())
        Log::write(LogLevel::Debug, channel->second.name, message);
    writeReportLine(open->second, message);
}

void TRVSimpleCustomerSiteLogger::writeReportLine(const std::string& identifier, std::string_view message) {
    if (isLogFileDisabled_ || reportClosed_)
        return;
    if (!logFile_) {
        // Tried again with every line until it works.
        ReportFile report = createNewLogFile();
        if (!report)
            return;
        logFile_ = std::move(report.stream);
        reportPath_ = std::move(report.path);
    }
    std::uint64_t& counter = linesByIdentifiers_[identifier];
    const std::uint64_t number = counter + 1;
    const std::string line = formatLine(number, identifier, message);
    if (reportBytes_ + line.size() + kCutLineReserve > config_.reportSizeLimit) {
        cutReport();
        return;
    }
    std::fwrite(line.data(), 1, line.size(), logFile_.get());
    // A report is wanted most when the application crashes or is killed: no line waits in the
    // buffer for that.
    std::fflush(logFile_.get());
    reportBytes_ += line.size();
    counter = number;
}

void TRVSimpleCustomerSiteLogger::cutReport() {
    std::uint64_t& counter = linesByIdentifiers_[kGeneralIdentifier];
    const std::string line = formatLine(counter + 1, kGeneralIdentifier,
                                        "--- Report cut at its limit of " + std::to_string(config_.reportSizeLimit) +
                                            " bytes; later lines go to the system log only ---");
    std::fwrite(line.data(), 1, line.size(), logFile_.get());
    reportBytes_ += line.size();
    ++counter;
    closeReport();
}

void TRVSimpleCustomerSiteLogger::closeReport() {
    logFile_.reset();
    reportClosed_ = true;
}

void TRVSimpleCustomerSiteLogger::applicationWillTerminate() {
    std::vector<std::int64_t> tags;
    tags.reserve(identifiersByLogTags_.size());
    for (const auto& [tag, identifier] : identifiersByLogTags_)
        tags.push_back(tag);
    for (std::int64_t tag : tags)
        endLoggingWithTag(tag);
    if (logFile_) {
        // The bracketed number is the one this very line gets.
        const std::uint64_t number = linesByIdentifiers_[kGeneralIdentifier] + 1;
        log(0, "Application entered termination phase. [" + std::to_string(number) + "] EOF.");
    }
    // A line logged after this (while other objects end) does not start a second report.
    closeReport();
    terminationSubscription_.reset();
}

std::optional<fs::path> TRVSimpleCustomerSiteLogger::pathOfActivationFile() const {
    const std::optional<fs::path> desktop = config_.desktopFolder ? config_.desktopFolder() : std::nullopt;
    if (!desktop || desktop->empty())
        return std::nullopt;
    return *desktop / (config_.bundleIdentifier + ".plist");
}

fs::path TRVSimpleCustomerSiteLogger::reportFolder() const {
    if (config_.isRunningInSandbox && config_.isRunningInSandbox())
        return config_.temporaryFolder;
    const std::optional<fs::path> desktop = config_.desktopFolder ? config_.desktopFolder() : std::nullopt;
    std::error_code ec;
    if (!desktop || desktop->empty() || !fs::is_directory(*desktop, ec))
        return config_.temporaryFolder;
    return *desktop;
}

TRVSimpleCustomerSiteLogger::ReportFile TRVSimpleCustomerSiteLogger::createNewLogFile() const {
    const fs::path folder = reportFolder();
    std::string name = config_.applicationName ? config_.applicationName() : std::string();
    // The name is one file name, never a way into another folder.
    for (char& c : name)
        if (c == '/')
            c = '-';
    // Each run makes a file of its own: O_EXCL refuses a name that is taken, whatever is there
    // (a planted link included), so nothing is truncated or written through; the next number is
    // tried instead.
    for (std::uint64_t number = 0;;) {
        const std::string fileName =
            number == 0 ? name + "-Report.txt" : name + "-Report " + std::to_string(number) + ".txt";
        const fs::path path = folder / fileName;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EEXIST)
                return {};
            ++number;
            continue;
        }
        std::FILE* stream = ::fdopen(fd, "w");
        if (!stream) {
            ::close(fd);
            ::unlink(path.c_str());
            return {};
        }
        return ReportFile{FileStream(stream), path};
    }
}

}  // namespace orv
