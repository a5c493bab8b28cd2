// The domain list on generated preference trees of 1,000 and 10,000 domains.
//
//   QT_QPA_PLATFORM=offscreen build/bench/domain_list [--sizes 1000,10000] [--runs 9]
//       [--keystrokes 8] [--keep DIR] [--ctl ORVENDALCTL]
//
// Each tree mixes the scopes (HOME/Library/Preferences, its ByHost folder for this computer,
// the system root's Library/Preferences and sandbox containers), 20 values a file (21 in 5%),
// binary or XML, and gives 5% of the domains an application bundle in <root>/Applications with a
// name and an .icns icon. Generation is not timed. For each size it prints:
//   a. building the list (making the DomainWindowController: window, names of all three scopes,
//      descriptors, model) against `orvendalctl domains` on the same tree, median of the runs,
//      interleaved; the CLI's time includes starting its process. Goal: at most 3x.
//   b. the time per domain (the growth from the smallest to the largest size is printed last).
//   c. one keystroke in the search field with the window shown offscreen: median and p90 of
//      setting the field's text (filter, selection kept, status line) and of that plus the
//      repaint that follows. Goal: median under 10 ms at 10,000 domains.
//   d. the heap the list holds per domain (glibc mallinfo2, in-use chunks plus mmapped blocks)
//      and the peak resident memory while building.
//   e. how many icons the shown window made, against the rows it shows.
// The engine watches the preference folders, as the application's does.

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "domain_tree.h"
#include "domainwindows/DomainArrayController.h"
#include "domainwindows/DomainWindowController.h"
#include "domainwindows/DomainWindowServices.h"
#include "engine/PreferenceDomain.h"
#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/PlistDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/TextCompare.h"

#ifndef ORVENDALCTL_PATH
// A build can define this path; the fallback is a bare name, which the access() check in main
// resolves against the working directory and not against PATH.
#define ORVENDALCTL_PATH "orvendalctl"
#endif

