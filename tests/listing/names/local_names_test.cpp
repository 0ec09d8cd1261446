#include "config/settings.h"
#include "listing/local_names.h"
#include "platform/local_dir.h"
#include "log/message_log.h"
#include "tests/support/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr long kLongNames = 255;
constexpr long kShortNames = 12; // a volume of 8.3 names

struct NameCase {
    std::string remote;
    std::string local;
};

// A fresh current directory; the volume kind is chosen by each test.
class LocalNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        originalDir_ = fs::current_path();
        fs::current_path(dir_.path());
        programSettings.receiveUnique = false;
        programSettings.debugMessages = false;
        currentProfile.hostType = 6000;
        ClearMessageHistoryForTesting();
    }

    void TearDown() override
    {
        fs::current_path(originalDir_);
        SetMaxComponentLengthForTest(std::nullopt);
        programSettings.receiveUnique = false;
        programSettings.debugMessages = false;
        currentProfile.hostType = 6000;
    }

    void Touch(const std::string &name) { testsupport::WriteFileBytes(dir_.path() / name, ""); }

    void ExpectNames(const std::vector<NameCase> &cases, size_t bufferSize = 150, HostType hostType = kHostAutoDetect)
    {
        for (const NameCase &c : cases)
            EXPECT_EQ(MakeLocalName(c.remote, bufferSize, hostType), c.local) << "remote: " << c.remote;
    }

    testsupport::TempDir dir_;
    fs::path originalDir_;
};

TEST_F(LocalNamesTest, LongNameVolumesKeepTheNameButNeverAPath)
{
    SetMaxComponentLengthForTest(kLongNames);
    ExpectNames({
        {"Read Me.first.txt", "Read Me.first.txt"},
        {"a:b.txt;3", "a:b.txt;3"},
        {"  spaced  ", "  spaced  "},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"a\\..\\b", "b"},
        {"C:\\DOS\\FILE.TXT", "FILE.TXT"},
        {"mixed/path\\parts", "parts"},
        {"x\\../../etc", "etc"},
        {"..", "aaremote"},
        {".", "aaremote"},
        {"", "aaremote"},
        {"dir/", "aaremote"},
        {"x/..", "aaremote"},
        {"x\\.", "aaremote"},
        {std::string("ok\0/../../evil", 14), "ok"},
    });
}

TEST_F(LocalNamesTest, LongNamesThatDoNotFitAreMadeShort)
{
    SetMaxComponentLengthForTest(kLongNames);
    const std::string fits = std::string(140, 'a') + ".txt"; // 144 characters
    EXPECT_EQ(MakeLocalName(fits, 150), fits);
    EXPECT_EQ(MakeLocalName(fits, 149), fits);
    EXPECT_EQ(MakeLocalName(fits, 148), "aaaaaaaa.txt") << "no room left for a number";
    EXPECT_EQ(MakeLocalName(std::string(150, 'b'), 400), "bbbbbbbb.bbb") << "150 characters are too many";
    EXPECT_EQ(MakeLocalName(std::string(149, 'c'), 400), std::string(149, 'c'));

    SetMaxComponentLengthForTest(20);
    EXPECT_EQ(MakeLocalName("nineteen_chars_here", 150), "nineteen_chars_here");
    EXPECT_EQ(MakeLocalName("twenty_chars_here.x1", 150), "twenty_c.x1") << "not shorter than the volume's maximum";
}

TEST_F(LocalNamesTest, ShortNameVolumesGetEightDotThree)
{
    for (long volume : {kShortNames, 0L /* the query fails */}) {
        SetMaxComponentLengthForTest(volume);
        ExpectNames({
            {"archive.tar.gz", "archive.tar"},
            {"LOGIN.COM;3", "LOGIN.COM"},
            {"/pub/dir/README", "README"},
            {".profile", "profile"},
            {"ABCDEFGHIJK", "ABCDEFGH.IJK"},
            {"ABCDEFGHIJK.txt", "ABCDEFGH.txt"},
            {"c:x.txt", "c_x.txt"},
            {"name.a:b", "name.a:b"},
            {"...", "aaremote"},
            {"Read Me.first.txt", "Read.fir"},
            {"two words", "two.wor"},
            {"../../x", "x"},
            {"/etc/passwd", "passwd"},
            {"a\\..\\b", "b"},
            {"x\\../../etc", "etc"},
            {"dir\\", "aaremote"},
            {"..\\..", "aaremote"},
            {" x", ".x"},
        });
    }
}

