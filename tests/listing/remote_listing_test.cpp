// The remote lists as the listing code fills them, the current directory from
// PWD replies, and the listing cache with its files.
#include "tests/support/test_session.h"
#include "remote_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace testsupport;

// Built from the source directory, so the tests don't depend on the working directory they are
// started in.
std::string Fixture(const std::string &name) { return (SourceDir() / "tests/listing/fixtures" / name).string(); }

// The path is what stands between the quotes, and the kind of quote that opens it has to close it.
// Without quotes the result is the fixed word "undecipherable", a missing end quote takes the rest
// of the line, and an empty pair gives an empty path.
TEST(RemoteDirFromReply, QuotedPathsAndReplyWithout)
{
    const struct {
        const char *reply;
        std::string dir;
    } cases[] = {
        {"257 \"/pub/linux\" is the current directory", "/pub/linux"},
        {"257 '/home/ftp' is cwd", "/home/ftp"},
        {"257 \"/it's here\" is cwd", "/it's here"}, // a single quote inside double quotes stays
        {"257 current directory is /srv", "undecipherable"},
        {"257 \"/unterminated", "/unterminated"},
        {"257 \"\" is cwd", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemoteDirFromReply(c.reply), c.dir) << c.reply;
    // A path of 400 characters is cut to kRemoteDirMax, not refused.
    const std::string longPath(400, 'd');
    EXPECT_EQ(RemoteDirFromReply("257 \"" + longPath + "\""), std::string(kRemoteDirMax, 'd'));
}

TEST(RemoteFileEntryText, PaddedNameTabAndInfo)
{
    // The stamp starts with the year counted from 1900, then month and day: 126, 12, 16 gives
    // 2026-12-16. The size gets thousands separators, 1234 becoming 1,234.
    const std::optional<std::string> info = "1261216 06:29       1234";
    // The name is padded to 12 characters before the tab, so "a.txt" gets 7 blanks and
    // "twelve_chars" none.
    EXPECT_EQ(RemoteFileEntryText("a.txt", info, true), "a.txt       \t| 2026-12-16 06:29  1,234");
    EXPECT_EQ(RemoteFileEntryText("twelve_chars", info, true), "twelve_chars\t| 2026-12-16 06:29  1,234");
    // Information that doesn't have the stamp's form is shown as it came.
    EXPECT_EQ(RemoteFileEntryText("a.txt", std::string("Jan 5 1996"), true), "a.txt       \t| Jan 5 1996");
    // With full information off, or with none to show, the entry is the bare name without padding
    // or tab.
    EXPECT_EQ(RemoteFileEntryText("a.txt", info, false), "a.txt");
    EXPECT_EQ(RemoteFileEntryText("a.txt", std::nullopt, true), "a.txt");
    // The limit applies to the finished entry: 300 characters of name already exceed it, so the
    // information is cut off entirely.
    EXPECT_EQ(RemoteFileEntryText(std::string(300, 'n'), info, true), std::string(kRemoteEntryMax, 'n'));
}

class ParseRemoteTest : public RemoteTest {};

TEST_F(ParseRemoteTest, VsftpdListingFillsBothLists)
{
    // The host type selects the rules by which the lines are read.
    currentProfile.hostType = kHostUnix;
    // Links then go to the directory list whatever they point to, which is why "readme-link" is
    // expected there.
    programSettings.linksAsDirectories = true;
    ParseRemoteListing(testSession, Fixture("vsftpd_list_rtaFl.txt"));
    // The directory list sorts itself; "." and ".." of the listing add nothing
    // beyond the one ".." every listing starts with.
    EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "bin", "My Folder", "pub", "readme-link"}));
    EXPECT_EQ(Items(files),
              (std::vector<std::string>{"old.txt", "december.txt", "read me.txt", "report.doc", "big.iso"}));
    // Item data holds the size in bytes. Index 3 is "report.doc", as the files stay in the order
    // of the listing.
    EXPECT_EQ(GetItemData(files, 3), 1234);
    EXPECT_EQ(GetItemData(files, 4), 5000000000); // beyond 32 bits
}

