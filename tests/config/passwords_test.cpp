// Stored passwords and the ASCII extension list.
#include "config/settings_store.h"
#include "settings_fixture.h"

#include <cctype>
#include <sys/stat.h>

namespace {

using testsupport::WriteFileBytes;

// Checks two separate things: that a password survives being encoded for storage and decoded
// again, and that a file name is rightly judged ASCII or not. The password tests call
// EncodePassword and DecodePassword with the same user name and touch no file. The list tests
// write an extension list into the fixture's temporary directory, put its path in programSettings,
// and then ask IsAsciiExtension, so the path has to be set before the question. The fixture resets
// programSettings before each test, so no list carries over.
bool OnlyCapitalHex(const std::string &s)
{
    // An empty string passes too, which the round trip needs for length 0.
    return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(Passwords, RoundTripForEveryByteAndLength)
{
    for (size_t length = 0; length <= 78; ++length) {
        for (int first = 1; first <= 255; ++first) {
            std::string password;
            // The formula gives bytes from 1 to 255 and never 0, since a zero byte would end the
            // decoded password. With first 255 and i 1 it is (254 + 37) % 255 + 1 = 37. As 37 and
            // 255 share no factor, no byte repeats within the 78 positions.
            for (size_t i = 0; i < length; ++i)
                password += static_cast<char>((first - 1 + static_cast<int>(i) * 37) % 255 + 1);
            const std::string stored = EncodePassword("joe", password);
            ASSERT_EQ(stored.size(), 2 * length);
            ASSERT_TRUE(OnlyCapitalHex(stored)) << stored;
            ASSERT_EQ(DecodePassword("joe", stored), password) << "length " << length << " first " << first;
        }
    }
}

TEST(Passwords, EveryByteAtEveryPosition)
{
    for (size_t position = 0; position < 78; ++position) {
        for (int b = 1; b <= 255; ++b) {
            // The other 77 bytes stay 'a', so a failure points at one byte value in one position.
            std::string password(78, 'a');
            password[position] = static_cast<char>(b);
            ASSERT_EQ(DecodePassword("u", EncodePassword("u", password)), password);
        }
    }
}

TEST(Passwords, TheStoredFormIsNotTheClearText)
{
    const std::string stored = EncodePassword("joe", "secret");
    EXPECT_EQ(stored.size(), 12u);
    EXPECT_EQ(stored.find("736563726574"), std::string::npos); // not the plain hex of "secret"
    EXPECT_EQ(EncodePassword("joe", ""), "");
    EXPECT_EQ(DecodePassword("joe", ""), "");
}

TEST(Passwords, AnonymousExactlyIsClear)
{
    // The user name is compared with case: "anonymous" keeps the text readable, while the two
    // other spellings below are encoded like any user.
    EXPECT_EQ(EncodePassword("anonymous", "me@x.org"), "me@x.org");
    EXPECT_EQ(DecodePassword("anonymous", "me@x.org"), "me@x.org");
    EXPECT_NE(EncodePassword("Anonymous", "me@x.org"), "me@x.org");
    EXPECT_NE(EncodePassword("ANONYMOUS", "me@x.org"), "me@x.org");
    EXPECT_EQ(DecodePassword("Anonymous", EncodePassword("Anonymous", "me@x.org")), "me@x.org");
}

TEST(Passwords, DamagedStoredForms)
{
    // Each password byte takes two digits, so digits 0 and 1 hold 'a', 2 and 3 hold 'b', and so
    // on. Decoding keeps the whole pairs before the damage. The lower-case row needs good[1] to be
    // a letter, because tolower leaves a digit unchanged.
    const std::string good = EncodePassword("u", "abcd"); // 8 digits
    struct {
        std::string stored;
        std::string expected;
    } cases[] = {
        {good.substr(0, 7), "abc"},              // odd count: the last digit goes
        {good.substr(0, 1), ""},
        {good.substr(0, 4) + "G" + good.substr(5), "ab"}, // a bad digit ends it
        {good.substr(0, 2) + "x" + good.substr(2), "a"},
        {std::string(1, good[0]) + static_cast<char>(std::tolower(good[1])) + good.substr(2), ""},
        {good.substr(0, 4) + " " + good.substr(4), "ab"},
        {good.substr(0, 2) + std::string("\0", 1) + good.substr(2), "a"},
        {"ZZZZ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodePassword("u", c.stored), c.expected) << c.stored;
    // A pair that decodes to byte 0 ends the password: it could not be sent.
    const std::string withZero = EncodePassword("u", std::string("a\0b", 3));
    EXPECT_EQ(DecodePassword("u", withZero), "a");
}

TEST(Passwords, EveryStoredFormDecodesWithoutHarm)
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            // Three characters hold at most one whole pair, so whatever the bytes are, the result
            // can't exceed one byte.
            const std::string stored{static_cast<char>(a), static_cast<char>(b), static_cast<char>(a)};
            EXPECT_LE(DecodePassword("u", stored).size(), 1u);
        }
}

// ---- IsAsciiExtension ----

class AsciiExtensionTest : public SettingsFixture {
protected:
    // A second call in the same test replaces the list, because the path stays the same.
    void UseList(const std::string &content)
    {
        programSettings.extensionListPath = (cwd_ / "TESSIV.EXT").string();
        WriteFileBytes(programSettings.extensionListPath, content);
    }
};

TEST_F(AsciiExtensionTest, WithTheList)
{
    // An entry matches the end of a name, without regard to case, after the name is cut at a
    // semicolon. So "please.read.me" matches READ.ME but "x.ME" is too short to, and "a;b.txt" is
    // judged as "a".
    UseList(".TXT\nREAD.ME\n");
    struct {
        const char *name;
        bool ascii;
    } cases[] = {
        {"notes.txt", true}, {"NOTES.TXT;2", true}, {"READ.ME", true}, {"read.me", true},
        {"x.txtz", false},   {"TXT", false},        {".TXT", true},    {"x.ME", false},
        {"notes.txt;", true}, {"a;b.txt", false},   {"", false},       {"please.read.me", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAsciiExtension(c.name), c.ascii) << c.name;
}

TEST_F(AsciiExtensionTest, WithoutTheFile)
{
    // The path is set but no file is created, so the built-in .txt rule applies. Unlike the list,
    // it wants something before the extension: ".TXT" alone is refused here and accepted there.
    programSettings.extensionListPath = (cwd_ / "TESSIV.EXT").string();
    struct {
        const char *name;
        bool ascii;
    } cases[] = {
        {"notes.txt", true}, {"NOTES.TXT;2", true}, {"a.TxT", true}, {".TXT", false},
        {"READ.ME", false},  {"x.txtz", false},     {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsAsciiExtension(c.name), c.ascii) << c.name;
    programSettings.extensionListPath.clear();
    EXPECT_TRUE(IsAsciiExtension("a.txt"));
}

TEST_F(AsciiExtensionTest, ListQuirks)
{
    // Entries shorter than two characters are ignored; CR LF lines work; a
    // line longer than nine characters is read as nine-character pieces.
    UseList("x\n\n.C\r\n.html\r\n0123456789.DOC\n.PAS");
    EXPECT_FALSE(IsAsciiExtension("a.x"));
    EXPECT_TRUE(IsAsciiExtension("main.c"));
    EXPECT_TRUE(IsAsciiExtension("index.HTML"));
    // The 14-character line is read as "012345678" and "9.DOC". That is why "a9.doc" matches and
    // "x.doc" doesn't.
    EXPECT_TRUE(IsAsciiExtension("x012345678"));
    EXPECT_TRUE(IsAsciiExtension("a9.doc"));
    EXPECT_TRUE(IsAsciiExtension("unit.pas")) << "the last line needs no newline";
    EXPECT_FALSE(IsAsciiExtension("x.doc"));
}

TEST_F(AsciiExtensionTest, EmptyOrGarbageList)
{
    // A list that exists but is empty turns off the built-in .txt rule; that rule is for when no
    // regular file can be read.
    UseList("");
    EXPECT_FALSE(IsAsciiExtension("notes.txt")) << "an empty list names nothing";
    UseList(std::string("\0\0\xff\xfe\n\n\n", 7));
    EXPECT_FALSE(IsAsciiExtension("notes.txt"));
    std::filesystem::remove(programSettings.extensionListPath);
    std::filesystem::create_directory(programSettings.extensionListPath);
    EXPECT_TRUE(IsAsciiExtension("notes.txt")) << "a folder is no list";
    std::filesystem::remove(programSettings.extensionListPath);
    // Opening a FIFO for reading normally blocks until a writer appears, and this test has none.
    // The folder had to be removed first, or mkfifo would fail on the taken name.
    ASSERT_EQ(mkfifo(programSettings.extensionListPath.c_str(), 0600), 0);
    EXPECT_TRUE(IsAsciiExtension("notes.txt")) << "a FIFO is no list (and must not hang)";
}

} // namespace
