/*
 * Checks the main window's layout rules as plain calculations, without opening a window. The
 * control table supplies the rows, and a row number indexes both MainControlTable and the
 * rectangles that ComputeLayout returns. Input fills the request, ExpectRects compares chosen rows
 * with rectangles worked out by hand, and broader cases sweep many sizes and fonts for rules that
 * must hold in general. The rest covers the tab ring, the clamping and scaling of the splits, the
 * size of a new window and which buttons are enabled.
 */
#include "shell/main_layout.h"

#include "engine/host_types.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace mainlayout;

// Beside the types, where the test framework's printing finds them.
namespace mainlayout {

// Prints in the order x, y, width, height, the same as the initialisers in the expected tables, so
// a failure message can be compared with its table row directly.
static std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

// These are four edges and not a size: {6, 12, 228, 352} reaches from x 6 to x 228, which makes it
// 222 across.
static std::ostream &operator<<(std::ostream &os, const Edges &e)
{
    return os << "{" << e.left << ", " << e.top << ", " << e.right << ", " << e.bottom << "}";
}

static std::ostream &operator<<(std::ostream &os, const Point &p)
{
    return os << "(" << p.x << ", " << p.y << ")";
}

} // namespace mainlayout

namespace {

// One expected rectangle; row indexes both layout.controls and MainControlTable, so the table's
// role can name the control in a failure message.
struct Expected {
    int row;
    Rect rect;
};

// Compares only the rows listed, so a row left out of a table goes unchecked. EXPECT_EQ rather
// than ASSERT_EQ lets one run report every row that is off.
void ExpectRects(const MainLayout &layout, const std::vector<Expected> &expected, const std::string &label)
{
    for (const Expected &e : expected)
        EXPECT_EQ(layout.controls[e.row], e.rect) << label << ": row " << e.row << " ("
                                                  << MainControlTable[e.row].role << ")";
}

// A split of 0 asks for the default position. With the default base units of 8 x 16 a dialog unit
// is 2 pixels both ways (8 / 4 across, 16 / 8 down), which is why the pixel values expected below
// are mostly twice a round number of units.
LayoutInput Input(int w, int h, bool alternate = false, bool onTop = false, int splitX = 0, int splitY = 0,
                  int bx = 8, int by = 16)
{
    LayoutInput in;
    in.clientWidth = w;
    in.clientHeight = h;
    in.baseX = bx;
    in.baseY = by;
    in.splitX = splitX;
    in.splitY = splitY;
    in.alternate = alternate;
    in.buttonsOnTop = onTop;
    return in;
}

} // namespace

// ---- the control table ----

TEST(MainControls, TableRowsThatOthersRelyOn)
{
    // Rows with the id -1 have none of their own and may repeat it, so they stay out of the set.
    // For the others insert reports a duplicate through second, and the final count catches a
    // control with an id that was added or dropped.
    std::set<int> ids;
    for (const ControlDescriptor &d : MainControlTable) {
        if (d.controlId != -1) {
            EXPECT_TRUE(ids.insert(d.controlId).second) << d.role;
        }
    }
    EXPECT_EQ(ids.size(), 38u);
    // The texts are compared character for character, including the space at the end of "ReList ".
    EXPECT_STREQ(MainControlTable[kLocalRefresh].text, "ReList ");
    EXPECT_STREQ(MainControlTable[kRemoteRefresh].text, "ReList ");
    EXPECT_STREQ(MainControlTable[kConnectButton].text, "Link-UP");
    EXPECT_EQ(MainControlTable[kConnectButton].controlId, 9000);
    EXPECT_STREQ(MainControlTable[kCancelButton].text, "FuckiT");
    EXPECT_STREQ(MainControlTable[kLocalMask].text, "*.*");
    EXPECT_EQ(MainControlTable[kLocalDirHistory].style, 0x002001CFu);
    // The remote file list keeps the server's order unless sorting is asked for.
    EXPECT_EQ(MainControlTable[kLocalFileList].style & ~MainControlTable[kRemoteFileList].style, kListSort);
    // Comparing the masked value with the full mask demands both bits; a test for nonzero would
    // pass with only one of them set.
    EXPECT_EQ(MainControlTable[kLocalFileList].style & (kListUseTabStops | kStyleHScroll),
              kListUseTabStops | kStyleHScroll);
    EXPECT_EQ(MainControlTable[kAutoMode].style, kButtonCheckBox);
    EXPECT_EQ(MainControlTable[kLocalExec].controlId, 9045);
    EXPECT_EQ(MainControlTable[kOptionsButton].helpContext, 260);
}

TEST(MainControls, TabOrderIsTheTabStopRowsInTableOrder)
{
    // The expected ring is two runs of rows, 7 to 32 and 36 to 42. A control inserted into the
    // table shifts the rows after it, so these bounds have to move with it.
    std::vector<int> expected;
    for (int row = 7; row <= 32; ++row)
        expected.push_back(row);
    for (int row = 36; row <= 42; ++row)
        expected.push_back(row);
    EXPECT_EQ(TabOrderList(), expected);
}

