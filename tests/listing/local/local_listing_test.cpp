#include "config/settings.h"
#include "listing/local_listing.h"
#include "platform/ui/test_seams.h"
#include "platform/ui/window.h"
#include "tests/config/settings_fixture.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Items(WindowHandle list)
{
    std::vector<std::string> items;
    for (int i = 0; i < GetItemCount(list); ++i)
        items.push_back(GetItemText(list, i));
    return items;
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Gives the file a last write time in the local time zone.
void SetLocalWriteTime(const fs::path &file, int year, int month, int day, int hour, int minute)
{
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mktime(&parts);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Screenshots go where a person can look at them.
std::string ShotPath(const std::string &name)
{
    const char *dir = std::getenv("TESSIV_SHOTS_DIR");
    fs::path base = dir && *dir ? dir : "/tmp/shots";
    fs::create_directories(base);
    return (base / name).string();
}

void MakeFile(const fs::path &file, size_t bytes = 0) { testsupport::WriteFileBytes(file, std::string(bytes, 'x')); }

// A window with the local side's controls, as the main window has them, in a
// fresh current directory.
class LocalListingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "test_local";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }

    void SetUp() override
    {
        originalDir_ = fs::current_path();
        fs::current_path(dir_.path());
        programSettings.fullDirInfo = false;
        window_ = CreateTopWindow("local side", {0, 0, 400, 300});
        history_ = CreateControl(window_, ControlClass::ComboBox, kIdLocalDirHistory, "", ctlstyle::kDropDown,
                                 {0, 0, 300, 20});
        dirList_ = CreateControl(window_, ControlClass::ListBox, kIdLocalDirList, "", 0, {0, 30, 150, 200});
        mask_ = CreateControl(window_, ControlClass::Edit, kIdLocalMask, "*.*", 0, {0, 240, 100, 20});
        fileList_ = CreateControl(window_, ControlClass::ListBox, kIdLocalFileList, "", 0, {160, 30, 200, 200});
    }

    void TearDown() override
    {
        fs::current_path(originalDir_);
        DestroyWindow(window_);
        programSettings.fullDirInfo = false;
    }

    std::string LocalName(int index)
    {
        std::string name;
        GetLocalEntryName(fileList_, index, name);
        return name;
    }

    testsupport::TempDir dir_;
    fs::path originalDir_;
    WindowHandle window_ = nullptr, history_ = nullptr, dirList_ = nullptr, mask_ = nullptr, fileList_ = nullptr;
};

TEST_F(LocalListingTest, ListsDirectoriesDrivesAndFilesAsOnDisk)
{
    for (const char *name : {"AUTOEXEC.BAT", "ReadMe.txt", "123.DAT", ".hidden", "123"})
        MakeFile(dir_.path() / name);
    fs::create_directory(dir_.path() / "Sub");
    fs::create_directory(dir_.path() / ".config");

    ShowLocalDirectory(window_);

    EXPECT_EQ(Sorted(Items(fileList_)),
              (std::vector<std::string>{".hidden", "123", "123.DAT", "AUTOEXEC.BAT", "ReadMe.txt"}));
    std::vector<std::string> dirs = Items(dirList_);
    ASSERT_GE(dirs.size(), 2u);
    EXPECT_EQ((std::vector<std::string>(dirs.end() - 2, dirs.end())), (std::vector<std::string>{"[-/-]", "[-~-]"}));
    EXPECT_EQ(Sorted({dirs.begin(), dirs.end() - 2}), (std::vector<std::string>{"..", ".config", "Sub"}));
    EXPECT_EQ(GetControlText(history_), fs::current_path().string());
}

// A receive's partial files are the program's, not the user's: the list
// leaves them out, and keeps names that only look a little like them.
TEST_F(LocalListingTest, AReceivesPartialFilesAreNotListed)
{
    for (const char *name : {".data.bin.Ab3xYz.part", ".data.bin.part", ".data.bin.part.info", "data.bin",
                             "notes.part", ".part", ".x.parts", ".y.part.infos"})
        MakeFile(dir_.path() / name);

    ShowLocalDirectory(window_);

    EXPECT_EQ(Sorted(Items(fileList_)),
              (std::vector<std::string>{".part", ".x.parts", ".y.part.infos", "data.bin", "notes.part"}));
}