TEST_F(ParseRemoteTest, FullInformationLinksAsFilesAndSorting)
{
    currentProfile.hostType = kHostUnix;
    programSettings.linksAsDirectories = false;
    programSettings.fullDirInfo = true;
    // The file list control doesn't sort by itself, so the order of the entries below comes from
    // this setting.
    programSettings.sortRemoteList = true;
    ParseRemoteListing(testSession, Fixture("pyftpdlib_list.txt"));
    EXPECT_EQ(Items(dirs), (std::vector<std::string>{"..", "My Folder", "pub"}));
    const auto entries = Items(files);
    // Stops before the fixed indexes up to 6 could run past the end.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0], "big.iso     \t| 2026-12-16 06:29  5,000,000,000");
    // The link is a file, named without its target.
    EXPECT_EQ(entries[1], "bin         \t| 2026-12-16 06:29              3");
    EXPECT_EQ(entries[6], "report.doc  \t| 2026-12-16 06:29          1,234");
    // The item data agrees with the size column of the same entry, 3.
    EXPECT_EQ(GetItemData(files, 1), 3);
}

TEST_F(ParseRemoteTest, UnreadableFileLeavesOnlyTheParent)
{
    currentProfile.hostType = kHostUnix;
    // Left over from an earlier listing. The lists have to be cleared even when the file can't be
    // opened, or the old entries would pass for the current directory.
    AddItem(files, "stale");
    const std::string missing = tmp.str() + "/absent";
    ParseRemoteListing(testSession, missing);
    EXPECT_EQ(Items(dirs), std::vector<std::string>{".."});
    EXPECT_TRUE(Items(files).empty());
    EXPECT_TRUE(Logged("couldn't open " + missing + " for read."));
}

TEST_F(ParseRemoteTest, RsxListingKeepsItsDirectoryListAndHasNoParent)
{
    currentProfile.hostType = kHostPdp11Rsx11m;
    // Put there beforehand: for this host type parsing must neither clear the directory list nor
    // add "..".
    AddItem(dirs, "[1,2]");
    const std::string path = tmp.str() + "/empty";
    // An empty listing adds no entries, so a change in the list could come only from the
    // preparation before parsing.
    WriteFileBytes(path, "");
    ParseRemoteListing(testSession, path);
    EXPECT_EQ(Items(dirs), std::vector<std::string>{"[1,2]"});
}

TEST_F(ParseRemoteTest, ExtentIsMeasuredForANewWidestEntryOnly)
{
    AddRemoteFile("short", std::nullopt, 1);
    const int first = GetHorizontalExtent(files);
    // The extent leaves some room beyond the text itself.
    EXPECT_GT(first, TextWidth(files, "short"));
    AddRemoteFile("a much longer file name.txt", std::nullopt, 2);
    const int wider = GetHorizontalExtent(files);
    EXPECT_GT(wider, first);
    // The value 1 serves as a marker: measuring again would overwrite it. "mid name" is narrower
    // than the widest entry so far, so the marker has to survive.
    SetHorizontalExtent(files, 1); // a narrower entry must not measure again
    AddRemoteFile("mid name", std::nullopt, 3);
    EXPECT_EQ(GetHorizontalExtent(files), 1);
    // Clearing also forgets the widest entry. Otherwise "x" would count as narrower than the long
    // name and the extent would stay at 1.
    ClearRemoteFileList(); // a cleared list starts over
    AddRemoteFile("x", std::nullopt, 4);
    EXPECT_GT(GetHorizontalExtent(files), 1);
}

TEST_F(ParseRemoteTest, AddsIgnoreEmptyAndDotNames)
{
    for (const char *name : {"", ".", ".."})
        AddRemoteDirectory(name);
    // Information and a size don't make up for an empty name.
    AddRemoteFile("", std::string("info"), 5);
    EXPECT_TRUE(Items(dirs).empty());
    EXPECT_TRUE(Items(files).empty());
}

class ListingCacheTest : public RemoteTest {};