TEST(MainControls, TabMovesWrapsAndSkipsUnusableControls)
{
    const std::vector<int> order = TabOrderList();
    // Indexed by table row and not by position in the tab order, so it has a place for every
    // control, including those that are no tab stops.
    std::array<bool, kMainControlCount> usable;
    usable.fill(true);

    EXPECT_EQ(NextTabStop(order, kLocalDirList, false, usable), kLocalFileList);
    EXPECT_EQ(NextTabStop(order, kRemoteDirInfo, false, usable), kConnectButton); // mode buttons are not stops
    EXPECT_EQ(NextTabStop(order, kExitButton, false, usable), kLocalDirList);      // wraps forward
    EXPECT_EQ(NextTabStop(order, kLocalDirList, true, usable), kExitButton);      // wraps backward
    EXPECT_EQ(NextTabStop(order, kAsciiMode, false, usable), -1);                 // not in the ring

    // With the next two stops unusable the search has to pass over both, in either direction, and
    // not just look one stop further.
    usable[kLocalFileList] = usable[kRemoteDirList] = false;
    EXPECT_EQ(NextTabStop(order, kLocalDirList, false, usable), kRemoteFileList);
    EXPECT_EQ(NextTabStop(order, kRemoteFileList, true, usable), kLocalDirList);
    usable[kExitButton] = false;
    EXPECT_EQ(NextTabStop(order, kLocalDirList, true, usable), kAboutButton);
    // Wrapping and skipping together: from About the search passes the unusable Exit button,
    // wraps, then passes the local directory list, the local file list and the remote directory
    // list before it finds a usable stop.
    usable[kLocalDirList] = false;
    EXPECT_EQ(NextTabStop(order, kAboutButton, false, usable), kRemoteFileList);

    // With nothing usable the search must end after one lap and give back the control it started
    // from, even though that one is unusable too. A loop that only stops at a usable control would
    // never return here.
    usable.fill(false);
    EXPECT_EQ(NextTabStop(order, kCancelButton, false, usable), kCancelButton);
    EXPECT_EQ(NextTabStop(order, kCancelButton, true, usable), kCancelButton);
    EXPECT_EQ(NextTabStop({kCancelButton}, kCancelButton, false, usable), kCancelButton);
}

// ---- base units and splits ----

TEST(MainLayoutUnits, BaseUnitsShrinkOnlyForSmallWindows)
{
    // The expected units are width / 60 and height / 25, rounded down, but never more than the
    // font's own: 479 / 60 gives 7 and 399 / 25 gives 15. Sizes below 200 x 100 count as 200 x
    // 100, so a 1 x 1 window gets 200 / 60 = 3 and 100 / 25 = 4. A unit never falls below 1, which
    // also covers fonts reported as 0 or -3.
    struct Case {
        int w, h, bx, by;
        int expectX, expectY;
    } cases[] = {
        {500, 440, 8, 16, 8, 16},  {480, 400, 8, 16, 8, 16}, {479, 440, 8, 16, 7, 16},
        {500, 399, 8, 16, 8, 15},  {300, 200, 8, 16, 5, 8},  {1, 1, 8, 16, 3, 4},
        {-50, -50, 8, 16, 3, 4},   {200, 100, 1, 1, 1, 1},   {1024, 768, 0, -3, 1, 1},
    };
    for (const Case &c : cases) {
        const BaseUnits u = ShrinkBaseUnits(c.w, c.h, c.bx, c.by);
        EXPECT_EQ(u.x, c.expectX) << c.w << "x" << c.h;
        EXPECT_EQ(u.y, c.expectY) << c.w << "x" << c.h;
    }
}

TEST(MainLayoutUnits, SplitClamping)
{
    // The client is 440 high with units of 8 x 16. Vertically the split may lie from 62 to 440 -
    // 92 = 348, and both limits and the default of 166 move down by top: with 24 they become 86,
    // 372 and 190. Horizontally 0 or less means the middle, while anything beyond the client width
    // becomes 1, the value for a split pushed off the window.
    struct Case {
        int clientWidth, top, splitX, splitY;
        int expectX, expectY;
    } cases[] = {
        {500, 0, 0, 0, 250, 166},     // defaults: the middle, 83 vertical dialog units
        {500, 0, 300, 200, 300, 200}, // inside: kept
        {500, 0, 500, 200, 500, 200}, // at the edge: kept
        {500, 0, 501, 200, 1, 200},   // beyond the right edge: the remote half alone
        {500, 0, 65535, 200, 1, 200}, // released left of the window (unsigned x)
        {500, 0, -7, -7, 250, 166},   // nonsense takes the defaults
        {500, 0, 300, 10, 300, 62},   // above the top limit
        {500, 0, 300, 1000, 300, 348}, // below the bottom limit
        {500, 24, 300, 0, 300, 190},  // session buttons on top move everything by T
        {500, 24, 300, 10, 300, 86},
        {500, 24, 300, 1000, 300, 372},
        {0, 0, 264, 166, 1, 166},     // a zero-width client pushes the split off
    };
    for (const Case &c : cases) {
        const SplitPositions s = ClampSplits(c.clientWidth, 440, {8, 16}, c.top, c.splitX, c.splitY);
        EXPECT_EQ(s.x, c.expectX) << c.splitX << "," << c.splitY << " top " << c.top;
        EXPECT_EQ(s.y, c.expectY) << c.splitX << "," << c.splitY << " top " << c.top;
    }
}

// ---- the standard arrangement ----

