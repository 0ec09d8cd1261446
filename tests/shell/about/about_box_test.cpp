/*
 * Checks the About box from its parts up to the whole dialog. The first tests feed fixed values to
 * the functions that decode the bitmap, place it in its frame and word the text lines, and need no
 * window. The later ones start the window layer once and open the real box. Each of those queues
 * an action before it calls ShowAboutBox; the action reads the controls while the box is open and
 * then closes it, and the way it closes decides the value returned.
 */
#include "transfer/transfer_series.h"
#include "config/settings.h"
#include "platform/system_info.h"
#include "platform/ui/picture.h"
#include "platform/ui/test_seams.h"
#include "resources/bitmaps.h"
#include "shell/about_box.h"
#include "dialogs/dialog_helpers.h"
#include "shell/startup.h"
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(AboutBitmap, ColourCountFromTheHeader)
{
    // A count in the header wins, as 5 with 8 bits gives 5. With none, up to 8 bits give two to
    // that power, so 4 bits give 16, while 16 and 24 bits have no table and give 0.
    struct Case {
        uint32_t used;
        uint16_t bits;
        unsigned colours;
    } cases[] = {{0, 1, 2}, {0, 4, 16}, {0, 8, 256}, {0, 24, 0}, {0, 16, 0}, {5, 8, 5}, {12, 4, 12}};
    for (const Case &c : cases)
        EXPECT_EQ(BitmapColourCount(c.used, c.bits), c.colours) << c.used << "/" << c.bits;
}

// A bitmap of 1 bit a pixel, 3 x 2, rows from the bottom, each padded to 4 bytes.
std::string TinyBitmap(int32_t height)
{
    // Fields not set below stay zero, among them the count of colours used, so the table size
    // follows from the 1 bit a pixel: 2 entries. The whole is 40 + 8 + 8 = 56 bytes.
    std::string b(40, '\0');
    // Stores the low byte first, as the format wants, whatever the machine's own order.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, 3);
    // A negative height marks rows stored from the top; the cast keeps its bits, so -2 is stored
    // as 0xFFFFFFFE.
    put32(8, static_cast<uint32_t>(height));
    b[12] = 1;  // planes
    b[14] = 1;  // bits a pixel
    // The explicit length keeps the zero bytes, at which a plain literal would be cut.
    b += std::string("\x10\x20\x30\x00", 4); // colour 0: blue 0x10, green 0x20, red 0x30
    b += std::string("\xF0\xE0\xD0\x00", 4);
    // The leftmost pixel is the highest bit: 0xA0 is 1010 0000, of which three bits count and the
    // rest is padding.
    b += std::string("\xA0\x00\x00\x00", 4); // first row stored: 1 0 1
    b += std::string("\x40\x00\x00\x00", 4); // second row stored: 0 1 0
    return b;
}

TEST(AboutBitmap, ReadsRowsPaletteAndOrder)
{
    auto bottomUp = ReadDeviceIndependentBitmap(TinyBitmap(2));
    ASSERT_TRUE(bottomUp);
    EXPECT_EQ(bottomUp->width, 3);
    EXPECT_EQ(bottomUp->height, 2);
    ASSERT_EQ(bottomUp->palette.size(), 2u);
    EXPECT_EQ(bottomUp->palette[0].red, 0x30);
    EXPECT_EQ(bottomUp->palette[0].green, 0x20);
    EXPECT_EQ(bottomUp->palette[0].blue, 0x10);
    // Pixels come out as one palette index a byte, top row first and without padding, so the
    // second stored row, 0 1 0, leads.
    EXPECT_EQ(bottomUp->pixels, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1})) << "the first row stored is the bottom one";

    // The same bytes but for the height, so only the order of the rows may change.
    auto topDown = ReadDeviceIndependentBitmap(TinyBitmap(-2));
    ASSERT_TRUE(topDown);
    EXPECT_EQ(topDown->pixels, (std::vector<uint8_t>{1, 0, 1, 0, 1, 0}));
}

