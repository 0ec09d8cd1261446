// Watching a directory for what other programs do in it.
#include "platform/dir_watch.h"
#include "tests/support/test_paths.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path &file) { testsupport::WriteFileBytes(file, "x"); }

TEST(DirWatch, EachKindOfChangeIsSeenOnceAndABurstIsOneAnswer)
{
    testsupport::TempDir dir;
    Touch(dir.path() / "before.txt");
    // The watch starts after before.txt exists, so that file's creation must not count. Its later
    // rewrite in the table below must.
    DirWatch watch(dir.str());
    ASSERT_TRUE(watch.Watching());
    EXPECT_FALSE(watch.Changed()) << "what was there before the watch is no change";

    // The changes run in this order and lean on each other: the rename needs new.txt from the
    // first, the removal needs renamed.txt from the second, and sub is used again after the loop.
    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"created", [&] { Touch(dir.path() / "new.txt"); }},
        {"renamed", [&] { fs::rename(dir.path() / "new.txt", dir.path() / "renamed.txt"); }},
        {"removed", [&] { fs::remove(dir.path() / "renamed.txt"); }},
        {"written", [&] { testsupport::WriteFileBytes(dir.path() / "before.txt", "longer"); }},
        {"a directory made", [&] { fs::create_directory(dir.path() / "sub"); }},
        {"a burst", [&] {
             // 200 new files may queue far more than one event, yet the first Changed() in the
             // loop must drain them all, or the second would still answer true.
             for (int i = 0; i < 200; ++i)
                 Touch(dir.path() / ("burst" + std::to_string(i)));
         }},
    };
    for (const auto &c : changes) {
        c.change();
        EXPECT_TRUE(watch.Changed()) << c.what;
        EXPECT_FALSE(watch.Changed()) << c.what << ": taken whole by the first answer";
    }
    // Inside a subdirectory is not in the watched directory.
    Touch(dir.path() / "sub" / "deeper.txt");
    EXPECT_FALSE(watch.Changed());

    // Moved, the watch goes with it and ends with the directory.
    DirWatch moved = std::move(watch);
    // Reading the moved-from object is deliberate: it has to answer false, not fail.
    EXPECT_FALSE(watch.Watching());
    EXPECT_FALSE(watch.Changed());
    // Only the removal of sub itself happens in the watched directory.
    fs::remove_all(dir.path() / "sub");
    EXPECT_TRUE(moved.Changed());
}

TEST(DirWatch, NothingToWatchIsNoChange)
{
    testsupport::TempDir dir;
    Touch(dir.path() / "file");
    for (const fs::path &path : {dir.path() / "absent", dir.path() / "file"}) {
        DirWatch watch(path.string());
        EXPECT_FALSE(watch.Watching()) << path;
        EXPECT_FALSE(watch.Changed()) << path;
    }
    // A default-made watch was never given a path.
    DirWatch none;
    EXPECT_FALSE(none.Changed());
}

} // namespace
