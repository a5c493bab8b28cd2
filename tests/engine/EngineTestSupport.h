#pragma once
// A preference tree in a temporary folder: HOME is Users/jo below it, the folder itself
// stands for "/".

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/TRVFileAccessUserDefaults.h"
#include "model/PlistDictionary.h"
#include "model/TRVPropertyListSerialization.h"
#include "platform/AtomicFile.h"

namespace orv::test {

namespace fs = std::filesystem;

inline constexpr const char* kHost = "8E5C2B1A-3D4F-4A6B-9C7D-0E1F2A3B4C5D";
inline constexpr const char* kOtherHost = "C0FFEE00-1234-4ABC-8DEF-0123456789AB";

class TempTree {
public:
    TempTree() {
        std::string templ = (fs::temp_directory_path() / "orv-engine-XXXXXX").string();
        root_ = fs::path(::mkdtemp(templ.data()));
        fs::create_directories(home() / "Library" / "Preferences" / "ByHost");
        fs::create_directories(root_ / "Library" / "Preferences");
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& root() const { return root_; }
    fs::path home() const { return root_ / "Users" / "jo"; }
    fs::path userPrefs() const { return home() / "Library" / "Preferences"; }
    fs::path byHost() const { return userPrefs() / "ByHost"; }
    fs::path systemPrefs() const { return root_ / "Library" / "Preferences"; }
    fs::path container(const std::string& name) const {
        return home() / "Library" / "Containers" / name / "Data" / "Library" / "Preferences";
    }

    TRVFileAccessUserDefaults::Configuration configuration() const {
        TRVFileAccessUserDefaults::Configuration c;
        c.tree.home = home();
        c.tree.systemRoot = root_;
        c.tree.hostIdentifier = kHost;
        c.tree.userName = "jo";
        c.observeFolders = false;
        return c;
    }

    std::unique_ptr<TRVFileAccessUserDefaults> engine() const { return engine(configuration()); }
    static std::unique_ptr<TRVFileAccessUserDefaults> engine(TRVFileAccessUserDefaults::Configuration c) {
        std::uint64_t code = 99;
        auto e = TRVFileAccessUserDefaults::create(std::move(c), &code);
        EXPECT_EQ(code, 0u);
        return e;
    }

private:
    fs::path root_;
};

// Runs body in a child process as the unprivileged user nobody (65534); body's result is the
// child's exit status (0 for success). Needs root; the caller skips otherwise.
inline int exitStatusAsNobody(const std::function<int()>& body) {
    ::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool canDropPrivileges() { return ::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) == 0; }

inline PlistDictionary dict(std::initializer_list<std::pair<std::string, PlistValue>> items) {
    PlistDictionary d;
    for (const auto& [k, v] : items)
        d.setObject(v, k);
    return d;
}

inline void writePlist(const fs::path& path, const PlistDictionary& values,
                       TRVPropertyListFormat format = TRVPropertyListFormat::XML) {
    fs::create_directories(path.parent_path());
    auto bytes = TRVPropertyListSerialization::dataWithPropertyList(PlistValue::dictionary(values), format);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(writeFileAtomically(path, *bytes));
}

inline void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(writeFileAtomically(path, bytes));
}

inline std::string readBytes(const fs::path& path) {
    std::string s;
    readWholeFile(path, s);
    return s;
}

// The file's top-level dictionary, or none.
inline std::optional<PlistDictionary> readPlist(const fs::path& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return std::nullopt;
    auto v = TRVPropertyListSerialization::propertyListWithData(bytes);
    if (!v || !v->isDictionary())
        return std::nullopt;
    return *TRVPropertyListSerialization::propertyListForPropertyListWithSortedDictionaries(*v).dictionaryValue();
}

inline std::int64_t intOf(const std::optional<PlistDictionary>& d, const std::string& key) {
    if (!d)
        return -999999;
    const PlistValue* v = d->objectForKey(key);
    return v && v->kind() == PlistValue::Kind::Integer ? v->int64Value() : -999999;
}

}  // namespace orv::test