TEST(AboutBitmap, BrokenBytesGiveNoPicture)
{
    std::string good = TinyBitmap(2);
    EXPECT_TRUE(ReadDeviceIndependentBitmap(good));
    // Every shorter length from 0 to 55 must be refused, including cuts inside the padding of the
    // last row.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(ReadDeviceIndependentBitmap(good.substr(0, cut))) << cut;
    std::string huge = good;
    // Byte 6 is the third of the width, which becomes 0x7F0003, or 8323075 pixels, with only 8
    // bytes of rows behind it.
    huge[6] = '\x7F'; // width beyond any picture
    EXPECT_FALSE(ReadDeviceIndependentBitmap(huge));
    std::string manyColours = good;
    // Offset 32 holds the colours used, low byte first: 1 + 256.
    manyColours[32] = '\x01';
    manyColours[33] = '\x01'; // 257 colours in the table
    EXPECT_FALSE(ReadDeviceIndependentBitmap(manyColours));
    EXPECT_FALSE(ReadDeviceIndependentBitmap(""));
}

TEST(AboutBitmap, TheProgramsPictureIsSixteenColours)
{
    auto picture = ReadDeviceIndependentBitmap(FindBitmapResource("NV_BMP"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->palette.size(), 16u);
    // One byte a pixel here too, although 16 colours would fit two to a byte.
    EXPECT_EQ(picture->pixels.size(), static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height));
    EXPECT_TRUE(FindBitmapResource("NO_SUCH").empty());
}

TEST(AboutBitmap, PlacementCentresOrCropsEachWayOnItsOwn)
{
    // In each direction half the difference, rounded down, goes to the place when the frame is
    // larger and to the source offset when it is smaller. Frame 100 for picture 80 gives place 10;
    // frame 60 gives offset 10 and width 60; frame 81 gives 0.
    struct Case {
        int frameW, frameH, picW, picH;
        Rect source;
        Point at;
    } cases[] = {
        {100, 140, 80, 120, {0, 0, 80, 120}, {10, 10}},  // larger both ways: centred
        {60, 100, 80, 120, {10, 10, 60, 100}, {0, 0}},   // smaller both ways: the centre part
        {100, 100, 80, 120, {0, 10, 80, 100}, {10, 0}},  // wider but lower
        {81, 120, 80, 120, {0, 0, 80, 120}, {0, 0}},     // an odd pixel stays at the right
        {0, 0, 80, 120, {40, 60, 0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        PicturePlacement p = PlacePicture(c.frameW, c.frameH, c.picW, c.picH);
        EXPECT_EQ(p.source.x, c.source.x);
        EXPECT_EQ(p.source.y, c.source.y);
        EXPECT_EQ(p.source.width, c.source.width);
        EXPECT_EQ(p.source.height, c.source.height);
        EXPECT_EQ(p.at.x, c.at.x);
        EXPECT_EQ(p.at.y, c.at.y);
    }
}

TEST(AboutTexts, PlatformMemoryAndDiskLines)
{
    SystemDescription two{"Linux", "6.1.0-18-amd64", "x86_64", 2};
    EXPECT_EQ(AboutPlatformLine(two, true), "Linux 6.1.0-18-amd64 (threaded)  - 2 x86_64 CPUs");
    SystemDescription one{"Linux", "6.1.0", "aarch64", 1};
    EXPECT_EQ(AboutPlatformLine(one, false), "Linux 6.1.0  - 1 aarch64 CPU");
    // An empty description still gives a full line, with one CPU in the singular.
    EXPECT_EQ(AboutPlatformLine(SystemDescription{}, false), "unknown  - 1 unknown CPU");

    // Both lines count in units of 1024 bytes: 8 << 30 bytes are 8388608k.
    MemoryStatus memory{8ull << 30, 3ull << 30};
    EXPECT_EQ(AboutMemoryLine(memory, true), "Tot:8388608k Avl:3145728k");
    EXPECT_EQ(AboutMemoryLine(memory, false), "1024 KB Free") << "whatever the real memory";
    EXPECT_EQ(AboutDiskLine(10ull << 30), "10485760 KB Free");
    // No value for the disk reads as zero, which is why the dialog test below rejects that text.
    EXPECT_EQ(AboutDiskLine(std::nullopt), "0 KB Free");
    EXPECT_EQ(AboutVersionLine(), "Version  v3.34b ");
}

class AboutBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static storage keeps the arguments valid after this method returns.
        static int argc = 1;
        static char name[] = "test_about";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }

    void SetUp() override
    {
        // An action left in the queue would run in the next test's dialog, so the queue is emptied
        // before and after each test.
        ClearDialogActions();
        mainWindow = nullptr;
        // Set anew each time because one test below turns it off.
        useWorkerThreads = 1;
        programSettings.helpPath = (testsupport::BinaryDir() / "TESSIV.HLP").string();
    }

    void TearDown() override { ClearDialogActions(); }
};