TEST(MainLayoutStandard, At500x440BothSidesAlike)
{
    const MainLayout l = ComputeLayout(Input(500, 440));
    EXPECT_EQ(l.splitX, 250); // the middle: both sides alike
    EXPECT_EQ(l.splitY, 166);
    EXPECT_EQ(l.layoutUnit, 16);
    // Worked through for the left side: the split at 250 leaves a directory list of 250 - 116 =
    // 134 pixels. It starts at 62 and ends 4 pixels above the horizontal split, so it is 166 - 4 -
    // 62 = 100 high; the file list runs from 166 to 440 - 92 = 348. The seven session buttons get
    // 500 / 7 = 71 pixels each and the 3 left over are halved, so the first starts at 1 and the
    // last at 1 + 6 * 71 = 427.
    ExpectRects(l,
                {
                    {kLocalDirList, {14, 62, 134, 100}},
                    {kLocalFileList, {14, 166, 134, 182}},
                    {kRemoteDirList, {280, 62, 134, 100}},
                    {kRemoteFileList, {280, 166, 134, 182}},
                    {kLocalDirHistory, {14, 28, 206, 176}},
                    {kRemoteDirHistory, {280, 28, 206, 176}},
                    {kStatusPrevious, {20, 380, 446, 16}},
                    {kStatusLatest, {20, 396, 446, 16}},
                    {kStatusScrollBar, {468, 380, 20, 32}},
                    {kLocalProgress, {20, 356, 76, 16}},
                    {kRemoteProgress, {404, 356, 76, 16}},
                    {kAsciiMode, {100, 356, 78, 20}},
                    {kBinaryMode, {200, 356, 78, 20}},
                    {kAutoMode, {300, 356, 78, 20}},
                    // Rows 0-2 follow the lists' top; rows 3-9 climb to end at the file lists' bottom.
                    {kLocalChangeDir, {156, 62, 68, 28}},
                    {kLocalRemoveDir, {156, 118, 68, 28}},
                    {kLocalMask, {156, 152, 68, 28}},
                    {kLocalView, {156, 180, 68, 28}},
                    {kLocalDirInfo, {156, 320, 68, 28}},
                    {kRemoteChangeDir, {422, 62, 68, 28}},
                    {kRemoteDirInfo, {422, 320, 68, 28}},
                    {kReceiveArrow, {232, 180, 36, 28}},
                    {kSendArrow, {232, 236, 36, 28}},
                    {kConnectButton, {1, 418, 71, 20}},
                    {kExitButton, {427, 418, 71, 20}},
                },
                "500x440");
    // The arrow texts depend on the arrangement: here they point across the split, while the
    // alternate arrangement uses words.
    EXPECT_STREQ(l.sendArrowText, "=>>");
    EXPECT_STREQ(l.receiveArrowText, "<<=");
    EXPECT_EQ(l.localCaption, (Point{14, 4}));
    EXPECT_EQ(l.remoteCaption, (Point{280, 4}));
    ASSERT_TRUE(l.hasPanelFrames);
    EXPECT_EQ(l.localFrame, (Edges{6, 12, 228, 352}));
    EXPECT_EQ(l.splitGrip, (Edges{230, 12, 270, 352}));
    EXPECT_EQ(l.remoteFrame, (Edges{272, 12, 494, 352}));
    // The frame encloses both status lines and their scroll bar with 5 pixels to spare at the
    // sides and 2 above and below: the lines start at 20, 380 and the scroll bar ends at 488, 412.
    EXPECT_EQ(StatusAreaFrame(l), (Edges{15, 378, 493, 414}));
}

TEST(MainLayoutStandard, At1024x768TheColumnRowsStartAtTheDefaultSplit)
{
    const MainLayout l = ComputeLayout(Input(1024, 768));
    // Seven button rows of 28 pixels need 196. Here the file lists end at 768 - 92 = 676, and 676
    // - 196 = 480 lies below the default split, so the rows start at 166. At 440 high, 348 - 196 =
    // 152 lies above the split, and the rows start there instead.
    ExpectRects(l,
                {
                    {kLocalFileList, {14, 166, 396, 510}},
                    {kRemoteDirList, {542, 62, 396, 100}},
                    {kRemoteFileList, {542, 166, 396, 510}},
                    {kRemoteDirHistory, {542, 28, 468, 176}},
                    {kStatusPrevious, {20, 708, 970, 16}},
                    {kStatusScrollBar, {992, 708, 20, 32}},
                    {kRemoteProgress, {928, 684, 76, 16}},
                    {kAsciiMode, {362, 684, 78, 20}},
                    {kAutoMode, {562, 684, 78, 20}},
                    {kLocalMask, {418, 166, 68, 28}},
                    {kLocalDirInfo, {418, 334, 68, 28}},
                    {kRemoteChangeDir, {946, 62, 68, 28}},
                    {kConnectButton, {1, 746, 146, 20}},
                    {kExitButton, {877, 746, 146, 20}},
                },
                "1024x768");
    EXPECT_EQ(l.localFrame.bottom, 680);
}

