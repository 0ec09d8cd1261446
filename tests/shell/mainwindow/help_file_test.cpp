// The help file as a reader finds it: every contents entry leads somewhere,
// every topic the program opens is there, every key README promises is
// explained, and Escape closes the window again.
#include "resources/help_topics.h"
#include "shell/main_layout.h"
#include "tests/shell/mainwindow/main_window_fixture.h"
#include "tests/support/test_paths.h"

#include <regex>
#include <set>
#include <string>

namespace {

std::string HelpHtml() { return testsupport::ReadFileBytes(testsupport::BinaryDir() / "TESSIV.HLP"); }

// The text between the first occurrence of from and the next until after it.
std::string Between(const std::string &text, const std::string &from, const std::string &until)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return {};
    const size_t end = text.find(until, start + from.size());
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What a reader sees of some HTML: no tags, the usual entities read.
std::string Shown(const std::string &html)
{
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto &[entity, c] : std::vector<std::pair<std::string, std::string>>{{"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}})
        for (size_t at; (at = text.find(entity)) != std::string::npos;)
            text.replace(at, entity.size(), c);
    return text;
}

bool HasAnchor(const std::string &html, const std::string &name)
{
    return html.find("name=\"" + name + "\"") != std::string::npos;
}

using HelpFileTest = MainWindowTest;

TEST_F(HelpFileTest, EveryContentsEntryLeadsToASectionAndTheWindowTransfersAndKeysAreListed)
{
    const std::string html = HelpHtml();
    const std::string contents = Between(html, "<h2>Contents</h2>", "<h2");
    ASSERT_FALSE(contents.empty());
    std::set<std::string> listed;
    const std::regex link("href=\"#([^\"]+)\"");
    for (auto it = std::sregex_iterator(contents.begin(), contents.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1];
        listed.insert(target);
        EXPECT_TRUE(HasAnchor(html, target)) << "the contents point at a missing section: " << target;
    }
    for (const char *section : {"window", "window-buttons", "window-lists", "window-arrows", "window-modes",
                                "window-status", "transfers", "transfer-series", "transfer-trees", "transfer-resume",
                                "transfer-exists", "transfer-partial", "transfer-cancel", "keys", "dialogs"})
        EXPECT_TRUE(listed.count(section)) << "not in the contents: " << section;
}

// Ctrl+F1 on each control of the main window, F1 in each dialog and prompt
// and F2 open a "topicN" anchor: each must exist, or the help opens at its top.
TEST_F(HelpFileTest, EveryTopicTheProgramOpensHasItsSection)
{
    const std::string html = HelpHtml();
    std::set<int> topics = {kHelpSessionProfile, kHelpAdvancedProfile, kHelpLogonPassword, kHelpLogonUser,
                            kHelpLogonAccount, kHelpMainWindowF2, kHelpCommandLineTransfer, kHelpChangeDirectory,
                            kHelpMakeDirectory, kHelpOptions, kHelpSessionOptions, kHelpExtensions,
                            kHelpProgramOptions, kHelpMailAddress, kHelpAbout, kHelpAssociations,
                            kHelpLocalFileName, kHelpRemoteFileName, kHelpRemoteDirectoryName, kHelpSite, kHelpQuote};
    for (const ControlDescriptor &control : MainControlTable)
        if (control.helpContext > kHelpContents)
            topics.insert(control.helpContext);
    for (int topic : topics)
        EXPECT_TRUE(HasAnchor(html, "topic" + std::to_string(topic))) << topic;
}

// Every key README's "Using the window" names is explained in the help's
// keys section: modified keys, function keys, Tab, Enter, Escape, the keys
// typed as characters (">") and the modified clicks ("Ctrl-click").
TEST_F(HelpFileTest, TheKeysSectionExplainsEveryKeyReadmeLists)
{
    const std::string readme = testsupport::ReadFileBytes(testsupport::SourceDir() / "README.md");
    const std::string usage = Between(readme, "## Using the window", "\n## ");
    ASSERT_FALSE(usage.empty());
    std::set<std::string> keys;
    auto collect = [&](const std::string &pattern, const std::string &suffix = {}) {
        const std::regex re(pattern);
        for (auto it = std::sregex_iterator(usage.begin(), usage.end(), re); it != std::sregex_iterator(); ++it)
            keys.insert((*it)[1].str() + suffix);
    };
    collect(R"(\b((?:Ctrl|Alt|Shift)\+(?:F\d{1,2}|Space|Tab|Enter|Escape|[A-Za-z0-9])))");
    collect(R"(\b(F\d{1,2})\b)");
    collect(R"(\b(Tab|Enter|Escape|Esc|Space)\b)");
    collect(R"(\b(Ctrl|Shift)-(?:\s|click))", "-click");
    collect(R"lit("([^"\w\s])")lit");
    for (const char *sure : {"Alt+C", "F1", "Ctrl+F1", ">", "<", "Tab", "Shift+Tab", "Ctrl-click"})
        EXPECT_TRUE(keys.count(sure)) << "the README reading missed " << sure;

    const std::string html = HelpHtml();
    const std::string section = Shown(Between(html, "name=\"keys\"", "<h2"));
    ASSERT_FALSE(section.empty());
    for (const std::string &key : keys)
        EXPECT_NE(section.find(key), std::string::npos) << "the keys section does not explain " << key;
}

TEST_F(HelpFileTest, EscapeClosesTheHelpWindow)
{
    Open(640, 480);
    programSettings.helpPath = (testsupport::BinaryDir() / "TESSIV.HLP").string();
    for (int topic : {0, kHelpOptions, kHelpMainWindowF2}) {
        ShowHelp(topic);
        ASSERT_TRUE(HelpWindowShown()) << topic;
        PressKeyInHelpWindow(KeyCode::Enter);
        EXPECT_TRUE(HelpWindowShown()) << "only Escape closes it";
        PressKeyInHelpWindow(KeyCode::Escape);
        Pump(3);
        EXPECT_FALSE(HelpWindowShown()) << topic;
    }
}

} // namespace
