// The domain list on generated preference trees of 1,000 and 10,000 domains.
//
//   QT_QPA_PLATFORM=offscreen build/bench/domain_list [--sizes 1000,10000] [--runs 9]
//       [--keystrokes 8] [--keep DIR] [--ctl ORVENDALCTL]
//
// Each tree mixes the scopes (HOME/Library/Preferences, its ByHost folder for this computer,
// the system root's Library/Preferences and sandbox containers), 20 values a file, binary or
// XML, and gives 5% of the domains an application bundle in <root>/Applications with a name
// and an .icns icon. Generation is not timed. For each size it prints:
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
#define ORVENDALCTL_PATH "orvendalctl"
#endif

extern char** environ;

namespace {

using namespace orv;
namespace fs = std::filesystem;

constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";

// ---- the tree ----

std::uint64_t mix(std::uint64_t x) {  // splitmix64: the same tree on every machine
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

const char* const kVendors[] = {"com.apple",     "com.example", "org.mozilla",      "com.google",   "net.sourceforge",
                                "io.github",     "com.Adobe",   "de.beispiel",      "org.videolan", "com.microsoft",
                                "com.jetbrains", "us.zoom",     "com.Vendor.Suite", "org.gnu",      "com.spotify"};
const char* const kWords[] = {"notes",  "mail",   "calendar", "photos",  "music", "terminal", "editor",
                              "finder", "backup", "sync",     "weather", "chess", "player",   "reader",
                              "studio", "agent",  "helper",   "updater", "Dock",  "Safari",   "Preview"};

template <class T, std::size_t N>
constexpr std::size_t countOf(T (&)[N]) {
    return N;
}

struct Tree {
    fs::path root, home;
    std::size_t domains = 0, files = 0, applications = 0;
    std::size_t user = 0, byHost = 0, system = 0, containers = 0, binary = 0;
};

std::string domainName(std::size_t i) {
    const std::uint64_t h = mix(i);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%05zu", i);
    return std::string(kVendors[h % countOf(kVendors)]) + "." + kWords[(h >> 16) % countOf(kWords)] + suffix;
}

PlistDictionary valuesOf(std::size_t i) {
    PlistDictionary d;
    for (int k = 0; k < 20; ++k) {
        char key[32];
        std::snprintf(key, sizeof key, "Setting%02d", k);
        const std::uint64_t h = mix(i * 64 + static_cast<std::uint64_t>(k));
        PlistValue value;
        switch (k % 8) {
            case 0:
                value = PlistValue::string("value " + std::to_string(h % 100000));
                break;
            case 1:
                value = PlistValue::integer(static_cast<std::int64_t>(h % 1000000));
                break;
            case 2:
                value = PlistValue::real(static_cast<double>(h % 10000) / 7.0);
                break;
            case 3:
                value = PlistValue::boolean(h & 1);
                break;
            case 4:
                value = PlistValue::date(7e8 + static_cast<double>(h % 100000000));
                break;
            case 5:
                value = PlistValue::data(PlistData(16, static_cast<std::uint8_t>(h)));
                break;
            case 6:
                value = PlistValue::array(
                    PlistArray{PlistValue::string("a"), PlistValue::integer(2), PlistValue::boolean(true)});
                break;
            default: {
                PlistDictionary inner;
                inner.setObject(PlistValue::integer(static_cast<std::int64_t>(h % 640)), "Width");
                inner.setObject(PlistValue::integer(static_cast<std::int64_t>(h % 480)), "Height");
                value = PlistValue::dictionary(std::move(inner));
            }
        }
        d.setObject(std::move(value), key);
    }
    return d;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

std::string serialized(const PlistDictionary& d, TRVPropertyListFormat format) {
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::dictionary(d), format);
    if (!bytes) {
        std::fprintf(stderr, "cannot serialize a generated property list\n");
        std::exit(1);
    }
    return *bytes;
}

// An .icns holding one 128x128 PNG ('ic07'), as the sample tree's.
std::string icns(std::uint64_t h) {
    QImage image(128, 128, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor::fromHsv(static_cast<int>(h % 360), 160, 220));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(6, 6, 116, 116), 22, 22);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string body(png.constData(), static_cast<std::size_t>(png.size()));
    return "icns" + be32(static_cast<std::uint32_t>(16 + body.size())) + "ic07" +
           be32(static_cast<std::uint32_t>(8 + body.size())) + body;
}

Tree generate(const fs::path& root, std::size_t count) {
    Tree t;
    t.root = root;
    t.home = root / "Users" / "jo";
    t.domains = count;
    const fs::path prefs = t.home / "Library" / "Preferences";
    const fs::path byHost = prefs / "ByHost";
    const fs::path system = root / "Library" / "Preferences";
    const fs::path containers = t.home / "Library" / "Containers";
    for (const fs::path& folder : {byHost, system, containers, root / "Applications"})
        fs::create_directories(folder);
    std::vector<std::string> icons;  // a few pictures, written to a file per application
    for (std::uint64_t c = 0; c < 8; ++c)
        icons.push_back(icns(mix(c + 1000)));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = domainName(i);
        const std::uint64_t h = mix(i ^ 0x5EEDull);
        const auto format = (h >> 8) & 1 ? TRVPropertyListFormat::Binary : TRVPropertyListFormat::XML;
        const std::string bytes = serialized(valuesOf(i), format);
        std::vector<fs::path> files;
        // 55% user only, 10% user and ByHost, 10% ByHost only, 15% all users, 10% sandboxed.
        switch (h % 20) {
            case 11:
            case 12:
                files = {prefs / (name + ".plist"), byHost / (name + "." + kHost + ".plist")};
                ++t.byHost;
                ++t.user;
                break;
            case 13:
            case 14:
                files = {byHost / (name + "." + kHost + ".plist")};
                ++t.byHost;
                break;
            case 15:
            case 16:
            case 17:
                files = {system / (name + ".plist")};
                ++t.system;
                break;
            case 18:
            case 19:
                files = {containers / name / "Data" / "Library" / "Preferences" / (name + ".plist")};
                ++t.containers;
                break;
            default:
                files = {prefs / (name + ".plist")};
                ++t.user;
        }
        for (const fs::path& file : files)
            writeBytes(file, bytes);
        t.files += files.size();
        t.binary += format == TRVPropertyListFormat::Binary ? files.size() : 0;
        if (i % 20 == 7) {  // 5%, spread over the sorted list by the names' randomness
            const std::string word = kWords[(mix(i) >> 16) % countOf(kWords)];
            char label[64];
            std::snprintf(label, sizeof label, "%c%s %05zu", std::toupper(static_cast<unsigned char>(word[0])),
                          word.c_str() + 1, i);
            const fs::path bundle = root / "Applications" / (std::string(label) + ".app");
            PlistDictionary info;
            info.setObject(PlistValue::string(name), "CFBundleIdentifier");
            info.setObject(PlistValue::string(label), "CFBundleName");
            info.setObject(PlistValue::string("AppIcon.icns"), "CFBundleIconFile");
            info.setObject(PlistValue::string("1.0"), "CFBundleShortVersionString");
            writeBytes(bundle / "Contents" / "Info.plist", serialized(info, TRVPropertyListFormat::XML));
            writeBytes(bundle / "Contents" / "Resources" / "AppIcon.icns", icons[h % icons.size()]);
            ++t.applications;
        }
    }
    return t;
}