TEST(MainLayoutStandard, SmallWindowShrinksTheUnits)
{
    const MainLayout l = ComputeLayout(Input(300, 200));
    // The units shrink first and everything else is computed from them: 300 / 60 = 5 across and
    // 200 / 25 = 8 down. A vertical dialog unit is then one pixel, which puts the default split at
    // 83 and the lists' top at 31. Horizontal positions round down, as in 7 * 5 / 4 = 8 for the
    // left margin.
    EXPECT_EQ(l.baseX, 5);
    EXPECT_EQ(l.layoutUnit, 8);
    EXPECT_EQ(l.splitX, 150);
    EXPECT_EQ(l.splitY, 83);
    ExpectRects(l,
                {
                    {kLocalDirList, {8, 31, 80, 50}},
                    {kLocalFileList, {8, 83, 80, 71}},
                    {kRemoteDirList, {168, 31, 80, 50}},
                    {kConnectButton, {3, 189, 42, 10}},
                },
                "300x200");
}

TEST(MainLayoutStandard, DraggedSplitsMoveTheListsAndStayWithinLimits)
{
    // The vertical split asked for is far too low and stops at 348, where the file list has no
    // height left; zero is allowed, a negative height is not. The arrow keeps its y of 180, since
    // the button rows do not follow a dragged split, but its x moves with the split from 232 to
    // 282.
    const MainLayout l = ComputeLayout(Input(500, 440, false, false, 300, 1000));
    EXPECT_EQ(l.splitY, 348);
    ExpectRects(l,
                {
                    {kLocalDirList, {14, 62, 184, 282}},
                    {kLocalFileList, {14, 348, 184, 0}},
                    {kRemoteDirList, {330, 62, 84, 282}},
                    {kReceiveArrow, {282, 180, 36, 28}},
                },
                "split 300,1000");

    // Beyond the right edge: the local half lies left of the window, the remote half fills it.
    const MainLayout off = ComputeLayout(Input(500, 440, false, false, 501, 0));
    EXPECT_EQ(off.splitX, 1);
    EXPECT_EQ(off.controls[kLocalDirList].w, 0);
    EXPECT_EQ(off.controls[kLocalFileList].w, 0);
    EXPECT_LE(off.controls[kLocalChangeDir].x + off.controls[kLocalChangeDir].w, 0);
    EXPECT_LE(off.controls[kSendArrow].x + off.controls[kSendArrow].w, 0);
    // With the local half gone the remote list no longer keeps its usual 30 pixels from the split,
    // which would put it at 31. It starts at 16 and still ends at 414, as it does with the split
    // in the middle.
    EXPECT_EQ(off.controls[kRemoteDirList], (Rect{16, 62, 398, 100}));
    EXPECT_EQ(off.splitGrip, (Edges{0, 12, 6, 352})); // a strip at the edge to take it back
}

// ---- the alternate arrangement ----

TEST(MainLayoutAlternate, At500x440)
{
    const MainLayout l = ComputeLayout(Input(500, 440, true));
    // Here the horizontal split divides local above from remote below, and each side has its
    // directory list beside its file list. The buttons of a side stand in one row of equal slots,
    // 42 pixels apart at this width: the mask is in slot 3 at 14 + 3 * 42 = 140 and the last one
    // in slot 10 at 14 + 10 * 42 = 434.
    ExpectRects(l,
                {
                    {kLocalDirList, {14, 32, 160, 112}},
                    {kLocalFileList, {182, 32, 308, 112}},
                    {kRemoteDirList, {14, 198, 160, 152}},
                    {kRemoteFileList, {182, 198, 308, 152}},
                    {kLocalDirHistory, {120, 4, 296, 176}},
                    {kRemoteDirHistory, {120, 170, 296, 176}},
                    {kLocalProgress, {420, 4, 76, 16}},
                    {kRemoteProgress, {420, 170, 76, 16}},
                    {kStatusPrevious, {20, 380, 366, 16}},
                    {kStatusLatest, {20, 396, 366, 16}},
                    {kStatusScrollBar, {388, 380, 20, 32}},
                    {kAsciiMode, {420, 378, 66, 16}},
                    {kBinaryMode, {420, 394, 66, 16}},
                    {kAutoMode, {420, 450, 66, 16}}, // below the client area
                    {kLocalChangeDir, {14, 148, 42, 20}},
                    {kLocalMask, {140, 148, 42, 20}},
                    {kSendArrow, {182, 148, 42, 20}}, // slot 4, between the mask and View
                    {kLocalView, {224, 148, 42, 20}},
                    {kLocalDirInfo, {434, 148, 42, 20}},
                    {kRemoteChangeDir, {14, 354, 42, 20}},
                    {kReceiveArrow, {182, 354, 42, 20}},
                    {kRemoteDirInfo, {434, 354, 42, 20}},
                    {kConnectButton, {1, 418, 71, 20}},
                },
                "alternate 500x440");
    EXPECT_STREQ(l.sendArrowText, "Send");
    EXPECT_STREQ(l.receiveArrowText, "Receive");
    EXPECT_EQ(l.localCaption, (Point{14, 12}));
    EXPECT_EQ(l.remoteCaption, (Point{14, 178}));
    EXPECT_FALSE(l.hasPanelFrames);
}