namespace {

using namespace orv;
using namespace orv::bench;
namespace fs = std::filesystem;

// ---- what the window is made with ----

Session* current = nullptr;

// The window asks these hooks for its engine and workspace whenever it needs them. A controller
// therefore lists the tree of whatever session current points to when it is made, and gets no
// engine or workspace while current is null.
void useServices() {
    DomainWindowServices& services = DomainWindowServices::shared();
    services.userDefaults = []() -> TRVFileAccessUserDefaults* {
        // A session with listDomains false hands out no engine, so the window is made with an
        // empty list; measure uses this to time and weigh the window alone.
        return current && current->listDomains ? current->engine.get() : nullptr;
    };
    services.workspace = []() -> const TRVWorkspace* { return current ? current->workspace.get() : nullptr; };
    // Provides no document controller or alert presenter; the name hooks return fixed text and
    // file access is always granted.
    services.documentController = [] { return nullptr; };
    services.applicationName = [] { return QStringLiteral("Orvendal"); };
    services.userName = [] { return QStringLiteral("jo"); };
    services.computerName = [] { return QStringLiteral("bench"); };
    services.canAccessAllFiles = [] { return true; };
    services.alertPresenter = [] { return nullptr; };
}

// Makes a fresh DomainWindowController on each call; making it builds the list from whatever
// current points to.
std::unique_ptr<DomainWindowController> makeController() {
    return TRVSingletonWindowController::initWithWindow<DomainWindowController>(nullptr);
}

// ---- measuring ----

std::size_t heapInUse() {
    // Adds glibc's in-use arena bytes to its mmapped bytes; the difference across a step is the
    // heap that step still holds.
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;  // big vectors are mmapped, outside uordblks
}

// Resident memory from /proc/self/status: "VmRSS" or "VmHWM", in KiB.
long statusKiB(const char* field) {
    // Finds the line that starts with the field and a colon, e.g. "VmRSS:  123456 kB", and reads
    // its number; strtol skips the spaces and stops at " kB". Returns -1 when the field is missing
    // or the file cannot be read.
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

// Starts the peak resident memory afresh (Linux 4.0 and later); false where it cannot.
bool resetPeakRSS() {
    // A failed open or write leaves the stream failed, and the function then returns false.
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

// Points the CLI at the same home, system root and host as the sessions, so both list the same
// tree.
std::vector<std::string> cliArguments(const std::string& ctl, const Tree& tree, bool longForm) {
    std::vector<std::string> args = {ctl,         "--home", tree.home.string(), "--system-root", tree.root.string(),
                                     "--host-id", kHost,    "domains"};
    if (longForm)
        args.push_back("--long");
    return args;
}

// ---- one size ----

struct SizeResult {
    // Holds the medians in ms of building the list and of the plain CLI listing, kept for the
    // growth line that main prints at the end.
    std::size_t domains = 0;
    double build = 0, cli = 0;
};

// Runs every measurement for one generated tree in a fixed order. It first checks that the CLI and
// the window agree, then measures memory while the heap is still small, then times builds, and
// last uses the shown window for icons and keystrokes. Each step opens its own session, so a
// step's engine and workspace are not warmed by an earlier step.
SizeResult measure(const Tree& tree, const std::string& ctl, int runs, int keystrokeRounds) {
    const std::size_t n = tree.domains;
    SizeResult result;
    result.domains = n;
    std::printf(
        "\n== %zu domains: %zu files (%zu user, %zu ByHost, %zu all users, %zu sandboxed; %zu binary), "
        "%zu applications ==\n",
        n, tree.files, tree.user, tree.byHost, tree.system, tree.containers, tree.binary, tree.applications);

    // The CLI's list and the window's must agree.
    {
        // The CLI writes one domain per line into a file in the tree, so the line count is its
        // domain count.
        const fs::path listing = tree.root / "domains.txt";
        runProcess(cliArguments(ctl, tree, false), listing.c_str());
        std::ifstream in(listing);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        auto session = openSession(tree);
        current = session.get();
        auto controller = makeController();
        // Only prints a warning; the measurements below still run when the counts differ.
        if (lines != n || controller->preferenceDomainCount() != n)
            std::printf("warning: the CLI lists %zu domains and the window %zu, of %zu generated\n", lines,
                        controller->preferenceDomainCount(), n);
        // Frees the controller before current is cleared, while the hooks still point at a live
        // session.
        controller.reset();
        current = nullptr;
    }

    // d. memory, first, while the heap holds little else.
    std::size_t heapWindow = 0, heapBuild = 0, heapContent = 0, heapIndex = 0;
    long rssBefore = 0, rssPeak = 0, rssAfter = 0;
    bool peakReset = false;
    {
        auto session = openSession(tree);
        current = session.get();
        // With the list off, the first controller is the window alone; its heap is later taken off
        // the full build's heap to give the list's own share.
        session->listDomains = false;
        std::size_t before = heapInUse();
        auto bare = makeController();
        heapWindow = heapInUse() - before;
        bare.reset();
        session->listDomains = true;
        ::malloc_trim(0);
        // Reads resident memory after malloc_trim has handed back what it can of the freed heap,
        // so the before figure carries less leftover memory.
        rssBefore = statusKiB("VmRSS");
        // Resets the peak just before building, so VmHWM afterwards is the highest point reached
        // by this build.
        peakReset = resetPeakRSS();
        before = heapInUse();
        auto controller = makeController();
        heapBuild = heapInUse() - before;
        // -1 marks a peak that could not be reset, and the resident memory line is then left out
        // of the print.
        rssPeak = peakReset ? statusKiB("VmHWM") : -1;
        rssAfter = statusKiB("VmRSS");
        controller.reset();
        current = nullptr;
    }
    {
        // The descriptors and rows alone, with the workspace's index of applications made first.
        auto session = openSession(tree);
        std::size_t before = heapInUse();
        // Asking the workspace for any bundle makes it build its index of applications. The answer
        // is ignored, and doing this first keeps the index out of heapContent.
        session->workspace->absolutePathForAppBundleWithIdentifier("index.the.applications");
        heapIndex = heapInUse() - before;
        // Uses a std::set, which merges names found in more than one scope and orders them by
        // bytes; that is enough here, since only the heap is measured.
        std::set<std::string> names;
        for (const auto& scope :
             {PreferenceScope{false, false}, PreferenceScope{false, true}, PreferenceScope{true, false}})
            for (std::string& name : session->engine->domainNamesForAnyUser(scope.anyUser, scope.anyHost))
                names.insert(std::move(name));
        before = heapInUse();
        DomainArrayController model;
        {
            std::vector<PreferenceDomain> domains;
            for (const std::string& name : names)
                if (auto domain = PreferenceDomain::initForDomainNamed(name, *session->engine, *session->workspace))
                    domains.push_back(std::move(*domain));
            model.setContent(std::move(domains));
        }
        // Measures while the model and its rows are still alive; they are freed at the closing
        // brace.
        heapContent = heapInUse() - before;
    }

    // a. building the list against the CLI, interleaved so that a busy moment hits both.
    std::vector<double> builds, clis, clisLong, engines;
    // Times making the engine and building the list separately in each run. The controller and
    // session are both freed before the CLI runs.
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        auto session = openSession(tree);
        engines.push_back(msSince(timer));
        current = session.get();
        timer.restart();
        auto controller = makeController();
        // Times only making the controller as the build.
        builds.push_back(msSince(timer));
        controller.reset();
        current = nullptr;
        session.reset();
        clis.push_back(runProcess(cliArguments(ctl, tree, false)));
        clisLong.push_back(runProcess(cliArguments(ctl, tree, true)));
    }
    // The parts of a build, as the window does them, each on a fresh engine and workspace.
    std::vector<double> windows, namesTimes, descriptorTimes, modelTimes;
    // Makes the window with no list, then does the three steps by hand: gathering names, making
    // descriptors and filling the model.
    for (int r = 0; r < runs; ++r) {
        auto session = openSession(tree);
        current = session.get();
        session->listDomains = false;
        QElapsedTimer timer;
        timer.start();
        auto bare = makeController();
        windows.push_back(msSince(timer));
        timer.restart();
        // Keeps the first occurrence of each name across the three scopes, in the order found.
        std::unordered_set<std::string> seen;
        std::vector<std::string> names;
        for (const auto& scope :
             {PreferenceScope{false, false}, PreferenceScope{false, true}, PreferenceScope{true, false}})
            for (std::string& name : session->engine->domainNamesForAnyUser(scope.anyUser, scope.anyHost))
                if (seen.insert(name).second)
                    names.push_back(std::move(name));
        // Sorts case-insensitively with a byte-order tie-break, so names that differ only in case
        // still get one fixed order. "com.A" and "com.a" compare equal without case, and then 'A'
        // (65) sorts before 'a' (97).
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const int order = caseInsensitiveCompare(a, b);
            return order != 0 ? order < 0 : a < b;
        });
        namesTimes.push_back(msSince(timer));
        timer.restart();
        std::vector<PreferenceDomain> domains;
        // Makes at most one descriptor per name, so this reserve covers every push_back.
        domains.reserve(names.size());
        for (const std::string& name : names)
            if (auto domain = PreferenceDomain::initForDomainNamed(name, *session->engine, *session->workspace))
                domains.push_back(std::move(*domain));
        descriptorTimes.push_back(msSince(timer));
        // Into the window's own model, whose table is attached but not shown, as in a build.
        DomainArrayController* model = bare->domainArrayController();
        timer.restart();
        model->setContent(std::move(domains));
        modelTimes.push_back(msSince(timer));
        bare.reset();
        current = nullptr;
    }
    result.build = median(builds);
    result.cli = median(clis);
    // best is the fastest run, the one least disturbed by other load.
    std::printf("a. build the list (making the window controller), median of %d:  %8.2f ms  (best %.2f)\n", runs,
                result.build, *std::min_element(builds.begin(), builds.end()));
    std::printf(
        "     its parts: window %.2f ms, names of the three scopes %.2f ms, descriptors %.2f ms,\n"
        "                model (setContent) %.2f ms\n",
        median(windows), median(namesTimes), median(descriptorTimes), median(modelTimes));
    std::printf("     (engine made beforehand, not timed: %.2f ms, watching the folders)\n", median(engines));
    std::printf("   orvendalctl domains, process, median of %d:                   %8.2f ms  (best %.2f)\n", runs,
                result.cli, *std::min_element(clis.begin(), clis.end()));
    std::printf("   orvendalctl domains --long (with applications):               %8.2f ms\n", median(clisLong));
    std::printf("   ratio build / domains %.2fx (goal <= 3x); build / domains --long %.2fx\n",
                result.build / result.cli, result.build / median(clisLong));
    // Adds the medians of the parts, which is not the median of whole builds, so it need not equal
    // the build median less the window's share.
    const double list = median(namesTimes) + median(descriptorTimes) + median(modelTimes);
    std::printf("   the list without the window (names, descriptors, model) %.2f ms: %.2fx domains, %.2fx --long\n",
                list, list / result.cli, list / median(clisLong));
    // Converts ms times 1000 over domains into us per domain: a 250 ms build of 10,000 domains
    // gives 25 us.
    std::printf("b. per domain: build %.2f us, model %.3f us, CLI %.2f us\n", result.build * 1000 / n,
                median(modelTimes) * 1000 / n, result.cli * 1000 / n);