// ---- what the window is made with ----

struct Session {
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<TRVFileAccessUserDefaults> engine;
    std::unique_ptr<TRVWorkspace> workspace;
    bool listDomains = true;  // false: the window alone
};

Session* current = nullptr;

// A fresh engine and workspace, so that every build finds the applications and folders anew,
// as the first window of a started application does.
std::unique_ptr<Session> openSession(const Tree& tree) {
    auto s = std::make_unique<Session>();
    s->settings = std::make_unique<SettingsStore>();
    s->settings->registerApplicationDefaults();
    TRVFileAccessUserDefaults::Configuration c;
    c.tree.home = tree.home;
    c.tree.systemRoot = tree.root;
    c.tree.hostIdentifier = kHost;
    c.tree.userName = "jo";
    c.settings = s->settings.get();
    std::uint64_t code = 0;
    s->engine = TRVFileAccessUserDefaults::create(std::move(c), &code);
    if (!s->engine) {
        std::fprintf(stderr, "cannot make the engine (error %llu)\n", static_cast<unsigned long long>(code));
        std::exit(1);
    }
    s->workspace = std::make_unique<TRVWorkspace>(TRVWorkspace::configurationForTree(s->engine->tree()));
    return s;
}

void useServices() {
    DomainWindowServices& services = DomainWindowServices::shared();
    services.userDefaults = []() -> TRVFileAccessUserDefaults* {
        return current && current->listDomains ? current->engine.get() : nullptr;
    };
    services.workspace = []() -> const TRVWorkspace* { return current ? current->workspace.get() : nullptr; };
    services.documentController = [] { return nullptr; };
    services.applicationName = [] { return QStringLiteral("Orvendal"); };
    services.userName = [] { return QStringLiteral("jo"); };
    services.computerName = [] { return QStringLiteral("bench"); };
    services.canAccessAllFiles = [] { return true; };
    services.alertPresenter = [] { return nullptr; };
}