TEST(MainLayoutAlternate, At1024x768)
{
    const MainLayout l = ComputeLayout(Input(1024, 768, true));
    // Extra width goes to the file lists and extra height to the remote lists: the directory lists
    // stay 160 wide, and the local lists stay 112 high because the default split does not depend
    // on the window's height. The button slots widen to 90 pixels, so slot 4 is at 14 + 4 * 90 =
    // 374.
    ExpectRects(l,
                {
                    {kLocalFileList, {182, 32, 832, 112}},
                    {kRemoteDirList, {14, 198, 160, 480}},
                    {kRemoteFileList, {182, 198, 832, 480}},
                    {kLocalDirHistory, {120, 4, 820, 176}},
                    {kLocalProgress, {944, 4, 76, 16}},
                    {kStatusPrevious, {20, 708, 890, 16}},
                    {kStatusScrollBar, {912, 708, 20, 32}},
                    {kAsciiMode, {944, 706, 66, 16}},
                    {kBinaryMode, {944, 722, 66, 16}},
                    {kAutoMode, {944, 778, 66, 16}},
                    {kLocalDirInfo, {914, 148, 90, 20}},
                    {kReceiveArrow, {374, 682, 90, 20}},
                    {kConnectButton, {1, 746, 146, 20}},
                },
                "alternate 1024x768");
}

// ---- both arrangements ----

TEST(MainLayout, ButtonsOnTopMoveEverythingElseDownByTwelveUnits)
{
    for (bool alternate : {false, true}) {
        for (auto [w, h] : {std::pair{500, 440}, std::pair{1024, 768}}) {
            const MainLayout below = ComputeLayout(Input(w, h, alternate, false));
            const MainLayout top = ComputeLayout(Input(w, h, alternate, true));
            // The exact shift matters to the comparisons below, so a wrong top ends the test at
            // once instead of failing on every row. Twelve vertical dialog units at a base of 16
            // are 12 * 16 / 8 = 24 pixels.
            ASSERT_EQ(top.top, 24);
            EXPECT_EQ(top.splitY, below.splitY + 24);
            for (int row = 0; row < kMainControlCount; ++row) {
                const Rect &a = below.controls[row];
                const Rect &b = top.controls[row];
                // Rows from kConnectButton on are the session buttons, which move to y 1 and keep
                // their x and size. All other rows shift without shrinking: they take up the strip
                // at the bottom that the session buttons leave free.
                const bool sessionButton = row >= kConnectButton;
                EXPECT_EQ(b, (Rect{a.x, sessionButton ? 1 : a.y + 24, a.w, a.h}))
                    << "row " << row << (alternate ? " alternate " : " standard ") << w;
            }
            EXPECT_EQ(top.localCaption.y, below.localCaption.y + 24);
            if (!alternate) {
                EXPECT_EQ(top.localFrame, (Edges{below.localFrame.left, below.localFrame.top + 24,
                                                 below.localFrame.right, below.localFrame.bottom + 24}));
            }
        }
    }
}

TEST(MainLayout, TinyAndHugeInputsGiveNoNegativeSizes)
{
    // The extreme int values would overflow any sum or product made from them without a limit, and
    // signed overflow is undefined in C++. The loops cross every split, size, font and
    // arrangement, 784 layouts in all, because a limit on one value can hide a missing limit on
    // another.
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    const int splits[] = {0, 1, 50, 65535, -1, kMax, kMin};
    const std::pair<int, int> sizes[] = {{1, 1}, {0, 0}, {199, 99}, {100000, 3}, {-5, 70000}, {kMax, kMax},
                                         {kMin, kMin}};
    const std::pair<int, int> units[] = {{8, 16}, {0, 0}, {kMax, kMax}, {kMin, 1}};
    for (bool alternate : {false, true}) {
        for (bool onTop : {false, true}) {
            for (auto [w, h] : sizes) {
                for (auto [bx, by] : units) {
                    for (int s : splits) {
                        const MainLayout l = ComputeLayout(Input(w, h, alternate, onTop, s, s, bx, by));
                        for (int row = 0; row < kMainControlCount; ++row) {
                            EXPECT_GE(l.controls[row].w, 0) << row << " at " << w << "x" << h << " split " << s;
                            EXPECT_GE(l.controls[row].h, 0) << row << " at " << w << "x" << h << " split " << s;
                        }
                        // A split of 0 asks for the default, so a finished layout must report at
                        // least 1; the layout unit must stay positive as well, or every height
                        // scaled by it would collapse.
                        EXPECT_GE(l.layoutUnit, 1);
                        EXPECT_GE(l.splitX, 1);
                        EXPECT_GE(l.splitY, 1);
                    }
                }
            }
        }
    }
    const MainLayout one = ComputeLayout(Input(1, 1));
    EXPECT_EQ(one.baseX, 3); // laid out as 200 x 100
    EXPECT_EQ(one.layoutUnit, 4);
    // With 200 pixels for seven buttons each gets 28 and the 4 left over are halved, so x is 2.
    // The height is 10 * 4 / 8 = 5, and the top lies 11 * 4 / 8 = 5 pixels, rounded down, above
    // the bottom at 100.
    EXPECT_EQ(one.controls[kConnectButton], (Rect{2, 95, 28, 5}));
}

