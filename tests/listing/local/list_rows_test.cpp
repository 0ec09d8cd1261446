// The rows both file lists show with full directory information.
#include "listing/list_rows.h"

#include <gtest/gtest.h>

namespace {

std::string Prefix(const std::string &row) { return row.substr(0, row.find("\t| ")); }

TEST(ListRows, FullInformationTable)
{
    const std::string latin = "Gr\xC3\xBC\xC3\x9F" "e.txt";            // "Grüße.txt": 9 cells in 11 bytes
    const std::string combining = "Gru\xCC\x88" "sse.txt";             // 10 cells: a combining mark takes none
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC.txt";            // "日本.txt": two cells per character
    struct Case {
        ListRow row;
        std::string text;
    } cases[] = {
        {{"a.txt", FileInfo{2026, 12, 17, 14, 5, 200000000}, std::nullopt},
         "a.txt       \t| 2026-12-17 14:05  200,000,000"},
        {{latin, FileInfo{1999, 1, 2, 3, 4, 0}, std::nullopt}, latin + "   \t| 1999-01-02 03:04            0"},
        {{combining, FileInfo{2000, 2, 29, 0, 0, 1234}, std::nullopt},
         combining + "  \t| 2000-02-29 00:00        1,234"},
        {{cjk, FileInfo{2026, 1, 5, 23, 59, 999}, std::nullopt}, cjk + "    \t| 2026-01-05 23:59          999"},
        // A rule's own info text stays as it came, in the same name column.
        {{"raw", std::nullopt, std::string("12-05-96 3:11p")}, "raw         \t| 12-05-96 3:11p"},
        // No info at all: the name alone.
        {{"bare", std::nullopt, std::nullopt}, "bare"},
    };
    std::vector<ListRow> rows;
    for (const Case &c : cases)
        rows.push_back(c.row);
    const std::vector<std::string> texts = LayOutRows(rows, true);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], cases[i].text) << i;
    // Every row with facts ends in the same cell, whatever its name's bytes.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(DisplayWidth(Prefix(texts[i])), DisplayWidth(Prefix(texts[0]))) << i;
        EXPECT_EQ(DisplayWidth(texts[i]), DisplayWidth(texts[0])) << i;
    }

    // Without full information only names; one long name widens the column
    // for all, up to its cap, past which it pushes only its own row.
    EXPECT_EQ(LayOutRows(rows, false)[1], latin);
    const std::string wide = "a_name_of_twenty_cells";
    const std::vector<std::string> widened =
        LayOutRows({{wide, FileInfo{2026, 1, 1, 0, 0, 1}, std::nullopt}, {cjk, FileInfo{2026, 1, 1, 0, 0, 1}, {}}}, true);
    EXPECT_EQ(DisplayWidth(Prefix(widened[1])), wide.size());
    const std::string huge(kNameColumnMax + 10, 'h');
    const std::vector<std::string> capped =
        LayOutRows({{huge, FileInfo{}, std::nullopt}, {"x", FileInfo{}, std::nullopt}}, true);
    EXPECT_EQ(Prefix(capped[0]), huge);
    EXPECT_EQ(Prefix(capped[1]).size(), kNameColumnMax);
}

TEST(ListRows, DisplayWidthAndGrouping)
{
    const struct {
        std::string text;
        size_t cells;
    } widths[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},                   // é precomposed
        {"e\xCC\x81", 1},                  // e and a combining acute
        {"\xED\x95\x9C\xEA\xB8\x80", 4},   // two Hangul syllables
        {"\xEF\xBC\xA1", 2},               // a fullwidth A
        {"\xF0\x9F\x98\x80", 2},           // an emoji
        {"\xFF\xFE", 2},                   // bytes of no character: one mark each
        {"\xE6\x97", 2},                   // a character cut short
    };
    for (const auto &w : widths)
        EXPECT_EQ(DisplayWidth(w.text), w.cells) << w.text;
    EXPECT_EQ(GroupedDigits(0), "0");
    EXPECT_EQ(GroupedDigits(999), "999");
    EXPECT_EQ(GroupedDigits(1000), "1,000");
    EXPECT_EQ(GroupedDigits(200000000), "200,000,000");
    EXPECT_EQ(GroupedDigits(UINT64_MAX), "18,446,744,073,709,551,615");
}

// The rules' normalised info counts years from 1900; listings that give two
// digits or four are read as they mean it.
TEST(ListRows, ReadsTheRulesNormalisedInfo)
{
    const struct {
        const char *info;
        unsigned year, month, day, hour, minute;
        uint64_t size;
    } good[] = {
        {"1261217 14:05  200000000", 2026, 12, 17, 14, 5, 200000000},
        {"960105 09:07          5", 1996, 1, 5, 9, 7, 5},
        {"050105 09:07 5", 2005, 1, 5, 9, 7, 5},
        {"19960105 15:11          7", 1996, 1, 5, 15, 11, 7},
        {"1240601 12:30 5368709120", 2024, 6, 1, 12, 30, 5368709120ull},
    };
    for (const auto &g : good) {
        const auto info = ReadNormalisedInfo(g.info);
        ASSERT_TRUE(info) << g.info;
        EXPECT_EQ(info->year, g.year) << g.info;
        EXPECT_EQ(info->month, g.month) << g.info;
        EXPECT_EQ(info->day, g.day) << g.info;
        EXPECT_EQ(info->hour, g.hour) << g.info;
        EXPECT_EQ(info->minute, g.minute) << g.info;
        EXPECT_EQ(info->size, g.size) << g.info;
    }
    for (const char *bad : {"", "12-05-96 3:11p", "1261217 14:05", "1261217 14:05 12a", "1261217 1405 12",
                            "abc1217 14:05 1", "12612170 14:05 1x"})
        EXPECT_FALSE(ReadNormalisedInfo(bad)) << bad;
}

} // namespace