std::unique_ptr<DomainWindowController> makeController() {
    return TRVSingletonWindowController::initWithWindow<DomainWindowController>(nullptr);
}

// ---- measuring ----

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::size_t heapInUse() {
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;  // big vectors are mmapped, outside uordblks
}

// Resident memory from /proc/self/status: "VmRSS" or "VmHWM", in KiB.
long statusKiB(const char* field) {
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
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

std::vector<std::string> cliArguments(const std::string& ctl, const Tree& tree, bool longForm) {
    std::vector<std::string> args = {ctl,         "--home", tree.home.string(), "--system-root", tree.root.string(),
                                     "--host-id", kHost,    "domains"};
    if (longForm)
        args.push_back("--long");
    return args;
}

// Runs the command with its output going to the file; the wall time from start to exit.
double runProcess(const std::vector<std::string>& args, const char* output = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double ms = msSince(timer);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return ms;
}

// ---- one size ----

struct SizeResult {
    std::size_t domains = 0;
    double build = 0, cli = 0;
};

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
        const fs::path listing = tree.root / "domains.txt";
        runProcess(cliArguments(ctl, tree, false), listing.c_str());
        std::ifstream in(listing);
        std::size_t lines = 0;
        for (std::string line; std::getline(in, line);)
            ++lines;
        auto session = openSession(tree);
        current = session.get();
        auto controller = makeController();
        if (lines != n || controller->preferenceDomainCount() != n)
            std::printf("warning: the CLI lists %zu domains and the window %zu, of %zu generated\n", lines,
                        controller->preferenceDomainCount(), n);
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
        session->listDomains = false;
        std::size_t before = heapInUse();
        auto bare = makeController();
        heapWindow = heapInUse() - before;
        bare.reset();
        session->listDomains = true;
        ::malloc_trim(0);
        rssBefore = statusKiB("VmRSS");
        peakReset = resetPeakRSS();
        before = heapInUse();
        auto controller = makeController();
        heapBuild = heapInUse() - before;
        rssPeak = peakReset ? statusKiB("VmHWM") : -1;
        rssAfter = statusKiB("VmRSS");
        controller.reset();
        current = nullptr;
    }
    {
        // The descriptors and rows alone, with the workspace's index of applications made first.
        auto session = openSession(tree);
        std::size_t before = heapInUse();
        session->workspace->absolutePathForAppBundleWithIdentifier("index.the.applications");
        heapIndex = heapInUse() - before;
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
        heapContent = heapInUse() - before;
    }

    // a. building the list against the CLI, interleaved so that a busy moment hits both.
    std::vector<double> builds, clis, clisLong, engines;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        auto session = openSession(tree);
        engines.push_back(msSince(timer));
        current = session.get();
        timer.restart();
        auto controller = makeController();
        builds.push_back(msSince(timer));
        controller.reset();
        current = nullptr;
        session.reset();
        clis.push_back(runProcess(cliArguments(ctl, tree, false)));
        clisLong.push_back(runProcess(cliArguments(ctl, tree, true)));
    }
    // The parts of a build, as the window does them, each on a fresh engine and workspace.
    std::vector<double> windows, namesTimes, descriptorTimes, modelTimes;
    for (int r = 0; r < runs; ++r) {
        auto session = openSession(tree);
        current = session.get();
        session->listDomains = false;
        QElapsedTimer timer;
        timer.start();
        auto bare = makeController();
        windows.push_back(msSince(timer));
        timer.restart();
        std::unordered_set<std::string> seen;
        std::vector<std::string> names;
        for (const auto& scope :
             {PreferenceScope{false, false}, PreferenceScope{false, true}, PreferenceScope{true, false}})
            for (std::string& name : session->engine->domainNamesForAnyUser(scope.anyUser, scope.anyHost))
                if (seen.insert(name).second)
                    names.push_back(std::move(name));
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const int order = caseInsensitiveCompare(a, b);
            return order != 0 ? order < 0 : a < b;
        });
        namesTimes.push_back(msSince(timer));
        timer.restart();
        std::vector<PreferenceDomain> domains;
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
    const double list = median(namesTimes) + median(descriptorTimes) + median(modelTimes);
    std::printf("   the list without the window (names, descriptors, model) %.2f ms: %.2fx domains, %.2fx --long\n",
                list, list / result.cli, list / median(clisLong));
    std::printf("b. per domain: build %.2f us, model %.3f us, CLI %.2f us\n", result.build * 1000 / n,
                median(modelTimes) * 1000 / n, result.cli * 1000 / n);

    // c. and e. with the window shown.
    auto session = openSession(tree);
    current = session.get();
    auto controller = makeController();
    controller->showWindow();
    QCoreApplication::processEvents();
    DomainArrayController* model = controller->domainArrayController();
    QTableView* table = controller->domainTable();

    std::set<QString> shownIcons;
    std::size_t rowsShown = 0;
    auto noteShownRows = [&] {
        const int first = std::max(0, table->rowAt(0));
        int last = table->rowAt(table->viewport()->height() - 1);
        if (last < 0)
            last = static_cast<int>(model->arrangedCount()) - 1;
        for (int row = first; row <= last; ++row) {
            const PreferenceDomain* domain = model->arrangedObject(row);
            shownIcons.insert(domain && domain->icon() ? QString::fromStdString(*domain->icon()) : QString());
        }
        rowsShown += static_cast<std::size_t>(last - first + 1);
    };
    noteShownRows();
    const std::size_t iconsAtShow = model->loadedIconCount();
    const std::size_t expectedAtShow = shownIcons.size();
    const std::size_t rowsAtShow = rowsShown;
    table->scrollToBottom();
    QCoreApplication::processEvents();
    noteShownRows();
    const std::size_t iconsAtScroll = model->loadedIconCount();
    const std::size_t expectedAtScroll = shownIcons.size();
    const std::size_t rowsAtScroll = rowsShown;
    std::size_t withApplication = 0;
    for (std::size_t i = 0; i < model->contentCount(); ++i)
        withApplication += model->contentObject(i).icon() ? 1 : 0;
    table->scrollToTop();
    QCoreApplication::processEvents();

    // One domain stays selected, so that every keystroke keeps a selection.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < model->contentCount() && !selected; ++i)
        if (model->contentObject(i).domainName().rfind("com.example.notes", 0) == 0)
            selected = i;
    QLineEdit* field = controller->searchField();
    const QString words[] = {QStringLiteral("com.example."), QStringLiteral("exa"), QStringLiteral("notes"),
                             QStringLiteral("zzq")};
    std::vector<double> filter, painted, clearing;
    for (int round = 0; round < keystrokeRounds; ++round)
        for (const QString& word : words) {
            if (selected)
                if (const auto row = model->arrangedRowOfContentIndex(*selected))
                    controller->selectArrangedRows({*row});
            QCoreApplication::processEvents();
            for (qsizetype length = 1; length <= word.size() + 1; ++length) {
                const bool clear = length > word.size();
                QElapsedTimer timer;
                timer.start();
                field->setText(clear ? QString() : word.left(length));
                const double set = msSince(timer);
                QCoreApplication::processEvents();
                const double total = msSince(timer);
                filter.push_back(set);
                painted.push_back(total);
                if (clear)
                    clearing.push_back(set);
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
    controller.reset();
    current = nullptr;

    std::fflush(stdout);
    return result;
}

std::vector<std::size_t> parseSizes(const char* text) {
    std::vector<std::size_t> sizes;
    std::stringstream s(text);
    for (std::string item; std::getline(s, item, ',');)
        if (const auto v = std::strtoull(item.c_str(), nullptr, 10); v > 0)
            sizes.push_back(static_cast<std::size_t>(v));
    return sizes;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<std::size_t> sizes = {1000, 10000};
    int runs = 9, keystrokeRounds = 8;
    std::optional<fs::path> keep;
    std::string ctl = ORVENDALCTL_PATH;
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
            std::fprintf(stderr,
                         "usage: domain_list [--sizes 1000,10000] [--runs 9] [--keystrokes 8] [--keep DIR] "
                         "[--ctl ORVENDALCTL]\n");
            return 2;
        }
    }
    if (sizes.empty() || ::access(ctl.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "domain_list: no sizes, or %s cannot be run\n", ctl.c_str());
        return 2;
    }
    useServices();
    std::printf("machine: %ld processors online; Qt %s, platform %s; orvendalctl %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                qVersion(), qPrintable(QGuiApplication::platformName()), ctl.c_str());

    // The first window loads fonts and styles; no size should pay for that.
    {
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
        if (keep) {
            root = *keep / ("domains-" + std::to_string(size));
            fs::remove_all(root);
            fs::create_directories(root);
        } else {
            std::string templ = (fs::temp_directory_path() / "orv-domain-list-XXXXXX").string();
            root = fs::path(::mkdtemp(templ.data()));
        }
        QElapsedTimer timer;
        timer.start();
        const Tree tree = generate(root, size);
        std::printf("\ngenerated %s in %.1f s (not timed below)\n", root.c_str(), msSince(timer) / 1000);
        results.push_back(measure(tree, ctl, runs, keystrokeRounds));
        if (!keep)
            fs::remove_all(root);
    }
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
