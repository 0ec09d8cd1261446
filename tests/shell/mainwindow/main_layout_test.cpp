#include "shell/main_layout.h"

#include "engine/host_types.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>

using namespace mainlayout;

// Beside the types, where the test framework's printing finds them.
namespace mainlayout {

static std::ostream &operator<<(std::ostream &os, const Rect &r)
{
    return os << "{" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << "}";
}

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

struct Expected {
    int row;
    Rect rect;
};

void ExpectRects(const MainLayout &layout, const std::vector<Expected> &expected, const std::string &label)
{
    for (const Expected &e : expected)
        EXPECT_EQ(layout.controls[e.row], e.rect) << label << ": row " << e.row << " ("
                                                  << MainControlTable[e.row].role << ")";
}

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
    std::set<int> ids;
    for (const ControlDescriptor &d : MainControlTable) {
        if (d.controlId != -1) {
            EXPECT_TRUE(ids.insert(d.controlId).second) << d.role;
        }
    }
    EXPECT_EQ(ids.size(), 38u);
    EXPECT_STREQ(MainControlTable[kLocalRefresh].text, "ReList ");
    EXPECT_STREQ(MainControlTable[kRemoteRefresh].text, "ReList ");
    EXPECT_STREQ(MainControlTable[kConnectButton].text, "Link-UP");
    EXPECT_EQ(MainControlTable[kConnectButton].controlId, 9000);
    EXPECT_STREQ(MainControlTable[kCancelButton].text, "FuckiT");
    EXPECT_STREQ(MainControlTable[kLocalMask].text, "*.*");
    EXPECT_EQ(MainControlTable[kLocalDirHistory].style, 0x002001CFu);
    // The remote file list keeps the server's order unless sorting is asked for.
    EXPECT_EQ(MainControlTable[kLocalFileList].style & ~MainControlTable[kRemoteFileList].style, kListSort);
    EXPECT_EQ(MainControlTable[kLocalFileList].style & (kListUseTabStops | kStyleHScroll),
              kListUseTabStops | kStyleHScroll);
    EXPECT_EQ(MainControlTable[kAutoMode].style, kButtonCheckBox);
    EXPECT_EQ(MainControlTable[kLocalExec].controlId, 9045);
    EXPECT_EQ(MainControlTable[kOptionsButton].helpContext, 260);
}

TEST(MainControls, TabOrderIsTheTabStopRowsInTableOrder)
{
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
    std::array<bool, kMainControlCount> usable;
    usable.fill(true);

    EXPECT_EQ(NextTabStop(order, kLocalDirList, false, usable), kLocalFileList);
    EXPECT_EQ(NextTabStop(order, kRemoteDirInfo, false, usable), kConnectButton); // mode buttons are not stops
    EXPECT_EQ(NextTabStop(order, kExitButton, false, usable), kLocalDirList);      // wraps forward
    EXPECT_EQ(NextTabStop(order, kLocalDirList, true, usable), kExitButton);      // wraps backward
    EXPECT_EQ(NextTabStop(order, kAsciiMode, false, usable), -1);                 // not in the ring

    usable[kLocalFileList] = usable[kRemoteDirList] = false;
    EXPECT_EQ(NextTabStop(order, kLocalDirList, false, usable), kRemoteFileList);
    EXPECT_EQ(NextTabStop(order, kRemoteFileList, true, usable), kLocalDirList);
    usable[kExitButton] = false;
    EXPECT_EQ(NextTabStop(order, kLocalDirList, true, usable), kAboutButton);
    usable[kLocalDirList] = false;
    EXPECT_EQ(NextTabStop(order, kAboutButton, false, usable), kRemoteFileList);

    usable.fill(false);
    EXPECT_EQ(NextTabStop(order, kCancelButton, false, usable), kCancelButton);
    EXPECT_EQ(NextTabStop(order, kCancelButton, true, usable), kCancelButton);
    EXPECT_EQ(NextTabStop({kCancelButton}, kCancelButton, false, usable), kCancelButton);
}

// ---- base units and splits ----

