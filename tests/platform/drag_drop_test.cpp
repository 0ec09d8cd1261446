// File URLs between programs, and lists as drag sources and drop targets,
// driven by the toolkit's own drag events.
#include "platform/file_urls.h"
#include "platform/ui/test_seams.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char *url;
    const char *path; // null: refused
};

TEST(FileUrls, EachEntryIsTakenAsALocalPathOrRefused)
{
    const UrlCase cases[] = {
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"file://localhost/x", "/x"},
        {"FILE://LocalHost/x/y", "/x/y"},
        {"file:/short/form", "/short/form"},
        {"file:///tmp/%C3%A9t%c3%a9", "/tmp/\xc3\xa9t\xc3\xa9"},
        {"file:///tmp/latin%E9", "/tmp/latin\xe9"},
        {"file:///tmp/50%25;$&'()", "/tmp/50%;$&'()"},
        {"file:///", "/"},
        {"file:////double", "//double"},
        {"file://other/x", nullptr},
        {"file://127.0.0.1/x", nullptr},
        {"http://localhost/x", nullptr},
        {"smb://server/share/x", nullptr},
        {"/tmp/plain/path", nullptr},
        {"file:///tmp/a%2Fb", nullptr},
        {"file:///tmp/a%2fb", nullptr},
        {"file:///tmp/cut%2", nullptr},
        {"file:///tmp/bad%zz", nullptr},
        {"file:///tmp/nul%00", nullptr},
        {"file:///tmp/line%0Abreak", nullptr},
        {"file:///tmp/cr%0D", nullptr},
        {"file:///tmp/a?query", nullptr},
        {"file:///tmp/a#fragment", nullptr},
        {"file://", nullptr},
        {"file://localhost", nullptr},
        {"file:relative/x", nullptr},
        {"file", nullptr},
    };
    // Each URL is parsed as a list of one entry with no line end, so it must land in exactly one
    // of the two results. A refused one is kept as it was written, escapes and all.
    for (const UrlCase &c : cases) {
        const DroppedUris got = ParseFileUriList(c.url);
        if (c.path) {
            EXPECT_EQ(got.paths, std::vector<std::string>{c.path}) << c.url;
            EXPECT_TRUE(got.refused.empty()) << c.url;
        } else {
            EXPECT_TRUE(got.paths.empty()) << c.url << " gave " << (got.paths.empty() ? "" : got.paths[0]);
            EXPECT_EQ(got.refused, std::vector<std::string>{c.url}) << c.url;
        }
    }
}

TEST(FileUrls, AListSkipsCommentsAndBlankLinesAndKeepsItsOrder)
{
    // The text mixes CR LF and bare LF and ends without either. Blanks around an entry are
    // trimmed, while %20 inside it survives as part of the name. Comment lines count neither as
    // paths nor as refused, even when they hold a good URL.
    const DroppedUris got = ParseFileUriList("# from a file manager\r\n"
                                            "\r\n"
                                            "file:///b\r\n"
                                            "  file:///a%20a  \r\n"
                                            "http://example.org/\r\n"
                                            "#file:///commented\n"
                                            "file:///last");
    EXPECT_EQ(got.paths, (std::vector<std::string>{"/b", "/a a", "/last"}));
    EXPECT_EQ(got.refused, std::vector<std::string>{"http://example.org/"});
    EXPECT_FALSE(got.cut);

    // The loop runs to kDroppedUrisMax inclusive and so writes one entry too many. The first
    // kDroppedUrisMax are kept, f0 upward, and the surplus last one only sets the cut flag.
    std::string many;
    for (size_t i = 0; i <= kDroppedUrisMax; ++i)
        many += "file:///f" + std::to_string(i) + "\n";
    const DroppedUris cut = ParseFileUriList(many);
    EXPECT_EQ(cut.paths.size(), kDroppedUrisMax);
    EXPECT_EQ(cut.paths.back(), "/f" + std::to_string(kDroppedUrisMax - 1));
    EXPECT_TRUE(cut.cut);

    // The leading slash and kDroppedPathMax letters make a path one byte over the limit.
    EXPECT_TRUE(ParseFileUriList("file:///" + std::string(kDroppedPathMax, 'x')).paths.empty());
}