// What a user sees at every size a window can have, from the smallest to a
// wide screen, for several fonts: no two controls cover each other, none
// leaves the window, the lists are wide enough for names and the two sides
// share the width, and the two status lines have a whole line each. A
// directory history is a drop-down list whose rectangle includes the dropped
// list; closed, it is at most 14 vertical dialog units tall.
TEST(MainLayout, EveryControlWholeAndClearAtEverySize)
{
    const std::pair<int, int> units[] = {{8, 16}, {7, 15}, {6, 13}, {6, 14}, {9, 19}};
    for (auto [bx, by] : units) {
        // The sizes depend on the font: the minimum comes from the same units the layout is then
        // given, and the new window is the one chosen for a 1366 x 768 screen. The "wide" case
        // pairs a great width with the minimum height, where vertical room is tightest.
        const Size minimum = MinimumClientSize(bx, by);
        const Rect fresh = NewWindowRect({0, 0, 1366, 768}, minimum);
        const std::pair<const char *, Size> sizes[] = {{"minimum", minimum},
                                                       {"new window", {fresh.w, fresh.h}},
                                                       {"1024x768", {1024, 768}},
                                                       {"large", {1600, 1200}},
                                                       {"wide", {2560, minimum.h}}};
        for (bool alternate : {false, true}) {
            for (bool onTop : {false, true}) {
                for (auto [sizeName, size] : sizes) {
                    const int w = size.w, h = size.h;
                    const MainLayout l = ComputeLayout(Input(w, h, alternate, onTop, 0, 0, bx, by));
                    std::ostringstream where;
                    where << sizeName << " " << w << "x" << h << " units " << bx << "," << by
                          << (alternate ? " alternate" : " standard") << (onTop ? " on top" : "");
                    std::vector<std::pair<int, Rect>> seen;
                    for (int row = 0; row < kMainControlCount; ++row) {
                        // A copy, because the height of a directory history is cut to its closed
                        // size before the checks: with a layout unit of 16 that is 14 * 16 / 8 =
                        // 28 pixels instead of the 176 that include the dropped list.
                        Rect r = l.controls[row];
                        if (row == kLocalDirHistory || row == kRemoteDirHistory)
                            r.h = std::min(r.h, (14 * l.layoutUnit) / 8);
                        // Left out of seen on purpose: this control lies below the client area in
                        // the alternate arrangement, so neither the window check nor the overlap
                        // check applies to it.
                        if (alternate && row == kAutoMode) {
                            EXPECT_GE(r.y, h) << "no room for Auto here: below the window, " << where.str();
                            continue;
                        }
                        EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= w && r.y + r.h <= h)
                            << MainControlTable[row].role << " " << r << " leaves the window, " << where.str();
                        seen.emplace_back(row, r);
                    }
                    for (size_t i = 0; i < seen.size(); ++i) {
                        for (size_t j = i + 1; j < seen.size(); ++j) {
                            const Rect &a = seen[i].second;
                            const Rect &b = seen[j].second;
                            // The comparisons are strict, so controls that merely share an edge do
                            // not count as overlapping: one ending at x 100 and one starting at x
                            // 100 pass.
                            const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
                                                 b.y < a.y + a.h;
                            EXPECT_FALSE(overlap) << MainControlTable[seen[i].first].role << " " << a << " and "
                                                  << MainControlTable[seen[j].first].role << " " << b << ", "
                                                  << where.str();
                        }
                    }
                    // Two lines of status, each a line of the font high.
                    const Rect &upper = l.controls[kStatusPrevious];
                    const Rect &lower = l.controls[kStatusLatest];
                    EXPECT_GE(upper.h, by) << where.str();
                    EXPECT_GE(lower.h, by) << where.str();
                    EXPECT_GE(lower.y + lower.h - upper.y, 2 * by) << where.str();
                    // Relies on the table keeping the column buttons and arrows in one unbroken
                    // run between these two rows; a control moved into or out of that run changes
                    // what is checked here.
                    for (int row = kLocalChangeDir; row <= kRemoteDirInfo; ++row)
                        EXPECT_GE(l.controls[row].h, by) << MainControlTable[row].role << ", " << where.str();
                    if (alternate)
                        continue;
                    // Names of some twenty characters, and as much room on either side.
                    for (int row : {kLocalDirList, kLocalFileList, kRemoteDirList, kRemoteFileList}) {
                        // At 8 x 16 this asks for 18 * 8 = 144 pixels. The minimum width of 544
                        // puts the split at 272 and leaves 272 - 116 = 156, whereas a client 500
                        // wide would leave only 134. A smaller minimum size would therefore fail
                        // here first.
                        EXPECT_GE(l.controls[row].w, 18 * bx) << MainControlTable[row].role << ", " << where.str();
                        EXPECT_GE(l.controls[row].h, 2 * by) << MainControlTable[row].role << ", " << where.str();
                    }
                    // The two sides are placed from opposite edges and rounded to pixels
                    // separately, so they may differ slightly; the 3 pixels allow for that and for
                    // an odd width.
                    EXPECT_NEAR(l.controls[kLocalFileList].w, l.controls[kRemoteFileList].w, 3) << where.str();
                    EXPECT_NEAR(l.localFrame.left, w - 1 - l.remoteFrame.right, 3) << where.str();
                    EXPECT_NEAR(l.splitX, w / 2, 3) << where.str();
                    // The split's grip: the column between the frames, around the split and the arrows.
                    EXPECT_GE(l.remoteFrame.left - l.localFrame.right, 7) << where.str();
                    EXPECT_LT(l.localFrame.right, l.splitX) << where.str();
                    EXPECT_GT(l.remoteFrame.left, l.splitX) << where.str();
                    for (int row : {kSendArrow, kReceiveArrow}) {
                        EXPECT_GT(l.controls[row].x, l.localFrame.right) << where.str();
                        EXPECT_LT(l.controls[row].x + l.controls[row].w, l.remoteFrame.left) << where.str();
                    }
                }
            }
        }
    }
}