    // c. and e. with the window shown.
    auto session = openSession(tree);
    current = session.get();
    auto controller = makeController();
    // Showing the window and then processing events lets the table lay out and paint its first
    // rows.
    controller->showWindow();
    QCoreApplication::processEvents();
    DomainArrayController* model = controller->domainArrayController();
    QTableView* table = controller->domainTable();

    std::set<QString> shownIcons;
    std::size_t rowsShown = 0;
    // Records the rows in the viewport and their icons. rowAt gives -1 where there is no row, so
    // the top is clamped to row 0, and a bottom below the last row falls back to the last arranged
    // row. With no rows arranged, last is -1, nothing is added and rowsShown grows by 0.
    auto noteShownRows = [&] {
        const int first = std::max(0, table->rowAt(0));
        int last = table->rowAt(table->viewport()->height() - 1);
        if (last < 0)
            last = static_cast<int>(model->arrangedCount()) - 1;
        for (int row = first; row <= last; ++row) {
            const PreferenceDomain* domain = model->arrangedObject(row);
            // Maps every domain without an icon path to one empty string, so the generic icon
            // counts once among the distinct icons.
            shownIcons.insert(domain && domain->icon() ? QString::fromStdString(*domain->icon()) : QString());
        }
        // rowsShown adds up over calls, so a row seen twice counts twice.
        rowsShown += static_cast<std::size_t>(last - first + 1);
    };
    noteShownRows();
    // Takes the icons the model has loaded so far, to set against the distinct icons of the shown
    // rows.
    const std::size_t iconsAtShow = model->loadedIconCount();
    const std::size_t expectedAtShow = shownIcons.size();
    const std::size_t rowsAtShow = rowsShown;
    // Scrolling to the bottom and processing events paints the last rows of the list.
    table->scrollToBottom();
    QCoreApplication::processEvents();
    noteShownRows();
    const std::size_t iconsAtScroll = model->loadedIconCount();
    const std::size_t expectedAtScroll = shownIcons.size();
    const std::size_t rowsAtScroll = rowsShown;
    std::size_t withApplication = 0;
    // Counts over all content rather than the arranged rows, independent of what was shown.
    for (std::size_t i = 0; i < model->contentCount(); ++i)
        withApplication += model->contentObject(i).icon() ? 1 : 0;
    table->scrollToTop();
    QCoreApplication::processEvents();

