#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/AtomicFile.h"

using namespace orv;
namespace fs = std::filesystem;

// Replacing someone else's file as root must leave it theirs, with its permission bits.
TEST(AtomicFileOwner, ReplacementKeepsOwnerAndMode) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    std::string templ = (fs::temp_directory_path() / "orv-owner-XXXXXX").string();
    const fs::path dir = ::mkdtemp(templ.data());
    const fs::path file = dir / "prefs.plist";
    ASSERT_TRUE(writeFileAtomically(file, "old"));
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    ASSERT_TRUE(writeFileAtomically(file, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string bytes;
    readWholeFile(file, bytes);
    EXPECT_EQ(bytes, "new");
    fs::remove_all(dir);
}
