#pragma once
// The generated preference trees that the domain list and find benchmarks share, and the few
// helpers both measure with.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/SettingsStore.h"
#include "engine/TRVFileAccessUserDefaults.h"
#include "engine/TRVWorkspace.h"
#include "model/PlistDictionary.h"
#include "model/TRVPropertyListSerialization.h"

extern char** environ;

namespace orv::bench {

namespace fs = std::filesystem;

inline constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
// A key that 5% of the domains have besides their 20 values, for a search with some hits.
inline constexpr const char* kSometimesKey = "LastOpenedDocument";

// ---- the tree ----

inline std::uint64_t mix(std::uint64_t x) {  // splitmix64: the same tree on every machine
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

inline const char* const kVendors[] = {"com.apple",        "com.example",   "org.mozilla",   "com.google",
                                       "net.sourceforge",  "io.github",     "com.Adobe",     "de.beispiel",
                                       "org.videolan",     "com.microsoft", "com.jetbrains", "us.zoom",
                                       "com.Vendor.Suite", "org.gnu",       "com.spotify"};
inline const char* const kWords[] = {"notes",  "mail",   "calendar", "photos",  "music", "terminal", "editor",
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
    std::size_t withSometimesKey = 0;  // domains
    std::vector<fs::path> fileList;    // every preference file written
};

inline std::string domainName(std::size_t i) {
    const std::uint64_t h = mix(i);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%05zu", i);
    return std::string(kVendors[h % countOf(kVendors)]) + "." + kWords[(h >> 16) % countOf(kWords)] + suffix;
}

inline PlistDictionary valuesOf(std::size_t i) {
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
    if (i % 20 == 3)
        d.setObject(PlistValue::string("~/Documents/report " + std::to_string(i) + ".txt"), kSometimesKey);
    return d;
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

inline std::string serialized(const PlistDictionary& d, TRVPropertyListFormat format) {
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::dictionary(d), format);
    if (!bytes) {
        std::fprintf(stderr, "cannot serialize a generated property list\n");
        std::exit(1);
    }
    return *bytes;
}

// An .icns holding one 128x128 PNG ('ic07'), as the sample tree's.
inline std::string icns(std::uint64_t h) {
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

inline Tree generate(const fs::path& root, std::size_t count) {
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
        t.fileList.insert(t.fileList.end(), files.begin(), files.end());
        t.withSometimesKey += i % 20 == 3 ? 1 : 0;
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

// A fresh engine and workspace, so that every build finds the applications and folders anew,
// as the first window of a started application does.
inline std::unique_ptr<Session> openSession(const Tree& tree) {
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

// ---- measuring ----

inline double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

// Runs the command with its output going to the file; the wall time from start to exit. The exit
// status must be expectedExit; quiet sends standard error to /dev/null as well.
inline double runProcess(const std::vector<std::string>& args, const char* output = "/dev/null", int expectedExit = 0,
                         bool quiet = false) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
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
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedExit) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return ms;
}

inline std::vector<std::size_t> parseSizes(const char* text) {
    std::vector<std::size_t> sizes;
    std::stringstream s(text);
    for (std::string item; std::getline(s, item, ',');)
        if (const auto v = std::strtoull(item.c_str(), nullptr, 10); v > 0)
            sizes.push_back(static_cast<std::size_t>(v));
    return sizes;
}

}  // namespace orv::bench