TEST(FileUrls, AnyNameComesBackFromItsUrl)
{
    // Each path holds bytes that would be misread if written raw. The last is a file whose name is
    // literally %2F: its percent sign has to be escaped as well, or the parser would see an
    // encoded slash and refuse the entry.
    const std::vector<std::string> paths = {"/tmp/a b/#1?%.txt", "/tmp/\xff\x01name\x7f",
                                            "/tmp/\xc3\xbc ber", "/tmp/x+y=z&[1]", "/tmp/%2F"};
    const std::string list = UriListOf(paths);
    EXPECT_EQ(UriListOf({"/a", "/b c"}), "file:///a\r\nfile:///b%20c\r\n");
    // A raw # or ? would make the parser refuse the entry as a fragment or query.
    EXPECT_EQ(list.find_first_of(" #?"), std::string::npos) << list;
    const DroppedUris back = ParseFileUriList(list);
    EXPECT_EQ(back.paths, paths);
    EXPECT_TRUE(back.refused.empty());
}

// ---- lists of a top-level window ----

constexpr int kLeftList = 101, kRightList = 102;

// Filled by the window procedure while events are processed. SetUp empties it, and a test that
// checks several drags clears it between them so that the counts stay per step.
std::vector<Message> drops;

// Keeps a copy of each drop message, so the tests can look at it after the procedure has returned.
intptr_t RecordDrops(WindowHandle, const Message &m)
{
    if (m.kind == MessageKind::Drop)
        drops.push_back(m);
    return 0;
}

// Gives each test a shown window with two lists of the same three items, differing only in that
// the hook knows paths for the left one. Tests select with ClickItems, drag, then call
// ProcessPendingEvents before they look at drops.
class ListDragTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the arguments outlive this function should the window layer hold on to them.
        static int argc = 1;
        static char name[] = "test_platform";
        static char *argv[] = {name, nullptr};
        StartWindowLayer(argc, argv);
    }
    void SetUp() override
    {
        drops.clear();
        window_ = MakeWindow();
        left_ = GetControl(window_, kLeftList);
        right_ = GetControl(window_, kRightList);
        // The left list's items are files of one folder; the right one's have no path here.
        SetDragPathsHook([this](WindowHandle list) {
            // The id alone would not do: a second window from MakeWindow has a left list with the
            // same id. Comparing the handle as well keeps paths to the fixture's first window, and
            // other lists get an empty answer.
            std::vector<std::string> paths;
            if (GetControlId(list) == kLeftList && list == left_)
                for (int index : GetSelectedItems(list, 100))
                    paths.push_back("/data/in here/" + GetItemText(list, index));
            return paths;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, or locals of a test that set its own, so it goes before
        // anything else is torn down.
        SetDragPathsHook(nullptr);
        for (WindowHandle w : windows_)
            DestroyWindow(w);
        ProcessPendingEvents();
    }
    // Windows made here are remembered in windows_, which TearDown destroys, so a test can make a
    // second one without cleaning up after it.
    WindowHandle MakeWindow()
    {
        WindowHandle w = CreateTopWindow("drops", {20, 20, 400, 300}, RecordDrops);
        for (int id : {kLeftList, kRightList}) {
            WindowHandle list = CreateControl(w, ControlClass::ListBox, id, "", ctlstyle::kMultiSelect,
                                              {id == kLeftList ? 10 : 200, 10, 180, 200});
            for (const char *item : {"a b.txt", "c#1", "d"})
                AddItem(list, item);
        }
        // Set on the window but it governs its lists too: with it off, a drop on the right list is
        // refused.
        AcceptDroppedFiles(w, true);
        ShowWindow(w, ShowMode::Normal);
        windows_.push_back(w);
        return w;
    }

    WindowHandle window_ = nullptr, left_ = nullptr, right_ = nullptr;
    std::vector<WindowHandle> windows_;
};

TEST_F(ListDragTest, ADragOutOffersTheSelectedFilesAsFileUrls)
{
    // Items 0 and 1 are "a b.txt" and "c#1", so the blank must leave as %20 and the # as %23, in
    // the folder name as well as in the file names.
    ClickItems(left_, {0, 1});
    EXPECT_EQ(DraggedUriList(left_), "file:///data/in%20here/a%20b.txt\r\nfile:///data/in%20here/c%231\r\n");
    ClickItems(right_, {2});
    EXPECT_EQ(DraggedUriList(right_), "") << "nothing for other programs";
}

TEST_F(ListDragTest, PressingOnASelectedItemAndMovingStartsTheDrag)
{
    std::vector<std::vector<std::string>> asked;
    // Replaces the fixture's hook to record what is selected at the moment the drag asks. It
    // offers no paths, since only the question matters here.
    SetDragPathsHook([&](WindowHandle list) {
        asked.push_back({});
        for (int index : GetSelectedItems(list, 100))
            asked.back().push_back(GetItemText(list, index));
        return std::vector<std::string>{};
    });
    ClickItems(left_, {0, 2});
    // The press lands on an item already selected. Were the selection reduced to the pressed item
    // at that point, the hook would see only "d" and not "a b.txt" with it.
    PressAndDragItem(left_, 2);
    ASSERT_EQ(asked.size(), 1u) << "the drag asks for the selection's paths once";
    EXPECT_EQ(asked[0], (std::vector<std::string>{"a b.txt", "d"})) << "the whole selection goes, not the item pressed";
}

TEST_F(ListDragTest, ItemsDroppedOnTheOtherListTellWhereTheyCameFrom)
{
    ClickItems(left_, {2});
    // A true result means the drop was accepted, not that the window has been told. The message
    // arrives only with the ProcessPendingEvents below.
    ASSERT_TRUE(DragItems(left_, right_));
    EXPECT_TRUE(drops.empty()) << "the procedure runs once the drop event has returned";
    ProcessPendingEvents();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].id, kRightList);
    // For a drag between lists of one window, id names the target list and notification the
    // source, so the receiver can read the source's selection itself. That is why text and files
    // stay empty.
    EXPECT_EQ(drops[0].notification, kLeftList);
    EXPECT_EQ(drops[0].text, "") << "the selection says what, not the drag";
    EXPECT_TRUE(drops[0].files.empty());

    drops.clear();
    ClickItems(right_, {0});
    ASSERT_TRUE(DragItems(right_, left_));
    ProcessPendingEvents();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].id, kLeftList);
    EXPECT_EQ(drops[0].notification, kRightList);

    // Onto itself or onto the window's surface, items of the window go nowhere.
    drops.clear();
    EXPECT_FALSE(DragItems(left_, left_));
    EXPECT_FALSE(DragItems(left_, window_));
    ProcessPendingEvents();
    EXPECT_TRUE(drops.empty());
}