std::string ShotPath(const std::string &name)
{
    const char *dir = std::getenv("TESSIV_SHOTS_DIR");
    // A variable that is set but empty counts as unset.
    std::filesystem::path base = dir && *dir ? dir : "/tmp/shots";
    std::filesystem::create_directories(base);
    return (base / name).string();
}

TEST_F(AboutBoxTest, ShowsTheRealSystemAndClosesWithOk)
{
    QueueDialogAction([](WindowHandle dialog) {
        EXPECT_EQ(GetControlText(GetControl(dialog, kIdAboutVersion)), "Version  v3.34b ");
        // The expected text comes from the same live description, so the test holds on any
        // machine; true matches useWorkerThreads in SetUp.
        EXPECT_EQ(GetControlText(GetControl(dialog, kIdAboutPlatform)), AboutPlatformLine(DescribeSystem(), true));
        EXPECT_EQ(GetControlText(GetControl(dialog, kIdAboutCoprocessor)), "Present");
        std::string memory = GetControlText(GetControl(dialog, kIdAboutMemory));
        EXPECT_TRUE(memory.starts_with("Tot:") && memory.find("k Avl:") != std::string::npos) << memory;
        // Real figures vary, so only the form is checked, and that they are not all zero.
        EXPECT_NE(memory, "Tot:0k Avl:0k");
        std::string disk = GetControlText(GetControl(dialog, kIdAboutDisk));
        EXPECT_TRUE(disk.ends_with(" KB Free") && disk != "0 KB Free") << disk;
        EXPECT_TRUE(SaveScreenshot(dialog, ShotPath("about.png")));
        ClickButton(GetControl(dialog, kIdOkButton));
    });
    EXPECT_EQ(ShowAboutBox(nullptr), 1);
}

TEST_F(AboutBoxTest, WithoutWorkerThreadsTheMemoryLineIsFixed)
{
    // Must be set before the box opens; it changes both the memory line and the platform line.
    useWorkerThreads = 0;
    QueueDialogAction([](WindowHandle dialog) {
        EXPECT_EQ(GetControlText(GetControl(dialog, kIdAboutMemory)), "1024 KB Free");
        EXPECT_EQ(GetControlText(GetControl(dialog, kIdAboutPlatform)).find("(threaded)"), std::string::npos);
        CloseWindow(dialog);
    });
    EXPECT_EQ(ShowAboutBox(nullptr), 0) << "closing is Cancel";
}

TEST_F(AboutBoxTest, HelpOpensTopic380)
{
    // The three ways are F1, F2 and the button with id 9041.
    for (int way = 0; way < 3; ++way) {
        ShowHelp(0); // the contents, so each way must move the help window itself
        ASSERT_EQ(HelpWindowAnchor(), "");
        QueueDialogAction([way](WindowHandle dialog) {
            if (way == 0)
                PressKey(dialog, KeyCode::F1);
            else if (way == 1)
                PressKey(dialog, KeyCode::F2);
            else
                ClickButton(GetControl(dialog, 9041));
            // Read while the box is still open: asking for help must not close it, and OK must
            // still return 1.
            EXPECT_EQ(HelpWindowAnchor(), "topic380") << way;
            ClickButton(GetControl(dialog, kIdOkButton));
        });
        EXPECT_EQ(ShowAboutBox(nullptr), 1);
    }
    // The anchor name alone proves little unless the help file really has such a place.
    std::string help = testsupport::ReadFileBytes(testsupport::BinaryDir() / "TESSIV.HLP");
    EXPECT_NE(help.find("<a name=\"topic380\">"), std::string::npos);
}

} // namespace