// Names on this system differ by case: an all-capitals name is shown, and
// read back for every command, as the file has it, beside its lower-case twin.
TEST_F(LocalListingTest, AllCapitalNamesAreShownAndReadBackAsOnDisk)
{
    for (bool full : {false, true}) {
        programSettings.fullDirInfo = full;
        for (const std::vector<std::string> &names :
             {std::vector<std::string>{"DATA.TXT"}, std::vector<std::string>{"DATA.TXT", "data.txt"}}) {
            for (const auto &entry : fs::directory_iterator(dir_.path()))
                fs::remove(entry.path());
            for (const std::string &name : names)
                MakeFile(dir_.path() / name);
            ShowLocalDirectory(window_);
            ASSERT_EQ(GetItemCount(fileList_), static_cast<int>(names.size()));
            std::vector<std::string> read;
            for (int i = 0; i < GetItemCount(fileList_); ++i) {
                read.push_back(LocalName(i));
                std::string shown;
                GetEntryName(fileList_, i, shown);
                EXPECT_EQ(shown, read.back()) << "shown as it is acted on";
            }
            EXPECT_EQ(Sorted(read), Sorted(names)) << "full info " << full;
        }
    }
}

TEST_F(LocalListingTest, FullDirectoryInformationLinesUpItsColumns)
{
    programSettings.fullDirInfo = true;
    MakeFile(dir_.path() / "a.txt", 5);
    SetLocalWriteTime(dir_.path() / "a.txt", 1996, 1, 5, 9, 7);
    MakeFile(dir_.path() / "twelve_chars");
    SetLocalWriteTime(dir_.path() / "twelve_chars", 2026, 12, 31, 23, 59);
    MakeFile(dir_.path() / "fourteen_chars");
    SetLocalWriteTime(dir_.path() / "fourteen_chars", 2000, 2, 29, 0, 0);
    // Sizes past 4 GiB are shown whole; the file is sparse and takes no room.
    MakeFile(dir_.path() / "BIG.ISO");
    fs::resize_file(dir_.path() / "BIG.ISO", 5368709120ull);
    SetLocalWriteTime(dir_.path() / "BIG.ISO", 2024, 6, 1, 12, 30);

    ShowLocalDirectory(window_);

    EXPECT_EQ(Sorted(Items(fileList_)), (std::vector<std::string>{
                                            "BIG.ISO       \t| 2024-06-01 12:30  5,368,709,120",
                                            "a.txt         \t| 1996-01-05 09:07              5",
                                            "fourteen_chars\t| 2000-02-29 00:00              0",
                                            "twelve_chars  \t| 2026-12-31 23:59              0",
                                        }));
    for (int i = 0; i < GetItemCount(fileList_); ++i)
        EXPECT_EQ(GetItemData(fileList_, i), 0) << "the local side sets no item data";
    ShowWindow(window_, ShowMode::Normal);
    EXPECT_TRUE(SaveScreenshot(window_, ShotPath("local_lists.png")));
    EXPECT_EQ(LocalName(FindItemPrefix(fileList_, "BIG.ISO")), "BIG.ISO");
    EXPECT_EQ(LocalName(FindItemPrefix(fileList_, "a.txt")), "a.txt");
}

TEST_F(LocalListingTest, TheExtentFollowsTheWidestEntrySinceTheListWasCleared)
{
    programSettings.fullDirInfo = true;
    // The window's lists use a fixed-width font, in which every row of a
    // list with full information is as wide as the widest name makes it.
    FontChoice fixed;
    fixed.stock = StockFont::SystemFixed;
    SetControlFont(fileList_, fixed);
    MakeFile(dir_.path() / "a_rather_long_file_name_indeed.txt");
    MakeFile(dir_.path() / "b.txt");
    ShowLocalDirectory(window_);
    std::string widest = GetItemText(fileList_, FindItemPrefix(fileList_, "a_rather"));
    EXPECT_EQ(GetHorizontalExtent(fileList_), TextWidth(fileList_, widest) + 12 * DialogBaseUnits().x);

    fs::remove(dir_.path() / "a_rather_long_file_name_indeed.txt");
    ShowLocalDirectory(window_);
    EXPECT_EQ(GetHorizontalExtent(fileList_), TextWidth(fileList_, GetItemText(fileList_, 0)) + 12 * DialogBaseUnits().x);
}

