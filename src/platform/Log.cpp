#include "platform/Log.h"

#include <syslog.h>

#include <cstdio>

namespace orv {

namespace {

Log::Sink& currentSink() {
    static Log::Sink sink = Log::syslogSink();
    return sink;
}

}  // namespace

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Default: return "default";
    case LogLevel::Error: return "error";
    case LogLevel::Fault: return "fault";
    case LogLevel::Debug: return "debug";
    }
    return "default";
}

void Log::write(LogLevel level, std::string_view line) {
    if (auto& sink = currentSink())
        sink(level, line);
}

void Log::write(LogLevel level, std::string_view className, std::string_view message) {
    std::string line;
    line.reserve(className.size() + 2 + message.size());
    line.append(className).append(": ").append(message);
    write(level, line);
}

Log::Sink Log::setSink(Sink sink) {
    Sink previous = std::move(currentSink());
    currentSink() = sink ? std::move(sink) : syslogSink();
    return previous;
}

Log::Sink Log::syslogSink() {
    return [](LogLevel level, std::string_view line) {
        int priority = LOG_NOTICE;
        switch (level) {
        case LogLevel::Default: priority = LOG_NOTICE; break;
        case LogLevel::Error: priority = LOG_ERR; break;
        case LogLevel::Fault: priority = LOG_CRIT; break;
        case LogLevel::Debug: priority = LOG_DEBUG; break;
        }
        syslog(LOG_USER | priority, "%.*s", static_cast<int>(line.size()), line.data());
    };
}

Log::Sink Log::standardErrorSink() {
    return [](LogLevel level, std::string_view line) {
        std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), static_cast<int>(line.size()), line.data());
    };
}

LogCapture::LogCapture() {
    previous_ = Log::setSink([this](LogLevel level, std::string_view line) {
        lines_.push_back({level, std::string(line)});
    });
}

LogCapture::~LogCapture() { Log::setSink(std::move(previous_)); }

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> out;
    out.reserve(lines_.size());
    for (const auto& line : lines_)
        out.push_back(line.text);
    return out;
}

}  // namespace orv