// ---- size changes ----

TEST(MainWindowSize, IgnoredSizeChanges)
{
    // The stored size is 480 x 400. An unchanged size is ignored, and either flag alone is enough
    // to ignore a changed one; with neither flag set, a difference of a single pixel in one
    // direction already counts.
    const SizeHistory history{480, 400};
    EXPECT_TRUE(IsSizeChangeIgnored(history, 480, 400, false, false));
    EXPECT_TRUE(IsSizeChangeIgnored(history, 600, 400, true, false));
    EXPECT_TRUE(IsSizeChangeIgnored(history, 600, 400, false, true));
    EXPECT_FALSE(IsSizeChangeIgnored(history, 480, 401, false, false));
}

// A split the user chose keeps its share of the window; the default and a
// split pushed off the window stay what they are.
TEST(MainWindowSize, SplitsKeepTheirShareOfTheWindow)
{
    // An anchor pairs the split with the window size it was chosen at, and the result is split *
    // newSize / size, rounded to nearest: 100 * 401 / 300 = 133.67 gives 134. The values 0
    // (default) and 1 (pushed off) are markers and pass unscaled. A scaled split must not turn
    // into either of them, so 3 * 200 / 1000 = 0.6 becomes 2.
    struct Case {
        const char *name;
        SplitAnchor anchor;
        int newSize;
        int expectX;
    } xs[] = {
        {"a third of 600 is a third of 1200", {200, 600}, 1200, 400},
        {"and of 900", {200, 600}, 900, 300},
        {"shrinking", {450, 900}, 600, 300},
        {"rounded to the nearest pixel", {100, 300}, 401, 134},
        {"the default stays the default", {0, 600}, 1200, 0},
        {"pushed off stays pushed off", {1, 600}, 1200, 1},
        {"a nonsense anchor size leaves the split", {300, 0}, 1200, 300},
        {"never rounds down into the default", {3, 1000}, 200, 2},
    };
    for (const Case &c : xs)
        EXPECT_EQ(ScaledSplitX(c.anchor, c.newSize), c.expectX) << c.name;

    // Vertically the share is of the lists' height: from 62 (31 units) to 92 (46 units) above the bottom.
    struct YCase {
        // At 600 high the lists span 600 - 92 - 62 = 446 pixels and at 1046 they span 892, twice
        // as much, so a split 149 below the lists' top moves to 298 below it. With top at 24 both
        // ends of the span shift and its length stays the same. At 150 high the span would end at
        // 58, above its own start, so there is no share to compute.
        const char *name;
        SplitAnchor anchor;
        int newHeight, top;
        int expectY;
    } ys[] = {
        {"the lists twice as high: the directory lists too", {62 + 149, 600}, 1046, 0, 62 + 298},
        {"same share when shrinking", {62 + 298, 1046}, 600, 0, 62 + 149},
        {"session buttons on top move the lists", {86 + 149, 600}, 1046, 24, 86 + 298},
        {"the default stays the default", {0, 600}, 1046, 0, 0},
        {"no room for lists: left as it is", {200, 150}, 1000, 0, 200},
    };
    for (const YCase &c : ys)
        EXPECT_EQ(ScaledSplitY(c.anchor, c.newHeight, 16, c.top), c.expectY) << c.name;
}

// ---- sizes of a new window ----

TEST(MainWindowSize, MinimumFollowsTheFont)
{
    // The minimum is 68 base units wide and 204 vertical dialog units high, rounded down: 68 * 6 =
    // 408 and 204 * 13 / 8 = 331.
    EXPECT_EQ(MinimumClientSize(8, 16), (Size{544, 408}));
    EXPECT_EQ(MinimumClientSize(6, 13), (Size{408, 331}));
    // The units never shrink at the minimum: that is what keeps text whole there.
    for (auto [bx, by] : {std::pair{8, 16}, std::pair{6, 13}, std::pair{9, 19}, std::pair{11, 23}}) {
        // This ties two functions together: the minimum must stay at or above the size where
        // ShrinkBaseUnits starts to reduce, 60 units wide and 25 high. For 6 x 13 that is 360 x
        // 325 against a minimum of 408 x 331, so the height has only 6 pixels to spare.
        const Size m = MinimumClientSize(bx, by);
        const BaseUnits u = ShrinkBaseUnits(m.w, m.h, bx, by);
        EXPECT_EQ(u.x, bx);
        EXPECT_EQ(u.y, by);
    }
}