TEST_F(ListingCacheTest, HitReturnsTheSlotAndItsFile)
{
    // PrepareListingFile() returns kNewListingSlot when the directory has to be fetched and the
    // index of its entry when it is cached. In both cases testSession.listingFile is set to the
    // file that belongs to it.
    EXPECT_EQ(PrepareListingFile(testSession, "/a"), kNewListingSlot);
    const std::string first = testSession.listingFile;
    EXPECT_EQ(PrepareListingFile(testSession, "/b"), kNewListingSlot);
    // "/a" was entered first, so its index is 0 even though "/b" came in between.
    EXPECT_EQ(PrepareListingFile(testSession, "/a"), 0);
    EXPECT_EQ(testSession.listingFile, first);
    EXPECT_EQ(PrepareListingFile(testSession, "/A"), kNewListingSlot); // names compare exactly
    // Listing files are private temporary files in $TMPDIR.
    const std::filesystem::path p(first);
    EXPECT_EQ(p.parent_path(), tmp.path());
    EXPECT_TRUE(p.filename().string().starts_with("DIR"));
    EXPECT_TRUE(p.filename().string().ends_with(".TMP"));
    // The mask keeps the nine permission bits. Only the owner may read and write, so other users
    // of the machine can't see the listings.
    EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(ListingCacheTest, TwentiethDirectoryEvictsTheOldestAndDeletesItsFile)
{
    std::vector<std::string> made;
    // "/d0" to "/d18" make 19 entries, which fills the cache without evicting one.
    for (int i = 0; i < 19; ++i) {
        ASSERT_EQ(PrepareListingFile(testSession, "/d" + std::to_string(i)), kNewListingSlot);
        made.push_back(testSession.listingFile);
    }
    EXPECT_EQ(testSession.listingCache.entries.size(), kListingCacheMax);
    ASSERT_EQ(PrepareListingFile(testSession, "/d19"), kNewListingSlot);
    EXPECT_EQ(testSession.listingCache.entries.size(), kListingCacheMax);
    // The file goes together with its entry, otherwise evicted listings would pile up in the
    // temporary folder. The next oldest, "/d1", keeps its file.
    EXPECT_FALSE(std::filesystem::exists(made[0]));
    EXPECT_TRUE(std::filesystem::exists(made[1]));
    EXPECT_EQ(testSession.listingCache.entries.front().remoteDir, "/d1");
    EXPECT_EQ(testSession.listingCache.entries.back().remoteDir, "/d19");
    // Eviction moves the remaining entries down by one: "/d1" was at index 1 and is now found at
    // 0. An index is therefore valid only until the next new directory.
    EXPECT_EQ(PrepareListingFile(testSession, "/d1"), 0);
}

// The word stands for whatever directory could not be read from a PWD reply, so two uses of it may
// mean different directories. A hit could show the wrong listing; each call makes a new entry
// instead.
TEST_F(ListingCacheTest, UndecipherableIsNeverFoundAgain)
{
    EXPECT_EQ(PrepareListingFile(testSession, kUndecipherable), kNewListingSlot);
    EXPECT_EQ(PrepareListingFile(testSession, kUndecipherable), kNewListingSlot);
    EXPECT_EQ(testSession.listingCache.entries.size(), 2u);
}

TEST_F(ListingCacheTest, FlushDeletesEveryFileAndEmptiesTheHistory)
{
    std::vector<std::string> made;
    for (const char *dir : {"/x", "/y"}) {
        PrepareListingFile(testSession, dir);
        made.push_back(testSession.listingFile);
    }
    // Flushing covers the history box too, which names the directories visited on the server.
    AddItem(history, "/x");
    FlushListingCache(testSession);
    EXPECT_TRUE(testSession.listingCache.entries.empty());
    EXPECT_EQ(GetItemCount(history), 0);
    for (const std::string &path : made)
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    // Nothing else may remain in the folder either, such as a file that was created but not
    // entered in the cache.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(ListingCacheTest, NotConnectedEmptiesTheRemoteSide)
{
    // SetUp() leaves the session unconnected, so these entries stand for a server that is gone.
    // Showing the directory then clears the lists and the history text, makes no cache entry and
    // leaves the busy flag at 0.
    AddItem(dirs, "old");
    AddItem(files, "old");
    ShowRemoteDirectory(testSession);
    EXPECT_TRUE(Items(dirs).empty());
    EXPECT_TRUE(Items(files).empty());
    EXPECT_EQ(GetControlText(history), "");
    EXPECT_EQ(IsTransferBusy(testSession), 0);
    EXPECT_TRUE(testSession.listingCache.entries.empty());
}

TEST_F(ListingCacheTest, BusyListingDoesNothing)
{
    AddItem(files, "kept");
    // Stands for a listing or transfer in progress.
    SetTransferBusy(testSession, 1);
    RefreshRemoteDirectory(testSession);
    EXPECT_EQ(Items(files), std::vector<std::string>{"kept"});
    // The flag belongs to the operation already running, so a refresh that was turned away must
    // not reset it on its way out.
    EXPECT_EQ(IsTransferBusy(testSession), 1);
    SetTransferBusy(testSession, 0);
}

} // namespace