    // One domain stays selected, so that every keystroke keeps a selection.
    std::optional<std::size_t> selected;
    // Selects the first content index whose name starts with "com.example.notes"; rfind at
    // position 0 is a prefix test. If no name matches, nothing is selected.
    for (std::size_t i = 0; i < model->contentCount() && !selected; ++i)
        if (model->contentObject(i).domainName().rfind("com.example.notes", 0) == 0)
            selected = i;
    QLineEdit* field = controller->searchField();
    const QString words[] = {QStringLiteral("com.example."), QStringLiteral("exa"), QStringLiteral("notes"),
                             QStringLiteral("zzq")};
    std::vector<double> filter, painted, clearing;
    for (int round = 0; round < keystrokeRounds; ++round)
        for (const QString& word : words) {
            // Reselects the domain before each word through its current arranged row; when the
            // domain is not arranged at that moment, the call is skipped.
            if (selected)
                if (const auto row = model->arrangedRowOfContentIndex(*selected))
                    controller->selectArrangedRows({*row});
            QCoreApplication::processEvents();
            // Types the word one character at a time and then clears the field: "exa" gives "e",
            // "ex", "exa" and "", four timings. A round of the four words makes 27 timings, so 8
            // rounds make 216.
            for (qsizetype length = 1; length <= word.size() + 1; ++length) {
                const bool clear = length > word.size();
                QElapsedTimer timer;
                timer.start();
                // The timer here covers the filtering, selection and status line done within
                // setText. The processEvents after it adds the repaint, so total includes set.
                field->setText(clear ? QString() : word.left(length));
                const double set = msSince(timer);
                QCoreApplication::processEvents();
                const double total = msSince(timer);
                filter.push_back(set);
                painted.push_back(total);
                if (clear)
                    clearing.push_back(set);
                // Records the shown rows after each keystroke, so the icons of rows shown during
                // typing are counted in e.
                noteShownRows();
            }
        }
    std::printf(
        "c. one keystroke (%zu, typing \"com.example.\", \"exa\", \"notes\", \"zzq\" and clearing each, "
        "one domain selected):\n",
        filter.size());
    std::printf(
        "     set the field's text (filter, selection, status): median %.2f ms, p90 %.2f ms, max %.2f ms\n"
        "       (goal: median < 10 ms)\n",
        median(filter), percentile(filter, 0.9), *std::max_element(filter.begin(), filter.end()));
    std::printf("     and the repaint that follows:                     median %.2f ms, p90 %.2f ms\n", median(painted),
                percentile(painted, 0.9));
    std::printf("     clearing (back to every row):                     median %.2f ms\n", median(clearing));
    // The list's share is the full build less the window alone, and min keeps the unsigned
    // subtraction from wrapping. A 30 MiB build with a 2 MiB window at 10,000 domains gives about
    // 2936 B per domain.
    std::printf(
        "d. heap held by the list: %.0f B per domain (window and list %.1f KiB, window alone %.1f KiB);\n"
        "   descriptors and rows alone %.0f B per domain; the workspace's index of %zu applications "
        "%.1f KiB\n",
        static_cast<double>(heapBuild - std::min(heapBuild, heapWindow)) / static_cast<double>(n),
        static_cast<double>(heapBuild) / 1024, static_cast<double>(heapWindow) / 1024,
        static_cast<double>(heapContent) / static_cast<double>(n), tree.applications,
        static_cast<double>(heapIndex) / 1024);
    if (rssPeak >= 0)
        std::printf("   resident memory: %.1f MiB before building, peak %.1f MiB while building, %.1f MiB after\n",
                    static_cast<double>(rssBefore) / 1024, static_cast<double>(rssPeak) / 1024,
                    static_cast<double>(rssAfter) / 1024);
    std::printf(
        "e. icons made after showing the window: %zu for %zu rows shown (%zu distinct icons among them, "
        "the generic one included);\n   after scrolling to the end: %zu for %zu rows shown so far (%zu "
        "distinct); after the keystrokes: %zu for the\n   %zu distinct icons of the rows shown on the way; "
        "%zu domains of the list have an application icon\n",
        iconsAtShow, rowsAtShow, expectedAtShow, iconsAtScroll, rowsAtScroll, expectedAtScroll,
        model->loadedIconCount(), shownIcons.size(), withApplication);
    // Frees the controller before current is cleared and before the session is destroyed on
    // return.
    controller.reset();
    current = nullptr;