TEST_F(ListDragTest, FilesFromElsewhereArriveAsTheirUriList)
{
    // One entry is usable and one is not. The message's files holds only the decoded local path,
    // while its text still carries the refused URL for the receiver to report.
    const std::string uris = "# x\r\nfile:///tmp/a%20b\r\nhttp://example.org/c\r\n";
    ASSERT_TRUE(DropUriList(right_, uris));
    ASSERT_TRUE(DropUriList(window_, uris));
    ProcessPendingEvents();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].id, kRightList);
    EXPECT_EQ(drops[1].id, 0) << "the window's own surface";
    for (const Message &m : drops) {
        // Zero in notification marks a drop that did not come from a list of the same window.
        EXPECT_EQ(m.notification, 0);
        // The toolkit may write the list anew, but not change what it names.
        EXPECT_EQ(ParseFileUriList(m.text).refused, std::vector<std::string>{"http://example.org/c"}) << m.text;
        EXPECT_EQ(m.files, std::vector<std::string>{"/tmp/a b"});
    }

    // Another window of the program is another program as far as its lists go.
    drops.clear();
    // Both windows use the same control ids, so passing kLeftList as the source would point the
    // receiver at its own left list. The drop therefore carries the hook's paths, sent as URLs and
    // decoded again.
    WindowHandle other = MakeWindow();
    ClickItems(left_, {0});
    ASSERT_TRUE(DragItems(left_, GetControl(other, kRightList)));
    ProcessPendingEvents();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].notification, 0);
    EXPECT_EQ(drops[0].files, std::vector<std::string>{"/data/in here/a b.txt"});
}

TEST_F(ListDragTest, AWindowThatTakesNoDropsGetsNone)
{
    AcceptDroppedFiles(window_, false);
    ClickItems(left_, {0});
    // The refusal comes at the drop itself, so no message is queued for later either.
    EXPECT_FALSE(DropUriList(right_, "file:///tmp/x\r\n"));
    EXPECT_FALSE(DragItems(left_, right_));
    ProcessPendingEvents();
    EXPECT_TRUE(drops.empty());
    // Dragging out still works: the other program decides.
    EXPECT_EQ(DraggedUriList(left_), "file:///data/in%20here/a%20b.txt\r\n");
}

} // namespace
