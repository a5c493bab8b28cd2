#pragma once
// Stand-in for the system log: its levels and a replaceable sink.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Debug carries the lines of the diagnostic reports.
enum class LogLevel { Default, Error, Fault, Debug };

const char* logLevelName(LogLevel level);

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    // Lines of a class begin with its class name: write(level, "TRVFoo", "message")
    // gives "TRVFoo: message".
    static void write(LogLevel level, std::string_view line);
    static void write(LogLevel level, std::string_view className, std::string_view message);

    static void defaultMessage(std::string_view line) { write(LogLevel::Default, line); }
    static void error(std::string_view line) { write(LogLevel::Error, line); }
    static void fault(std::string_view line) { write(LogLevel::Fault, line); }
    static void debug(std::string_view line) { write(LogLevel::Debug, line); }

    // Replaces the sink and returns the previous one. An empty sink restores the default (syslog).
    static Sink setSink(Sink sink);
    static Sink syslogSink();
    static Sink standardErrorSink();
};

// Captures every line logged while it lives; tests use it to check messages.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    std::vector<std::string> texts() const;
    void clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
    Log::Sink previous_;
};

}  // namespace orv