    std::fflush(stdout);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<std::size_t> sizes = {1000, 10000};
    int runs = 9, keystrokeRounds = 8;
    std::optional<fs::path> keep;
    std::string ctl = ORVENDALCTL_PATH;
    // Each flag takes the next argument as its value and skips over it. --runs and --keystrokes
    // are floored at 1, so "--runs x", where atoi gives 0, still means one run.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--sizes" && value)
            sizes = parseSizes(argv[++i]);
        else if (arg == "--runs" && value)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keystrokes" && value)
            keystrokeRounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--keep" && value)
            keep = fs::absolute(argv[++i]);
        else if (arg == "--ctl" && value)
            ctl = argv[++i];
        else {
            // A flag at the end without a value, or any unknown word, prints the usage and exits
            // with 2.
            std::fprintf(stderr,
                         "usage: domain_list [--sizes 1000,10000] [--runs 9] [--keystrokes 8] [--keep DIR] "
                         "[--ctl ORVENDALCTL]\n");
            return 2;
        }
    }
    // Exits with 2 when no sizes were parsed or ctl is not executable, before any tree is
    // generated.
    if (sizes.empty() || ::access(ctl.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "domain_list: no sizes, or %s cannot be run\n", ctl.c_str());
        return 2;
    }
    useServices();
    std::printf("machine: %ld processors online; Qt %s, platform %s; orvendalctl %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                qVersion(), qPrintable(QGuiApplication::platformName()), ctl.c_str());

    // The first window loads fonts and styles; no size should pay for that.
    {
        // Uses a default session with its list off, so the warm-up window lists nothing; it is
        // freed at the closing brace, before any size is measured.
        Session none;
        none.listDomains = false;
        current = &none;
        auto warm = makeController();
        warm->showWindow();
        QCoreApplication::processEvents();
        current = nullptr;
    }

    std::vector<SizeResult> results;
    for (std::size_t size : sizes) {
        fs::path root;
        // Writes a kept tree fresh under DIR/domains-SIZE after removing any older one. Otherwise
        // mkdtemp makes a unique folder, which is removed after measuring.
        if (keep) {
            root = *keep / ("domains-" + std::to_string(size));
            fs::remove_all(root);
            fs::create_directories(root);
        } else {
            std::string templ = (fs::temp_directory_path() / "orv-domain-list-XXXXXX").string();
            // mkdtemp fills in the XXXXXX of templ in place, which is why it is given the string's
            // writable buffer.
            root = fs::path(::mkdtemp(templ.data()));
        }
        QElapsedTimer timer;
        timer.start();
        // Times generation only for the message; the generation time appears in no result.
        const Tree tree = generate(root, size);
        std::printf("\ngenerated %s in %.1f s (not timed below)\n", root.c_str(), msSince(timer) / 1000);
        results.push_back(measure(tree, ctl, runs, keystrokeRounds));
        if (!keep)
            fs::remove_all(root);
    }
    // Compares the first and last sizes in the order given. 50 ms for 1,000 domains and 600 ms for
    // 10,000 give 50 us and 60 us per domain, x1.20, and total x12.0 for x10.0 domains.
    if (results.size() > 1) {
        const SizeResult& a = results.front();
        const SizeResult& b = results.back();
        const double perA = a.build / static_cast<double>(a.domains);
        const double perB = b.build / static_cast<double>(b.domains);
        std::printf(
            "\nb. growth %zu -> %zu domains: build per domain %.2f us -> %.2f us (x%.2f; at most linear "
            "means <= ~1), total x%.1f for x%.1f domains\n",
            a.domains, b.domains, perA * 1000, perB * 1000, perB / perA, b.build / a.build,
            static_cast<double>(b.domains) / static_cast<double>(a.domains));
    }
    return 0;
}