TEST(MainWindowSize, ANewWindowTakesTwoThirdsOfTheScreenCentred)
{
    const Size minimum{544, 408};
    // Two thirds are rounded down, raised to the minimum if smaller, and then centred with the
    // screen's own origin added: 1366 * 2 / 3 = 910, (1366 - 910) / 2 = 228, and vertically 27 +
    // (741 - 494) / 2 = 150. On a screen smaller than the minimum centring would give a negative
    // offset, (500 - 544) / 2 = -22, so the window starts at the screen's corner instead.
    struct Case {
        const char *name;
        Rect screen;
        Rect expect;
    } cases[] = {
        {"full HD", {0, 0, 1920, 1080}, {320, 180, 1280, 720}},
        {"a panel at the top", {0, 27, 1366, 741}, {228, 150, 910, 494}},
        {"a second screen to the right", {1920, 0, 2560, 1440}, {2347, 240, 1706, 960}},
        {"small screen: the minimum, centred", {0, 0, 800, 600}, {128, 96, 544, 408}},
        {"smaller than the minimum: the minimum at the corner", {0, 0, 500, 400}, {0, 0, 544, 408}},
        {"no screen known", {0, 0, 0, 0}, {0, 0, 544, 408}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewWindowRect(c.screen, minimum), c.expect) << c.name;
}

// ---- button states ----

namespace {

// Turns the list into a lookup by row and fails if a row occurs twice, since the outcome would
// then depend on the order in which the states are applied. For a duplicate, emplace keeps the
// first value.
std::map<int, bool> AsMap(const std::vector<ButtonEnable> &states)
{
    std::map<int, bool> m;
    for (const ButtonEnable &s : states)
        EXPECT_TRUE(m.emplace(s.row, s.enabled).second) << "row " << s.row << " set twice";
    return m;
}

ServerFeatures Features(bool mkd, bool rmd, bool rename, bool dele)
{
    ServerFeatures f;
    f.mkdEnabled = mkd;
    f.rmdEnabled = rmd;
    f.renameEnabled = rename;
    f.deleteEnabled = dele;
    return f;
}

} // namespace

TEST(ButtonStates, FromSelectionsConnectionAndServerFeatures)
{
    // Rows in the order of the expectation strings below.
    const int rows[] = {kLocalRemoveDir, kRemoteRemoveDir, kRemoteChangeDir, kRemoteMakeDir,
                        kLocalView,      kLocalExec,       kLocalRename,     kLocalDelete,
                        kRemoteView,     kRemoteDelete,    kRemoteRename,    kSendArrow,
                        kReceiveArrow,   kRemoteExec,      kRemoteRefresh,   kRemoteDirInfo};
    // Read by column, the strings give the rules. Removing a local directory is possible in every
    // case. View, Exec and Rename need exactly one selected file, Delete at least one. On the
    // remote side Delete and Rename also need the server's feature, while View and Exec go by the
    // selection alone, as the last case shows. Send and Receive follow the connection, even with
    // nothing selected.
    struct Case {
        const char *name;
        int local, remote;
        bool connected;
        ServerFeatures features;
        const char *expected; // one character per row above: 1 enabled, 0 disabled
    } cases[] = {
        {"idle, nothing selected", 0, 0, false, Features(false, false, false, false), "1000000000000000"},
        {"connected, everything accepted, one each", 1, 1, true, Features(true, true, true, true),
         "1111111111111111"},
        {"two selected each side", 2, 2, true, Features(true, true, true, true), "1111000101011011"},
        {"connected, server accepts nothing", 1, 1, true, Features(false, false, false, false),
         "1010111110011111"},
        {"only MKD accepted, nothing selected", 0, 0, true, Features(true, false, false, false),
         "1011000000011011"},
        {"not connected, one file each", 1, 1, false, Features(false, false, false, false), "1000111110000100"},
    };
    for (const Case &c : cases) {
        const auto states = AsMap(ComputeButtonStates(c.local, c.remote, c.connected, c.features));
        // The count catches a row that is reported but not listed above; a listed row that is not
        // reported shows up as '?' in the string, at the position of the control concerned.
        EXPECT_EQ(states.size(), std::size(rows)) << c.name;
        std::string got;
        for (int row : rows)
            got += states.count(row) ? (states.at(row) ? '1' : '0') : '?';
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ButtonStates, EachStepTouchesOnlyItsOwnList)
{
    const ServerFeatures all = Features(true, true, true, true);
    const auto rowsOf = [](const std::vector<ButtonEnable> &states) {
        std::set<int> rows;
        for (const ButtonEnable &s : states)
            rows.insert(s.row);
        return rows;
    };
    // The four steps share no row, and together they cover the 16 rows of the test above, so one
    // step can be applied alone without undoing another. The Send arrow belongs to the remote file
    // step, so a change in the local selection alone does not touch it.
    EXPECT_EQ(rowsOf(LocalDirectoryButtonStates()), (std::set<int>{kLocalRemoveDir}));
    EXPECT_EQ(rowsOf(RemoteDirectoryButtonStates(true, all)),
              (std::set<int>{kRemoteChangeDir, kRemoteMakeDir, kRemoteRemoveDir}));
    EXPECT_EQ(rowsOf(LocalFileButtonStates(1)), (std::set<int>{kLocalView, kLocalExec, kLocalRename, kLocalDelete}));
    EXPECT_EQ(rowsOf(RemoteFileButtonStates(1, true, all)),
              (std::set<int>{kRemoteView, kRemoteExec, kRemoteRename, kRemoteDelete, kSendArrow, kReceiveArrow,
                             kRemoteRefresh, kRemoteDirInfo}));
}