TEST_F(LocalListingTest, TheMaskFieldChoosesTheFiles)
{
    for (const char *name : {"one.TXT", "two.txt", "three.doc", "Makefile", "x.txt.gz"})
        MakeFile(dir_.path() / name);
    fs::create_directory(dir_.path() / "dir.txt");
    struct Case {
        const char *mask;
        std::vector<std::string> files;
    } cases[] = {
        {"*.*", {"Makefile", "one.TXT", "three.doc", "two.txt", "x.txt.gz"}},
        {"*.txt", {"one.TXT", "two.txt"}},
        {"T*", {"three.doc", "two.txt"}},
        {"???.*", {"one.TXT", "two.txt"}},
        {"*", {"Makefile", "one.TXT", "three.doc", "two.txt", "x.txt.gz"}},
        {"nothing", {}},
    };
    for (const Case &c : cases) {
        SetControlText(mask_, c.mask);
        ShowLocalDirectory(window_);
        EXPECT_EQ(Sorted(Items(fileList_)), c.files) << c.mask;
        EXPECT_NE(FindItemExact(dirList_, "dir.txt"), -1) << "directories ignore the mask: " << c.mask;
    }
}

TEST(FileMask, WildcardsWithoutRegardToCase)
{
    struct Case {
        const char *name, *mask;
        bool matches;
    } cases[] = {
        {"README.TXT", "*.txt", true},  {"Makefile", "*.*", true},     {".profile", "*.*", true},
        {"abc", "a?c", true},           {"ac", "a?c", false},          {"abbc", "a?c", false},
        {"\xC3\xA9.txt", "?.txt", true}, {"x.tar.gz", "*.gz", true},  {"x.gz.tar", "*.gz", false},
        {"abc", "*b*", true},           {"abd", "a*c", false},         {"aXbXc", "a*b*c", true},
        {"abc", "", false},             {"", "*", true},               {"\xFF\xFE", "*", true},
        {"\xC3\xA9", "\xC3\x89", false}, // only ASCII letters fold
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

TEST_F(LocalListingTest, AwkwardNamesAreListedWholeOrLeftOut)
{
    const std::string listed[] = {"line\nbreak", "tab\tinside", "bad\xFF\xFEutf8", std::string(255, 'L'),
                                  " leading blank"};
    for (const std::string &name : listed)
        MakeFile(dir_.path() / name);
    // These would come back out of their entries as other names.
    for (const std::string name : {"trailing blank ", "ends in tab\t", "holds\t| separator"})
        MakeFile(dir_.path() / name);
    for (bool full : {false, true}) {
        programSettings.fullDirInfo = full;
        ShowLocalDirectory(window_);
        std::vector<std::string> expected(std::begin(listed), std::end(listed));
        std::vector<std::string> names;
        for (int i = 0; i < GetItemCount(fileList_); ++i) {
            std::string name = LocalName(i);
            EXPECT_TRUE(fs::exists(dir_.path() / name)) << name;
            std::string shown;
            GetEntryName(fileList_, i, shown);
            names.push_back(shown);
        }
        EXPECT_EQ(Sorted(names), Sorted(expected));
    }
}

TEST_F(LocalListingTest, AVanishedDirectoryLeavesOnlyTheDrives)
{
    MakeFile(dir_.path() / "stale.txt");
    ShowLocalDirectory(window_);
    ASSERT_EQ(GetItemCount(fileList_), 1);

    fs::create_directory(dir_.path() / "gone");
    fs::current_path(dir_.path() / "gone");
    fs::remove(dir_.path() / "gone");
    ShowLocalDirectory(window_);
    EXPECT_EQ(Items(dirList_), (std::vector<std::string>{"[-/-]", "[-~-]"}));
    EXPECT_EQ(GetItemCount(fileList_), 0);
}

TEST_F(LocalListingTest, AnUnreadableDirectoryLeavesOnlyTheDrives)
{
    TESSIV_RERUN_AS_NOBODY_WHEN_ROOT();
    MakeFile(dir_.path() / "secret.txt");
    fs::create_directory(dir_.path() / "locked");
    fs::current_path(dir_.path() / "locked");
    fs::permissions(dir_.path() / "locked", fs::perms::owner_exec);
    ShowLocalDirectory(window_);
    EXPECT_EQ(Items(dirList_), (std::vector<std::string>{"[-/-]", "[-~-]"}));
    EXPECT_EQ(GetItemCount(fileList_), 0);
    // Readable again, so that the temporary directory can go.
    fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
}

TEST_F(LocalListingTest, TheRootHasNoParentEntry)
{
    fs::current_path("/");
    ShowLocalDirectory(window_);
    std::vector<std::string> dirs = Items(dirList_);
    EXPECT_EQ(std::count(dirs.begin(), dirs.end(), ".."), 0);
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), "tmp"), dirs.end());
    EXPECT_EQ(dirs.back(), "[-~-]");
}

