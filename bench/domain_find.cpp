// The search over all domains (`orvendalctl find` and the find window) on the generated trees of
// the domain list benchmark, 1,000 and 10,000 domains.
//
//   QT_QPA_PLATFORM=offscreen build/bench/domain_find [--sizes 1000,10000] [--runs 7] [--keep DIR]
//       [--ctl ORVENDALCTL]
//
// Two texts: a key that 5% of the domains have (some hits) and one found nowhere. The files are
// those of the listed domains, as the search path gives them. For each size it prints:
//   1. whole runs, interleaved, median of the runs: `orvendalctl find TEXT` against
//      `orvendalctl lint` of the same files (both include starting the process). Goal: <= 1.5x.
//   2. in the process: the find window's search (findString, window shown offscreen) against
//      reading the same files with readWholeFile and propertyListWithData. Goal: <= 1.5x.
//   3. the time between two event turns of the window's search (its step observer stamps each
//      turn): median and longest, and the time before the first turn and after the last.
//      Goal: every turn under 50 ms.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain_tree.h"
#include "domainwindows/DomainWindowServices.h"
#include "domainwindows/FindResultsModel.h"
#include "domainwindows/FindWindowController.h"
#include "engine/PreferenceFind.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"

#ifndef ORVENDALCTL_PATH
#define ORVENDALCTL_PATH "orvendalctl"
#endif