TEST(MainLayoutUnits, BaseUnitsShrinkOnlyForSmallWindows)
{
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
    struct Case {
        int clientWidth, top, splitX, splitY;
        int expectX, expectY;
    } cases[] = {
        {500, 0, 0, 0, 264, 166},     // defaults: 33 base units, 83 vertical dialog units
        {500, 0, 300, 200, 300, 200}, // inside: kept
        {500, 0, 500, 200, 500, 200}, // at the edge: kept
        {500, 0, 501, 200, 1, 200},   // beyond the right edge: the remote half alone
        {500, 0, 65535, 200, 1, 200}, // released left of the window (unsigned x)
        {500, 0, -7, -7, 264, 166},   // nonsense takes the defaults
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

TEST(MainLayoutStandard, At500x440)
{
    const MainLayout l = ComputeLayout(Input(500, 440));
    EXPECT_EQ(l.splitX, 264);
    EXPECT_EQ(l.splitY, 166);
    EXPECT_EQ(l.layoutUnit, 16);
    ExpectRects(l,
                {
                    {kLocalDirList, {14, 62, 146, 100}},
                    {kLocalFileList, {14, 166, 146, 182}},
                    {kRemoteDirList, {272, 62, 154, 100}},
                    {kRemoteFileList, {272, 166, 154, 182}},
                    {kLocalDirHistory, {14, 28, 202, 176}},
                    {kRemoteDirHistory, {272, 28, 212, 176}},
                    {kStatusPrevious, {20, 380, 446, 16}},
                    {kStatusLatest, {20, 396, 446, 16}},
                    {kStatusScrollBar, {468, 380, 20, 32}},
                    {kLocalProgress, {20, 356, 76, 16}},
                    {kRemoteProgress, {404, 356, 76, 16}},
                    {kAsciiMode, {100, 356, 78, 20}},
                    {kBinaryMode, {200, 356, 78, 20}},
                    {kAutoMode, {300, 356, 78, 20}},
                    // Rows 0-2 follow the lists' top; rows 3-9 climb to end at the file lists' bottom.
                    {kLocalChangeDir, {168, 62, 54, 28}},
                    {kLocalRemoveDir, {168, 118, 54, 28}},
                    {kLocalMask, {168, 152, 54, 28}},
                    {kLocalView, {168, 180, 54, 28}},
                    {kLocalDirInfo, {168, 320, 54, 28}},
                    {kRemoteChangeDir, {434, 62, 54, 28}},
                    {kRemoteDirInfo, {434, 320, 54, 28}},
                    {kReceiveArrow, {232, 180, 28, 28}},
                    {kSendArrow, {232, 236, 28, 28}},
                    {kConnectButton, {1, 418, 71, 20}},
                    {kExitButton, {427, 418, 71, 20}},
                },
                "500x440");
    EXPECT_STREQ(l.sendArrowText, "=>>");
    EXPECT_STREQ(l.receiveArrowText, "<<=");
    EXPECT_EQ(l.localCaption, (Point{14, 4}));
    EXPECT_EQ(l.remoteCaption, (Point{272, 4}));
    ASSERT_TRUE(l.hasPanelFrames);
    EXPECT_EQ(l.localFrame, (Edges{6, 12, 226, 352}));
    EXPECT_EQ(l.remoteFrame, (Edges{264, 12, 492, 352}));
    EXPECT_EQ(StatusAreaFrame(l), (Edges{15, 378, 493, 414}));
}

TEST(MainLayoutStandard, At1024x768TheColumnRowsStartAtTheDefaultSplit)
{
    const MainLayout l = ComputeLayout(Input(1024, 768));
    ExpectRects(l,
                {
                    {kLocalFileList, {14, 166, 146, 510}},
                    {kRemoteDirList, {272, 62, 678, 100}},
                    {kRemoteFileList, {272, 166, 678, 510}},
                    {kRemoteDirHistory, {272, 28, 736, 176}},
                    {kStatusPrevious, {20, 708, 970, 16}},
                    {kStatusScrollBar, {992, 708, 20, 32}},
                    {kRemoteProgress, {928, 684, 76, 16}},
                    {kAsciiMode, {362, 684, 78, 20}},
                    {kAutoMode, {562, 684, 78, 20}},
                    {kLocalMask, {168, 166, 54, 28}},
                    {kLocalDirInfo, {168, 334, 54, 28}},
                    {kRemoteChangeDir, {958, 62, 54, 28}},
                    {kConnectButton, {1, 746, 146, 20}},
                    {kExitButton, {877, 746, 146, 20}},
                },
                "1024x768");
    EXPECT_EQ(l.localFrame.bottom, 680);
}

TEST(MainLayoutStandard, SmallWindowShrinksTheUnits)
{
    const MainLayout l = ComputeLayout(Input(300, 200));
    EXPECT_EQ(l.baseX, 5);
    EXPECT_EQ(l.layoutUnit, 8);
    EXPECT_EQ(l.splitX, 165);
    EXPECT_EQ(l.splitY, 83);
    ExpectRects(l,
                {
                    {kLocalDirList, {8, 31, 92, 50}},
                    {kLocalFileList, {8, 83, 92, 71}},
                    {kRemoteDirList, {170, 31, 84, 50}},
                    {kConnectButton, {3, 189, 42, 10}},
                },
                "300x200");
}

TEST(MainLayoutStandard, DraggedSplitsMoveTheListsAndStayWithinLimits)
{
    const MainLayout l = ComputeLayout(Input(500, 440, false, false, 300, 1000));
    EXPECT_EQ(l.splitY, 348);
    ExpectRects(l,
                {
                    {kLocalDirList, {14, 62, 182, 282}},
                    {kLocalFileList, {14, 348, 182, 0}},
                    {kRemoteDirList, {308, 62, 118, 282}},
                    {kReceiveArrow, {268, 180, 28, 28}},
                },
                "split 300,1000");

    // Beyond the right edge: the local half lies left of the window, the remote half fills it.
    const MainLayout off = ComputeLayout(Input(500, 440, false, false, 501, 0));
    EXPECT_EQ(off.splitX, 1);
    EXPECT_EQ(off.controls[kLocalDirList].w, 0);
    EXPECT_EQ(off.controls[kLocalFileList].w, 0);
    EXPECT_LE(off.controls[kLocalChangeDir].x + off.controls[kLocalChangeDir].w, 0);
    EXPECT_LE(off.controls[kSendArrow].x + off.controls[kSendArrow].w, 0);
    EXPECT_EQ(off.controls[kRemoteDirList], (Rect{9, 62, 417, 100}));
}

// ---- the alternate arrangement ----

TEST(MainLayoutAlternate, At500x440)
{
    const MainLayout l = ComputeLayout(Input(500, 440, true));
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
            ASSERT_EQ(top.top, 24);
            EXPECT_EQ(top.splitY, below.splitY + 24);
            for (int row = 0; row < kMainControlCount; ++row) {
                const Rect &a = below.controls[row];
                const Rect &b = top.controls[row];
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
    EXPECT_EQ(one.controls[kConnectButton], (Rect{2, 95, 28, 5}));
}

// What a user sees: at the usual window sizes no two controls cover each
// other. A directory history is a drop-down list whose rectangle includes the
// dropped list; closed, it is at most 14 vertical dialog units tall.
TEST(MainLayout, NoVisibleControlsOverlapAtUsualSizes)
{
    const std::pair<int, int> units[] = {{8, 16}, {7, 15}, {6, 13}, {9, 19}};
    for (bool alternate : {false, true}) {
        for (bool onTop : {false, true}) {
            for (auto [w, h] : {std::pair{500, 440}, std::pair{1024, 768}}) {
                for (auto [bx, by] : units) {
                    const MainLayout l = ComputeLayout(Input(w, h, alternate, onTop, 0, 0, bx, by));
                    std::vector<std::pair<int, Rect>> seen;
                    for (int row = 0; row < kMainControlCount; ++row) {
                        Rect r = l.controls[row];
                        if (row == kLocalDirHistory || row == kRemoteDirHistory)
                            r.h = std::min(r.h, (14 * l.layoutUnit) / 8);
                        const bool onScreen = r.w > 0 && r.h > 0 && r.x < w && r.y < h && r.x + r.w > 0 &&
                                              r.y + r.h > 0;
                        if (onScreen)
                            seen.emplace_back(row, r);
                    }
                    const size_t expectSeen = alternate ? kMainControlCount - 1 : kMainControlCount; // Auto hidden
                    EXPECT_EQ(seen.size(), expectSeen);
                    for (size_t i = 0; i < seen.size(); ++i) {
                        for (size_t j = i + 1; j < seen.size(); ++j) {
                            const Rect &a = seen[i].second;
                            const Rect &b = seen[j].second;
                            const bool overlap = a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h &&
                                                 b.y < a.y + a.h;
                            EXPECT_FALSE(overlap)
                                << MainControlTable[seen[i].first].role << " " << a << " and "
                                << MainControlTable[seen[j].first].role << " " << b << " at " << w << "x" << h
                                << " units " << bx << "," << by << (alternate ? " alternate" : " standard")
                                << (onTop ? " on top" : "");
                        }
                    }
                }
            }
        }
    }
}

// ---- size changes ----

TEST(MainWindowSize, IgnoredSizeChanges)
{
    const SizeHistory history{500, 440, 0, 0, 480, 400};
    EXPECT_TRUE(IsSizeChangeIgnored(history, 480, 400, false, false));
    EXPECT_TRUE(IsSizeChangeIgnored(history, 600, 400, true, false));
    EXPECT_TRUE(IsSizeChangeIgnored(history, 600, 400, false, true));
    EXPECT_FALSE(IsSizeChangeIgnored(history, 480, 401, false, false));
}

TEST(MainWindowSize, SplitResetRule)
{
    // Created at 500 x 440 with the splits at 300 / 200.
    struct Case {
        const char *name;
        bool connectedOnce;
        int lastW, lastH;
        int splitX, splitY;
        int newW, newH;
        int expectX, expectY;
    } cases[] = {
        {"before the first connect nothing is reset", false, 500, 440, 300, 200, 800, 600, 300, 200},
        {"wider: the vertical split returns to its default", true, 500, 440, 300, 200, 600, 440, 0, 200},
        {"taller: the horizontal split returns to its default", true, 500, 440, 300, 200, 500, 500, 300, 0},
        {"both changed", true, 500, 440, 300, 200, 600, 500, 0, 0},
        {"back to the created size with startup splits", true, 600, 500, 300, 200, 500, 440, 300, 200},
        {"back to the created size with a dragged split", true, 600, 500, 350, 250, 500, 440, 0, 0},
        {"same width as last seen keeps a dragged split", true, 600, 440, 350, 200, 600, 500, 350, 0},
        {"options change: 0 x 0 after 10 x 10", true, 10, 10, 350, 250, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const SizeHistory history{500, 440, 300, 200, c.lastW, c.lastH};
        int x = c.splitX, y = c.splitY;
        ResetSplitsForNewSize(history, c.connectedOnce, c.newW, c.newH, x, y);
        EXPECT_EQ(x, c.expectX) << c.name;
        EXPECT_EQ(y, c.expectY) << c.name;
    }
}

// ---- button states ----

namespace {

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
    EXPECT_EQ(rowsOf(LocalDirectoryButtonStates()), (std::set<int>{kLocalRemoveDir}));
    EXPECT_EQ(rowsOf(RemoteDirectoryButtonStates(true, all)),
              (std::set<int>{kRemoteChangeDir, kRemoteMakeDir, kRemoteRemoveDir}));
    EXPECT_EQ(rowsOf(LocalFileButtonStates(1)), (std::set<int>{kLocalView, kLocalExec, kLocalRename, kLocalDelete}));
    EXPECT_EQ(rowsOf(RemoteFileButtonStates(1, true, all)),
              (std::set<int>{kRemoteView, kRemoteExec, kRemoteRename, kRemoteDelete, kSendArrow, kReceiveArrow,
                             kRemoteRefresh, kRemoteDirInfo}));
}