TEST_F(LocalListingTest, GetEntryNameCases)
{
    struct Case {
        std::string text;
        int64_t data;
        std::string name;
    } cases[] = {
        {"data.bin    \t| 960105 09:07       1234", 1234, "data.bin"},
        {"plain name", 7, "plain name"},
        {"name\r\n", 3, "name"},
        {"two\t| seps\t| here", 9, "two"},
        {std::string(300, 'n') + "\t| info", 5000000000ll, std::string(300, 'n')},
        {"", 42, ""},
    };
    WindowHandle list = CreateControl(window_, ControlClass::ListBox, 931, "", 0, {0, 0, 10, 10});
    for (const Case &c : cases)
        SetItemData(list, AddItem(list, c.text), c.data);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        std::string name = "stale";
        lastEntrySize = -1;
        EXPECT_EQ(GetEntryName(list, i, name), cases[i].name.size()) << i;
        EXPECT_EQ(name, cases[i].name);
        EXPECT_EQ(lastEntrySize, cases[i].text.empty() ? 0 : cases[i].data) << i;
    }
    for (int bad : {-1, static_cast<int>(std::size(cases))}) {
        std::string name = "stale";
        lastEntrySize = 99;
        EXPECT_EQ(GetEntryName(list, bad, name), 0u);
        EXPECT_EQ(name, "");
        EXPECT_EQ(lastEntrySize, 0);
    }
}

TEST(ListEntryFormat, NamePaddedToTwelveThenSeparatorAndInfo)
{
    EXPECT_EQ(ListEntry("a.txt", std::nullopt), "a.txt");
    EXPECT_EQ(ListEntry("a.txt", "info"), "a.txt       \t| info");
    EXPECT_EQ(ListEntry("exactly12chr", "i"), "exactly12chr\t| i");
    EXPECT_EQ(ListEntry("fourteen_chars", "i"), "fourteen_chars\t| i");
    EXPECT_EQ(ListEntry("", ""), "            \t| ");
}

TEST_F(LocalListingTest, TheReportLinesUpItsColumns)
{
    MakeFile(dir_.path() / "a.txt", 5);
    SetLocalWriteTime(dir_.path() / "a.txt", 1996, 1, 5, 9, 7);
    const std::string longName = "a_name_much_longer_than_thirty_characters.txt";
    MakeFile(dir_.path() / longName, 1234567);
    SetLocalWriteTime(dir_.path() / longName, 2026, 11, 30, 14, 5);
    MakeFile(dir_.path() / "huge.img");
    fs::resize_file(dir_.path() / "huge.img", 12345678901ull);
    SetLocalWriteTime(dir_.path() / "huge.img", 2001, 10, 2, 0, 0);
    fs::create_directory(dir_.path() / "Sub");
    SetLocalWriteTime(dir_.path() / "Sub", 1999, 12, 31, 23, 0);

    testsupport::TempDir elsewhere; // the report must not list itself
    fs::path report = elsewhere.path() / "report.txt";
    ASSERT_TRUE(WriteLocalDirectoryText(report.string()));
    std::string text = testsupport::ReadFileBytes(report);

    std::string heading = " Directory of " + dir_.str() + "\n\n";
    ASSERT_EQ(text.substr(0, heading.size()), heading);
    std::vector<std::string> lines;
    for (size_t at = heading.size(); at < text.size();) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    auto has = [&](const std::string &line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    auto column = [](std::string name) { return name.append(30 - name.size(), ' ') + " "; };
    EXPECT_TRUE(has(column("a.txt") + "         5" + " 96-01-05   9:07"));
    EXPECT_TRUE(has(column("a_name_much_longer_than_thirty") + "   1234567" + " 126-11-30  14:05"));
    EXPECT_TRUE(has(column("huge.img") + "12345678901" + " 101-10-02   0:00")); // wider than its column, never cut
    EXPECT_TRUE(has(column("Sub") + "<DIR>      " + "99-12-31  23:00"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with(". "); }), 1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with(".. "); }), 1);
    EXPECT_EQ(lines.size(), 6u);
    for (const std::string &line : lines)
        EXPECT_EQ(line[30], ' ') << line;
}

TEST_F(LocalListingTest, TheReportFailsOnlyWhenItCannotBeCreated)
{
    EXPECT_FALSE(WriteLocalDirectoryText((dir_.path() / "no" / "such" / "dir.txt").string()));
    EXPECT_FALSE(fs::exists(dir_.path() / "no"));
}

} // namespace
