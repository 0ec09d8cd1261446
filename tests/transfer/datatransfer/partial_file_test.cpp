// The partial file a receive writes: hidden beside its target, private until
// it is complete, and either in the target's place or gone.
#include "platform/temp_files.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// Checks the life of a PartialFile in a temporary directory: Create opens a hidden file beside the
// target, Stream takes the data, and Commit puts it in the target's place. Discard, or destruction
// without a commit, removes it. The tests compare permission bits through ModeOf, which gives 0 if
// stat fails, and directory listings through Names, which reveal any leftover.
unsigned ModeOf(const fs::path &p)
{
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Sorted because directory iteration has no fixed order.
std::vector<std::string> Names(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PartialFile, HiddenPrivateAndUnpredictableUntilCommitted)
{
    TempDir dir;
    const fs::path target = dir.path() / "report.pdf";
    // Two receives of the same target at once must not share a partial file.
    PartialFile a, b;
    ASSERT_TRUE(a.Create(target.string()));
    ASSERT_TRUE(b.Create(target.string()));
    EXPECT_NE(a.Path(), b.Path());
    const fs::path partial = a.Path();
    EXPECT_EQ(partial.parent_path(), dir.path());
    EXPECT_EQ(partial.filename().string().rfind(".report.pdf.", 0), 0u) << partial;
    EXPECT_EQ(partial.extension(), ".part");
    EXPECT_EQ(ModeOf(partial), 0600u);
    EXPECT_FALSE(fs::exists(target));

    std::fputs("whole", a.Stream());
    ASSERT_TRUE(a.Commit());
    EXPECT_EQ(ReadFileBytes(target), "whole");
    // umask can be read only by setting it, so it is put back at once. A mask of 022 makes the
    // expected mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(ModeOf(target), 0666u & ~static_cast<unsigned>(mask));
    b.Discard();
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.pdf"});
}

TEST(PartialFile, AnExistingFileKeepsItsModeAndIsUntouchedUntilTheCommit)
{
    TempDir dir;
    const fs::path target = dir.path() / "notes";
    WriteFileBytes(target, "old");
    fs::permissions(target, fs::perms(0640));
    {
        PartialFile partial;
        ASSERT_TRUE(partial.Create(target.string()));
        std::fputs("half", partial.Stream());
        // Without the flush, "half" could still sit in the stream's buffer and the check would
        // prove nothing.
        std::fflush(partial.Stream());
        EXPECT_EQ(ReadFileBytes(target), "old");
        // Neither committed nor discarded: gone with the object.
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"notes"});
    PartialFile partial;
    ASSERT_TRUE(partial.Create(target.string()));
    std::fputs("new", partial.Stream());
    ASSERT_TRUE(partial.Commit());
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(ModeOf(target), 0640u);
}

TEST(PartialFile, ALongNameStillFitsAndAMissingDirectoryFails)
{
    TempDir dir;
    // The name fits the usual limit of 255, but a dot before it and "." plus ".part" after it
    // already make 257, so Create has to shorten it.
    const std::string longName(250, 'n');
    PartialFile partial;
    ASSERT_TRUE(partial.Create((dir.path() / longName).string()));
    EXPECT_LE(fs::path(partial.Path()).filename().string().size(), 255u);
    ASSERT_TRUE(partial.Commit());
    EXPECT_TRUE(fs::exists(dir.path() / longName));

    PartialFile nowhere;
    EXPECT_FALSE(nowhere.Create((dir.path() / "missing" / "f").string()));
    EXPECT_EQ(nowhere.Stream(), nullptr);
}

} // namespace