namespace {

using namespace orv;
using namespace orv::bench;
namespace fs = std::filesystem;

constexpr const char* kNowhere = "QuixoticZebra";

Session* current = nullptr;

void useServices() {
    DomainWindowServices& services = DomainWindowServices::shared();
    services.userDefaults = []() -> TRVFileAccessUserDefaults* { return current ? current->engine.get() : nullptr; };
    services.workspace = []() -> const TRVWorkspace* { return current ? current->workspace.get() : nullptr; };
    services.documentController = [] { return nullptr; };
    services.applicationName = [] { return QStringLiteral("Orvendal"); };
    services.userName = [] { return QStringLiteral("jo"); };
    services.computerName = [] { return QStringLiteral("bench"); };
    services.canAccessAllFiles = [] { return true; };
    services.alertPresenter = [] { return nullptr; };
}

// The files the search reads: every existing file on the search path of every listed domain.
std::vector<fs::path> filesOfListedDomains(const TRVFileAccessUserDefaults& engine) {
    std::vector<fs::path> files;
    for (const std::string& domain : domainNamesAsListed(engine))
        for (const fs::path& url : engine.preferencesURLsForSearchPathWithoutGlobalsForDomain(domain)) {
            std::error_code error;
            if (!url.empty() && fs::is_regular_file(url, error))
                files.push_back(url);
        }
    return files;
}

std::vector<std::string> globalArguments(const std::string& ctl, const Tree& tree) {
    return {ctl, "--home", tree.home.string(), "--system-root", tree.root.string(), "--host-id", kHost};
}

std::size_t linesOf(const fs::path& file) {
    std::ifstream in(file);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

// What the search costs at the least: reading and parsing every file, the tree freed after.
std::size_t readAll(const std::vector<fs::path>& files) {
    std::size_t dictionaries = 0;
    for (const fs::path& file : files) {
        std::string bytes;
        if (!readWholeFile(file, bytes))
            continue;
        const std::optional<PlistValue> values = TRVPropertyListSerialization::propertyListWithData(bytes);
        dictionaries += values && values->isDictionary() ? 1 : 0;
    }
    return dictionaries;
}

struct Turns {
    std::vector<double> between;  // from one turn to the next
    std::vector<double> first;    // from the start of the search to its first turn
    std::vector<double> last;     // from the last turn to the end of the search
};

// One search through the window, timed whole; its turns go into turns.
double windowSearch(FindWindowController& controller, const QString& text, Turns& turns) {
    controller.findResultsController()->setFindResults({});
    QCoreApplication::processEvents();
    std::vector<qint64> stamps;
    stamps.reserve(20000);
    QElapsedTimer timer;
    controller.setStepObserver([&](std::size_t, std::size_t) { stamps.push_back(timer.nsecsElapsed()); });
    timer.start();
    controller.findString(text, 0, true, 0);
    const qint64 end = timer.nsecsElapsed();
    controller.setStepObserver(nullptr);
    if (!stamps.empty()) {
        turns.first.push_back(static_cast<double>(stamps.front()) / 1e6);
        for (std::size_t i = 1; i < stamps.size(); ++i)
            turns.between.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
        turns.last.push_back(static_cast<double>(end - stamps.back()) / 1e6);
    }
    return static_cast<double>(end) / 1e6;
}

void measure(const Tree& tree, const std::string& ctl, int runs, FindWindowController& controller) {
    const std::size_t n = tree.domains;
    std::printf("\n== %zu domains: %zu files (%zu binary), %zu domains with the key %s ==\n", n, tree.files,
                tree.binary, tree.withSometimesKey, kSometimesKey);

    std::vector<fs::path> files;
    {
        auto session = openSession(tree);
        files = filesOfListedDomains(*session->engine);
    }
    {
        const std::set<fs::path> listed(files.begin(), files.end());
        const std::set<fs::path> written(tree.fileList.begin(), tree.fileList.end());
        if (listed != written)
            std::printf("warning: the listed domains have %zu files, the generator wrote %zu\n", listed.size(),
                        written.size());
    }

    // The CLI's hits, checked once.
    auto findArguments = [&](const char* text) {
        auto args = globalArguments(ctl, tree);
        args.insert(args.end(), {"find", text});
        return args;
    };
    const fs::path hitsFile = tree.root / "find.txt";
    runProcess(findArguments(kSometimesKey), hitsFile.c_str(), 0, true);
    const std::size_t hits = linesOf(hitsFile);
    runProcess(findArguments(kNowhere), hitsFile.c_str(), 1, true);
    const std::size_t misses = linesOf(hitsFile);
    std::vector<std::string> lintArguments = {ctl, "lint"};
    for (const fs::path& file : files)
        lintArguments.push_back(file.string());
    std::printf("%zu files searched and linted; find %s: %zu hits, find %s: %zu hits\n", files.size(), kSometimesKey,
                hits, kNowhere, misses);

    // 1. whole runs, interleaved so that a busy moment hits all three.
    std::vector<double> findHits, findNone, lint;
    for (int r = 0; r < runs; ++r) {
        findHits.push_back(runProcess(findArguments(kSometimesKey), "/dev/null", 0, true));
        findNone.push_back(runProcess(findArguments(kNowhere), "/dev/null", 1, true));
        lint.push_back(runProcess(lintArguments));
    }
    const double lintMs = median(lint);
    std::printf("1. whole runs, median of %d (process start included):\n", runs);
    std::printf("     orvendalctl find %-20s %8.2f ms  %.2fx lint\n", kSometimesKey, median(findHits),
                median(findHits) / lintMs);
    std::printf("     orvendalctl find %-20s %8.2f ms  %.2fx lint\n", kNowhere, median(findNone),
                median(findNone) / lintMs);
    std::printf("     orvendalctl lint (%zu files)       %8.2f ms  (goal: find <= 1.5x lint)\n", files.size(), lintMs);

    // 2. and 3. in the process, each search on a fresh engine made beforehand (not timed).
    std::vector<double> windowHits, windowNone, reads;
    Turns turns;
    std::size_t found = 0;
    for (int r = 0; r < runs; ++r) {
        for (const char* text : {kSometimesKey, kNowhere}) {
            auto session = openSession(tree);
            current = session.get();
            const double ms = windowSearch(controller, QString::fromLatin1(text), turns);
            (text == kNowhere ? windowNone : windowHits).push_back(ms);
            if (text != kNowhere)
                found = controller.findResults().size();
            current = nullptr;
        }
        QElapsedTimer timer;
        timer.start();
        const std::size_t read = readAll(files);
        reads.push_back(msSince(timer));
        if (read != files.size())
            std::printf("warning: %zu of %zu files read as dictionaries\n", read, files.size());
    }
    controller.findResultsController()->setFindResults({});
    const double readMs = median(reads);
    std::printf("2. in the process, median of %d (the window shown offscreen; %zu domains with hits):\n", runs, found);
    std::printf("     window's search for %-17s %8.2f ms  %.2fx reading\n", kSometimesKey, median(windowHits),
                median(windowHits) / readMs);
    std::printf("     window's search for %-17s %8.2f ms  %.2fx reading\n", kNowhere, median(windowNone),
                median(windowNone) / readMs);
    std::printf("     readWholeFile + propertyListWithData %8.2f ms  (goal: search <= 1.5x reading)\n", readMs);
    std::printf(
        "3. between two event turns (%zu, all searches): median %.3f ms, p99 %.3f ms, longest %.3f ms\n"
        "     before the first turn (listing the domains, showing Stop): median %.2f ms, longest %.2f ms\n"
        "     after the last turn (to the end of the search): median %.2f ms, longest %.2f ms\n"
        "     (goal: every turn under 50 ms)\n",
        turns.between.size(), median(turns.between), percentile(turns.between, 0.99),
        *std::max_element(turns.between.begin(), turns.between.end()), median(turns.first),
        *std::max_element(turns.first.begin(), turns.first.end()), median(turns.last),
        *std::max_element(turns.last.begin(), turns.last.end()));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform says for every window what it cannot do; nothing to measure there.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (!message.contains(QLatin1String("does not support")) && !message.contains(QLatin1String("XDG_RUNTIME")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<std::size_t> sizes = {1000, 10000};
    int runs = 7;
    std::optional<fs::path> keep;
    std::string ctl = ORVENDALCTL_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--sizes" && value)
            sizes = parseSizes(argv[++i]);
        else if (arg == "--runs" && value)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keep" && value)
            keep = fs::absolute(argv[++i]);
        else if (arg == "--ctl" && value)
            ctl = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: domain_find [--sizes 1000,10000] [--runs 7] [--keep DIR] [--ctl ORVENDALCTL]\n");
            return 2;
        }
    }
    if (sizes.empty() || ::access(ctl.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "domain_find: no sizes, or %s cannot be run\n", ctl.c_str());
        return 2;
    }
    useServices();
    std::printf("machine: %ld processors online; Qt %s, platform %s; orvendalctl %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                qVersion(), qPrintable(QGuiApplication::platformName()), ctl.c_str());

    // One window for every size, shown first so that no size pays for fonts and styles.
    auto controller = TRVSingletonWindowController::initWithWindow<FindWindowController>(nullptr);
    controller->showWindow();
    QCoreApplication::processEvents();

    for (std::size_t size : sizes) {
        fs::path root;
        if (keep) {
            root = *keep / ("domains-" + std::to_string(size));
            fs::remove_all(root);
            fs::create_directories(root);
        } else {
            std::string templ = (fs::temp_directory_path() / "orv-domain-find-XXXXXX").string();
            root = fs::path(::mkdtemp(templ.data()));
        }
        QElapsedTimer timer;
        timer.start();
        const Tree tree = generate(root, size);
        std::printf("\ngenerated %s in %.1f s (not timed below)\n", root.c_str(), msSince(timer) / 1000);
        measure(tree, ctl, runs, *controller);
        if (!keep)
            fs::remove_all(root);
    }
    return 0;
}
