// The diagnostic report logger. Switched off (the normal case) a log call must cost only the
// test whether logging is on: BM_DisabledLine writes a start-log line with the tag that a
// begin gave while off (-1) and with the general tag 0. BM_EnabledLine shows, for contrast, a
// line that goes into a report file (the system log's sink does nothing here).

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TRVSimpleCustomerSiteLogger.h"

namespace {

using namespace orv;
namespace fs = std::filesystem;

TRVSimpleCustomerSiteLogger::Configuration configuration(std::optional<TRVSimpleCustomerSiteLogger::Switch> on,
                                                         const fs::path& folder, NotificationCenter& center) {
    TRVSimpleCustomerSiteLogger::Configuration c;
    c.desktopFolder = [folder] { return std::optional<fs::path>(folder); };
    c.readSwitchFile = [on](const fs::path&) { return on; };
    c.applicationSetting = [] { return std::optional<TRVSimpleCustomerSiteLogger::Switch>(); };
    c.applicationName = [] { return std::string("Orvendal"); };
    c.notificationCenter = &center;
    c.reportSizeLimit = UINT64_MAX;
    return c;
}

void BM_DisabledLine(benchmark::State& state) {
    NotificationCenter center;
    TRVSimpleCustomerSiteLogger logger(configuration(std::nullopt, "/nonexistent", center));
    const std::int64_t tag = state.range(0) == 0 ? 0 : logger.beginLoggingForSubsystem("Application", "startup");
    for (auto _ : state) {
        logger.log(tag, "Application setup completed.");
        // The logger's state is read again for every line, as a caller between other work does.
        benchmark::ClobberMemory();
    }
    state.SetLabel(tag == 0 ? "general tag" : "tag -1");
}
BENCHMARK(BM_DisabledLine)->Arg(-1)->Arg(0);

void BM_EnabledLine(benchmark::State& state) {
    char pattern[] = "/tmp/orv-logger-bench-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path folder = pattern;
    auto previous = Log::setSink([](LogLevel, std::string_view) {});
    {
        NotificationCenter center;
        TRVSimpleCustomerSiteLogger logger(
            configuration(TRVSimpleCustomerSiteLogger::Switch{true, std::vector<std::string>{"Application"},
                                                              std::vector<std::string>{}, std::nullopt},
                          folder, center));
        const std::int64_t tag = logger.beginLoggingForSubsystem("Application", "startup");
        for (auto _ : state)
            logger.log(tag, "Application setup completed.");
        logger.applicationWillTerminate();
    }
    Log::setSink(previous);
    fs::remove_all(folder);
}
BENCHMARK(BM_EnabledLine)->Iterations(200000);

}  // namespace

BENCHMARK_MAIN();
