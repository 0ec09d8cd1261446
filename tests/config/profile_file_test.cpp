// The private-profile primitives, as tables.
#include "platform/profile_file.h"
#include "platform/text_cut.h"
#include "settings_fixture.h"

#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Runs the profile functions against small files in a temporary directory and compares results and
// file contents byte for byte. Most tests call Ini to write a starting file, pass its path to a
// read, write or delete function, and then use Text to see what is on disk. The tables put one
// rule in each row, and the row's text names it when a check fails. Later tests put folders,
// links, FIFOs, unreadable files and random bytes where a plain file is expected. The last table
// checks CutText on its own, without files.
class ProfileFileTest : public SettingsFixture {
protected:
    // The file name is the same on every call, so each table row overwrites the file of the row
    // before.
    std::string Ini(const std::string &content)
    {
        path_ = (cwd_ / "t.ini").string();
        WriteFileBytes(path_, content);
        return path_;
    }
    // Needs an earlier call to Ini, which sets path_. Tests that build their own path read it with
    // ReadFileBytes instead.
    std::string Text() const { return ReadFileBytes(path_); }
    std::string path_;
};

// ---- read string ----

struct ReadStringCase {
    const char *what;
    std::string file;
    const char *section, *key, *defaultValue;
    // Counts the terminating NUL of a C buffer, so at most capacity - 1 bytes come back, and none
    // for 0 or 1.
    size_t capacity;
    std::string expected;
};

TEST_F(ProfileFileTest, ReadStringTable)
{
    // Just the first section of a matching name is searched, and in it the first matching key. A
    // header without ] still ends the section above it, so the keys below it belong to no section.
    // The cut applies to defaults as well and steps back to the start of a UTF-8 character:
    // capacity 3 leaves two bytes of "a\xC3\xA9z", which would split the second character, so "a"
    // remains. Latin-1 bytes form no such sequence and are cut at the limit.
    const ReadStringCase cases[] = {
        {"plain", "[S]\nk=v\n", "S", "k", "d", 80, "v"},
        {"section and key without case", "[sEc]\nKeY=val\n", "SEC", "kEY", "d", 80, "val"},
        {"absent key gives the default", "[S]\nk=v\n", "S", "x", "dflt", 80, "dflt"},
        {"absent section gives the default", "[S]\nk=v\n", "T", "k", "dflt", 80, "dflt"},
        {"cut to capacity minus one", "[S]\nk=abcdef\n", "S", "k", "", 4, "abc"},
        {"capacity one gives nothing", "[S]\nk=abcdef\n", "S", "k", "", 1, ""},
        {"capacity zero gives nothing", "[S]\nk=abcdef\n", "S", "k", "dd", 0, ""},
        {"the default is cut too", "[S]\n", "S", "k", "xyz", 3, "xy"},
        {"blanks around key and value", "[S]\n \t k \t=  v v \t\n", "S", "k", "", 80, "v v"},
        {"empty value is present", "[S]\nk=\n", "S", "k", "d", 80, ""},
        {"first of two keys", "[S]\nk=1\nK=2\n", "S", "k", "", 80, "1"},
        {"first of two sections", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "", 80, "1"},
        {"a key only in the second section", "[S]\na=1\n[s]\nk=2\n", "S", "k", "d", 80, "d"},
        {"line without =", "[S]\nk\n", "S", "k", "d", 80, "d"},
        {"comment line", "[S]\n;k=v\n#k=w\n", "S", "k", "d", 80, "d"},
        {"key before any section", "k=v\n[S]\n", "S", "k", "d", 80, "d"},
        {"section without ]", "[S\nk=v\n", "S", "k", "d", 80, "d"},
        {"keys after a broken header are no one's", "[A]\nx=1\n[broken\nk=v\n", "A", "k", "d", 80, "d"},
        {"keys before a broken header stay", "[A]\nx=1\n[broken\nk=v\n", "A", "x", "d", 80, "1"},
        {"CR LF lines", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "", 80, "w"},
        {"last line without newline", "[S]\nk=v", "S", "k", "", 80, "v"},
        {"blanks around the section name", "  [ S ]  \nk=v\n", "S", "k", "", 80, "v"},
        {"section name ends at the first ]", "[a]b]\nk=v\n", "a", "k", "", 80, "v"},
        {"value ends at NUL", std::string("[S]\nk=ab\0cd\n", 12), "S", "k", "", 80, "ab"},
        {"value with = in it", "[S]\nk=a=b\n", "S", "k", "", 80, "a=b"},
        {"cut never splits UTF-8", "[S]\nk=a\xC3\xA9z\n", "S", "k", "", 3, "a"},
        {"cut after a whole UTF-8 character", "[S]\nk=a\xC3\xA9z\n", "S", "k", "", 4, "a\xC3\xA9"},
        {"Latin-1 bytes are cut where they are", "[S]\nk=a\xE9\xE9z\n", "S", "k", "", 3, "a\xE9"},
    };
    for (const auto &c : cases) {
        const std::string path = Ini(c.file);
        EXPECT_EQ(ReadProfileString(path, c.section, c.key, c.defaultValue, c.capacity), c.expected) << c.what;
    }
}