TEST_F(LocalNamesTest, KnetSqueezesBlanksBeforeShortening)
{
    SetMaxComponentLengthForTest(kShortNames);
    ExpectNames({{"MY   FILE", "MY.FIL"}, {"  LEAD  NAME.TXT  ", "LEAD.TXT"}}, 150, 6029);
    ExpectNames({{"MY   FILE", "MY.FIL"}}, 150, 6000);
    SetMaxComponentLengthForTest(kLongNames);
    ExpectNames({{"MY   FILE", "MY   FILE"}}, 150, 6029);
}

TEST_F(LocalNamesTest, ReceiveUniqueNumbersTakenNames)
{
    programSettings.receiveUnique = true;
    SetMaxComponentLengthForTest(kShortNames);
    Touch("data.txt");
    Touch("report.txt");
    Touch("readme");
    fs::create_directory(dir_.path() / "folder.dat"); // a directory takes the name too
    ExpectNames({
        {"data.txt", "data000.txt"},
        {"report.txt", "repor000.txt"},
        {"readme", "readme.000"},
        {"folder.dat", "folde000.dat"},
        {"fresh.txt", "fresh.txt"},
    });
    Touch("data000.txt");
    ExpectNames({{"data.txt", "data001.txt"}});

    SetMaxComponentLengthForTest(kLongNames);
    Touch("Read Me.first.txt");
    ExpectNames({{"Read Me.first.txt", "Read Me.first.txt.000"}, {"/x/data.txt", "data.txt.000"}});
}

TEST_F(LocalNamesTest, ReceiveUniqueGivesUpAfterNinetyNineNames)
{
    programSettings.receiveUnique = true;
    SetMaxComponentLengthForTest(kShortNames);
    Touch("data.txt");
    char name[16];
    for (unsigned i = 0; i < 99; ++i) {
        std::snprintf(name, sizeof name, "data%03u.txt", i);
        Touch(name);
    }
    EXPECT_EQ(MakeLocalName("data.txt", 150), "data098.txt") << "the last name tried, though taken";
    Touch("data099.txt");
    EXPECT_EQ(MakeLocalName("data.txt", 150), "data098.txt");
}

TEST_F(LocalNamesTest, ReceiveUniqueTellsEachStepAsADebugMessage)
{
    programSettings.receiveUnique = true;
    programSettings.debugMessages = true;
    SetMaxComponentLengthForTest(kShortNames);
    Touch("data.txt");
    Touch("data000.txt");
    EXPECT_EQ(MakeLocalName("data.txt", 150), "data001.txt");
    std::vector<std::string> history = MessageHistory();
    EXPECT_EQ(history, (std::vector<std::string>{"[recvuniq] data - txt - data.txt",
                                                 "[recvuniq] data - txt - data000.txt"}));
}

TEST_F(LocalNamesTest, TheNameAlwaysFitsTheCallersBuffer)
{
    SetMaxComponentLengthForTest(kShortNames);
    ExpectNames({{"archive.tar.gz", "arch"}}, 5);
    ExpectNames({{" x", "a"}}, 2); // ".x" cut down would be "."
    ExpectNames({{"archive.tar.gz", ""}}, 1);
    ExpectNames({{"archive.tar.gz", ""}}, 0);
    SetMaxComponentLengthForTest(kLongNames);
    for (size_t size : {0u, 1u, 4u, 5u, 6u, 12u, 13u, 144u, 150u, 256u}) {
        std::string name = MakeLocalName(std::string(200, 'z') + ".data", size);
        EXPECT_LT(name.size(), std::max<size_t>(size, 1)) << size;
        EXPECT_LE(name.size(), kLocalNameMax);
    }
}

} // namespace