TEST_F(ProfileFileTest, MissingFileReadsDefaults)
{
    const std::string path = (cwd_ / "none.ini").string();
    EXPECT_EQ(ReadProfileString(path, "S", "k", "dflt", 80), "dflt");
    EXPECT_EQ(ReadProfileInt(path, "S", "k", 7), 7);
    EXPECT_TRUE(ListProfileSections(path).empty());
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- read integer ----

struct ReadIntCase {
    const char *value; // nullptr: no key
    int32_t defaultValue;
    int32_t expected;
};

TEST_F(ProfileFileTest, ReadIntTable)
{
    // An absent key gives the default, but a present value without leading digits gives 0. A sign
    // is not a digit, so "-5" is 0 as well. Digits are taken modulo 2^32 and the result is read as
    // signed: 4294967285 is 2^32 - 11 and gives -11, while 4294967297 wraps to 1.
    const ReadIntCase cases[] = {
        {nullptr, 7, 7},
        {"123", 7, 123},
        {"", 7, 0},
        {"-5", 7, 0},
        {"+5", 7, 0},
        {"x1", 7, 0},
        {"12abc", 7, 12},
        {" 42 ", 7, 42},
        {"007", 7, 7},
        {"2147483647", 7, 2147483647},
        {"2147483648", 7, INT32_MIN},
        {"4294967285", 7, -11},
        {"4294967295", 7, -1},
        {"4294967296", 7, 0},
        {"4294967297", 7, 1},
        // 10^20 mod 2^32 = 1661992960
        {"100000000000000000000", 7, 1661992960},
    };
    for (const auto &c : cases) {
        // Without a value the section is still there, so the row tests a missing key and not a
        // missing section.
        const std::string path = Ini(c.value ? std::string("[S]\nk=") + c.value + "\n" : "[S]\n");
        EXPECT_EQ(ReadProfileInt(path, "S", "k", c.defaultValue), c.expected) << (c.value ? c.value : "(absent)");
    }
}

// ---- write ----

TEST_F(ProfileFileTest, FirstWriteCreatesTheFileReadableByItsOwnerOnly)
{
    const std::string path = (cwd_ / "new.ini").string();
    ASSERT_TRUE(WriteProfileString(path, "S", "k", "v"));
    EXPECT_EQ(ReadFileBytes(path), "[S]\nk=v\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProfileFileTest, FirstWriteCreatesTheConfigurationFolder)
{
    // The fixture names this folder as the configuration folder but doesn't create it, so the
    // write has to.
    ASSERT_FALSE(std::filesystem::exists(config_));
    const std::string path = (config_ / "TESSIV.INI").string();
    ASSERT_TRUE(WriteProfileString(path, "_config_", "SESSION", "work"));
    EXPECT_EQ(ReadFileBytes(path), "[_config_]\nSESSION=work\n");
}

TEST_F(ProfileFileTest, AWriteToAFolderElsewhereThatIsMissingFails)
{
    // The parent folder is created for the configuration folder, not for any path, so a mistyped
    // path fails and leaves nothing behind.
    EXPECT_FALSE(WriteProfileString((cwd_ / "nodir" / "x.ini").string(), "S", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(cwd_ / "nodir"));
}

TEST_F(ProfileFileTest, AnExistingFileKeepsItsMode)
{
    const std::string path = Ini("[S]\nk=v\n");
    // The mode is set to something other than the 0600 of a new file, so a write that recreated
    // the file with the default mode would show.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(WriteProfileString(path, "S", "k", "w"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

struct WriteCase {
    const char *what;
    std::string before;
    const char *section, *key, *value;
    std::string after;
};

TEST_F(ProfileFileTest, WriteStringTable)
{
    // A write changes or adds one line and keeps the rest, including comments, junk and the
    // spelling of an existing key. A new key goes directly after the section's last key, before
    // any blank lines or comments that lead to the next header. A last line without a newline is
    // ended first, or the new text would run into it. A value stops at its first line end, so
    // "a\nb" can't add a line of its own.
    const WriteCase cases[] = {
        {"replace keeps every other line",
         "; my settings\n\n[S]\n  # note\nA=1\nk = old \njunk line\n[T]\nk=2\n",
         "S", "K", "new",
         "; my settings\n\n[S]\n  # note\nA=1\nk=new\njunk line\n[T]\nk=2\n"},
        {"add after the section's last key",
         "[S]\na=1\nb=2\n\n; about T\n[T]\nc=3\n", "s", "z", "9",
         "[S]\na=1\nb=2\nz=9\n\n; about T\n[T]\nc=3\n"},
        {"add right after a header without keys", "[S]\n\n[T]\n", "S", "z", "9", "[S]\nz=9\n\n[T]\n"},
        {"new section at the end", "[S]\na=1\n", "T", "b", "2", "[S]\na=1\n[T]\nb=2\n"},
        {"last line without newline", "[S]\na=1", "T", "b", "2", "[S]\na=1\n[T]\nb=2\n"},
        {"key added to a section ending the file without newline", "[S]\na=1", "S", "b", "2",
         "[S]\na=1\nb=2\n"},
        {"CR LF file gets CR LF lines", "[S]\r\na=1\r\n", "S", "b", "2", "[S]\r\na=1\r\nb=2\r\n"},
        {"CR LF kept on a replaced line", "[S]\r\na=1\r\n", "S", "a", "5", "[S]\r\na=5\r\n"},
        {"first of duplicate keys replaced", "[S]\nk=1\nk=2\n[s]\nk=3\n", "S", "k", "9",
         "[S]\nk=9\nk=2\n[s]\nk=3\n"},
        {"empty value", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"},
        {"value ends at its first line end", "", "S", "k", "a\nb", "[S]\nk=a\n"},
        {"broken header is not the section", "[S\nk=1\n", "S", "k", "2", "[S\nk=1\n[S]\nk=2\n"},
        {"the file's key spelling stays", "[S]\nMyKey=1\n", "S", "MYKEY", "2", "[S]\nMyKey=2\n"},
    };
    for (const auto &c : cases) {
        const std::string path = Ini(c.before);
        EXPECT_TRUE(WriteProfileString(path, c.section, c.key, c.value)) << c.what;
        EXPECT_EQ(Text(), c.after) << c.what;
    }
}

TEST_F(ProfileFileTest, NamesTheFileCannotHoldAreRefused)
{
    // Each of these names would read back as something else: "a]b" as section "a", key "a=b" as
    // key "a" with a longer value, ";k" as a comment and "[k" as a header. A blank key is empty
    // once trimmed.
    const std::string path = Ini("[S]\n");
    EXPECT_FALSE(WriteProfileString(path, "a]b", "k", "v"));
    EXPECT_FALSE(WriteProfileString(path, "a\nb", "k", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", "", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", "a=b", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", " ", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", ";k", "v"));
    EXPECT_FALSE(WriteProfileString(path, "S", "[k", "v"));
    // A refused write leaves the file as it was.
    EXPECT_EQ(Text(), "[S]\n");
}

TEST_F(ProfileFileTest, NamesAreTrimmed)
{
    const std::string path = Ini("[S]\nk=1\n");
    EXPECT_EQ(ReadProfileInt(path, " S ", " k\t", 0), 1);
    // Blanks around a name are dropped before the search and before a new line is written, so " T"
    // becomes [T] and later calls find it under either form.
    ASSERT_TRUE(WriteProfileString(path, "S ", " k", "2"));
    ASSERT_TRUE(WriteProfileString(path, " T", "j ", "3"));
    EXPECT_EQ(Text(), "[S]\nk=2\n[T]\nj=3\n");
    ASSERT_TRUE(DeleteProfileKey(path, " s", "K "));
    ASSERT_TRUE(DeleteProfileSection(path, "t "));
    EXPECT_EQ(Text(), "[S]\n");
}

TEST_F(ProfileFileTest, WriteIntegerIsUnsigned)
{
    const std::string path = Ini("");
    // The cast turns -11 into 4294967285, which is stored without a sign. ReadProfileInt wraps it
    // back to -11, so negative numbers survive the trip even though a stored "-11" would read as
    // 0.
    ASSERT_TRUE(WriteProfileInt(path, "S", "h", static_cast<uint32_t>(-11)));
    ASSERT_TRUE(WriteProfileInt(path, "S", "p", 21));
    EXPECT_EQ(Text(), "[S]\nh=4294967285\np=21\n");
    EXPECT_EQ(ReadProfileInt(path, "S", "h", 0), -11);
}

TEST_F(ProfileFileTest, DeleteKeyRemovesEveryOccurrenceAndNothingElse)
{
    const std::string path = Ini("[S]\nk=1\n; c\nK=2\nj=3\n[T]\nk=4\n[s]\nk=5\n");
    // Deleting goes further than reading and writing, which stop at the first match: it covers
    // repeated keys and repeated sections. If K=2 stayed, the next read would find it in place of
    // the deleted value. Headers remain even when their section is left empty.
    ASSERT_TRUE(DeleteProfileKey(path, "S", "k"));
    EXPECT_EQ(Text(), "[S]\n; c\nj=3\n[T]\nk=4\n[s]\n");
    EXPECT_EQ(ReadProfileString(path, "S", "k", "gone", 80), "gone");
}

TEST_F(ProfileFileTest, DeleteSectionRemovesItsLines)
{
    const std::string path = Ini("top\n[S]\nk=1\n; c\n[T]\nk=4\n[s]\nk=5\n[U]\n");
    // Both [S] and [s] go, each from its header up to the next header, with the comments between.
    // Lines before the first header belong to no section and stay.
    ASSERT_TRUE(DeleteProfileSection(path, "S"));
    EXPECT_EQ(Text(), "top\n[T]\nk=4\n[U]\n");
}

TEST_F(ProfileFileTest, DeletingWhatIsNotThereLeavesTheFileAlone)
{
    const std::string missing = (cwd_ / "none.ini").string();
    // Having nothing to delete counts as success, and a missing file is not created for it.
    EXPECT_TRUE(DeleteProfileKey(missing, "S", "k"));
    EXPECT_TRUE(DeleteProfileSection(missing, "S"));
    EXPECT_FALSE(std::filesystem::exists(missing));
    const std::string path = Ini("[S]\r\nk=1");
    EXPECT_TRUE(DeleteProfileKey(path, "S", "x"));
    EXPECT_TRUE(DeleteProfileSection(path, "X"));
    // The CR LF and the missing final newline are both still there, so the text was not tidied up
    // on the way.
    EXPECT_EQ(Text(), "[S]\r\nk=1");
}

TEST_F(ProfileFileTest, WritesLeaveNoTemporaryFiles)
{
    const std::string path = Ini("[S]\n");
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(WriteProfileInt(path, "S", "n", static_cast<uint32_t>(i)));
    ASSERT_TRUE(DeleteProfileKey(path, "S", "n"));
    ASSERT_TRUE(DeleteProfileSection(path, "S"));
    // The fixture gives each test its own directory, so the one entry expected after these 22
    // changes is t.ini itself.
    int entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(cwd_)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(ProfileFileTest, WritesGoThroughASymbolicLink)
{
    const std::string target = Ini("[S]\nk=1\n");
    const std::string link = (cwd_ / "link.ini").string();
    std::filesystem::create_symlink(target, link);
    // Replacing the link itself with a new file would leave the target at its old value; the
    // checks below look at both ends.
    ASSERT_TRUE(WriteProfileString(link, "S", "k", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFileBytes(target), "[S]\nk=2\n");
}

TEST_F(ProfileFileTest, AFolderInPlaceOfTheFile)
{
    const std::string path = (cwd_ / "dir.ini").string();
    std::filesystem::create_directory(path);
    EXPECT_EQ(ReadProfileString(path, "S", "k", "d", 80), "d");
    // A folder reads like a missing file, but a write has to fail instead of removing it.
    EXPECT_FALSE(WriteProfileString(path, "S", "k", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(ProfileFileTest, AnUnreadableFileReadsDefaultsAndIsNotOverwritten)
{
    // Comes first because, under root, it runs the test in a new process as nobody and then
    // returns here. The rest would prove nothing as root, who can read a file of mode 0.
    TESSIV_RERUN_AS_NOBODY_WHEN_ROOT();
    const std::string path = Ini("[S]\nk=1\n");
    chmod(path.c_str(), 0);
    EXPECT_EQ(ReadProfileString(path, "S", "k", "d", 80), "d");
    EXPECT_EQ(ReadProfileInt(path, "S", "k", 5), 5);
    // The old content can't be read, so a write that took it for empty would lose k=1.
    EXPECT_FALSE(WriteProfileString(path, "S", "j", "2"));
    // Text has to open the file again, so its mode is restored before the last check.
    chmod(path.c_str(), 0600);
    EXPECT_EQ(Text(), "[S]\nk=1\n");
}

TEST_F(ProfileFileTest, AFifoInPlaceOfTheFileNeitherHangsNorIsReplaced)
{
    const std::string path = (cwd_ / "fifo.ini").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // No process has the other end of the FIFO open, so an ordinary blocking open would never
    // return.
    EXPECT_EQ(ReadProfileString(path, "S", "k", "d", 80), "d");
    EXPECT_FALSE(WriteProfileString(path, "S", "k", "v"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ProfileFileTest, SectionListing)
{
    const std::string path = Ini("x=1\n[_config_]\n[work]\n[broken\n[ Home ]\n[WORK]\n[FIREWALL]\r\n");
    // Names come in file order, trimmed, and without repeats that differ just in case: the first
    // spelling, "work", is kept and "WORK" is dropped. The broken header is passed over.
    EXPECT_EQ(ListProfileSections(path), (std::vector<std::string>{"_config_", "work", "Home", "FIREWALL"}));
}

// ---- bad input ----

TEST_F(ProfileFileTest, LinesOf100KB)
{
    const std::string big(100 * 1024, 'x');
    // Makes a long value, a long junk line and a long header without ], so each kind of line is
    // met at a size no small fixed buffer would hold.
    const std::string before = "[S]\nk=" + big + "\n" + big + "\n[" + big + "\nj=1\n";
    const std::string path = Ini(before);
    EXPECT_EQ(ReadProfileString(path, "S", "k", "", 157), std::string(156, 'x'));
    EXPECT_EQ(ReadProfileInt(path, "S", "j", 9), 9); // after the broken header
    ASSERT_TRUE(WriteProfileString(path, "S", "k2", "v"));
    // k2 goes right after k, ahead of the junk line, as it would in a small file.
    EXPECT_EQ(Text(), "[S]\nk=" + big + "\nk2=v\n" + big + "\n[" + big + "\nj=1\n");
}

TEST_F(ProfileFileTest, EmptyFile)
{
    const std::string path = Ini("");
    EXPECT_EQ(ReadProfileString(path, "S", "k", "d", 80), "d");
    ASSERT_TRUE(WriteProfileString(path, "S", "k", "v"));
    EXPECT_EQ(Text(), "[S]\nk=v\n");
}

TEST_F(ProfileFileTest, BinaryGarbageIsKeptAndWrittenAround)
{
    std::mt19937 random(20261216); // fixed seed: a failure can be reproduced
    // The characters that shape a profile file, along with bytes that are awkward for text. As an
    // array of single characters it has no added NUL at the end, so sizeof is exactly the number
    // of choices.
    const char alphabet[] = {'[', ']', '=', '\r', '\n', '\0', ' ', ';', 'k', 'S', '\xff', '\x80', '\xc3'};
    for (int round = 0; round < 50; ++round) {
        std::string garbage;
        const size_t size = random() % 4000;
        // About two bytes in three are arbitrary and the others come from the alphabet, so
        // headers, keys and line ends turn up often enough to matter.
        for (size_t i = 0; i < size; ++i)
            garbage += random() % 3 ? static_cast<char>(random() % 256) : alphabet[random() % sizeof alphabet];
        const std::string path = Ini(garbage);
        // The results of these three calls depend on the garbage and are ignored; the calls just
        // have to return.
        ReadProfileString(path, "S", "k", "d", 80);
        ReadProfileInt(path, "S", "k", 1);
        ListProfileSections(path);
        ASSERT_TRUE(WriteProfileString(path, "Zz_test", "key", "value"));
        const std::string after = Text();
        // The new section is appended, so the garbage must be an unchanged prefix of the file.
        ASSERT_EQ(after.compare(0, garbage.size(), garbage), 0) << "round " << round;
        EXPECT_EQ(ReadProfileString(path, "Zz_test", "key", "", 80), "value");
        ASSERT_TRUE(DeleteProfileSection(path, "Zz_test"));
        const std::string restored = Text();
        EXPECT_EQ(restored.compare(0, garbage.size(), garbage), 0) << "round " << round;
        // If the garbage did not end in a newline, the write added a line end that deleting the
        // section leaves in place. That is at most two bytes, for CR LF.
        EXPECT_LE(restored.size(), garbage.size() + 2) << "round " << round;
    }
}

// ---- cutting text ----

TEST(TextCut, Table)
{
    // The limit counts bytes, and a cut inside a complete character moves back to its first byte:
    // four bytes of 'a' plus a four-byte character leave just "a". Bytes that form no complete
    // character are cut at the limit, so the stray and truncated rows keep exactly max bytes.
    struct {
        std::string text;
        size_t max;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"\xE2\x82\xAC" "x", 1, ""},              // inside a 3-byte character
        {"\xE2\x82\xAC" "x", 2, ""},
        {"\xE2\x82\xAC" "x", 3, "\xE2\x82\xAC"},
        {"a\xF0\x9F\x98\x80", 4, "a"},            // inside a 4-byte character
        {"a\x82\x82\x82\x82", 3, "a\x82\x82"},    // stray continuation bytes
        {"a\xE2\x82", 2, "a\xE2"},                // a truncated character at the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::string(CutText(c.text, c.max)), c.expected);
}

} // namespace
