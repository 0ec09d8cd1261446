#include "transfer/progress_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string Rate(uint64_t bytes, uint32_t ms, bool inBytes)
{
    const RateFigure r = ChooseRateUnit(bytes, ms, inBytes);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", static_cast<double>(r.value), r.unit);
    return text;
}

// Every lead byte followed by as many continuation bytes as it announces.
bool ValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t more = lead < 0x80             ? 0
                            : (lead & 0xE0) == 0xC0 ? 1
                            : (lead & 0xF0) == 0xE0 ? 2
                            : (lead & 0xF8) == 0xF0 ? 3
                                                    : 9; // no lead byte at all
        if (more == 9 || text.size() - i <= more)
            return false;
        for (size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

} // namespace

TEST(RateUnit, BitsAndBytesPerSecondAcrossEveryBranch)
{
    struct Case {
        uint64_t bytes;
        uint32_t ms;
        bool inBytes;
        const char *expected;
    } cases[] = {
        {5000, 10000, false, "5000.00 bps"},      // 10*5000/10 = 5000, not above 10000
        {1024, 2000, false, "5120.00 bps"},
        {50000, 2000, false, "244.00 Kbps"},      // (500000 div 1024) / 2
        {100000, 100, false, "9.57 Mbps"},        // 10*b div 1024 = 976 / 0.1 > 1024: (b div 102)/t/1024
        {200000, 2000, false, "980.00 Kbps"},     // b > 100000: (b div 102) / t
        {50000000, 1000, false, "478.71 Mbps"},   // (b div 102) / t / 1024
        {3000000, 1500, true, "1.91 MBps"},
        {1000, 1000, true, "1000.00 Bps"},
        {1025 * 1024, 1000, true, "1.00 MBps"},
        {2048, 1000, true, "2.00 KBps"},
        {0, 100, false, "0.00 bps"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rate(c.bytes, c.ms, c.inBytes), c.expected) << c.bytes << " in " << c.ms;
}

TEST(ProgressText, SizesDurationsAndRates)
{
    const std::pair<uint64_t, const char *> sizes[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1.0 MB"}, // 1023.999 KB would print as "1024.0 KB"
        {120033280, "114.5 MB"},
        {5000000000ULL, "4.7 GB"}, // past 32 bits
        {UINT64_MAX, "16.0 EB"},
    };
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(FormatSize(bytes), text) << bytes;

    const std::pair<uint64_t, const char *> durations[] = {
        {0, "0:00"}, {6, "0:06"}, {125, "2:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {45296, "12:34:56"}};
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(FormatDuration(seconds), text) << seconds;

    EXPECT_EQ(FormatRate(25000000, 1000, true), "23.8 MB/s");
    EXPECT_EQ(FormatRate(500, 1000, true), "500 B/s");
    EXPECT_EQ(FormatRate(50000000, 1000, false), "478.7 Mbps"); // the summary line's units
    EXPECT_EQ(FormatRate(100, 0, true), "1000 B/s");             // no time yet counts as 100 ms
}

// The dialog's three lines: done of total, the rate of this run, the times.
TEST(ProgressText, FiguresOnThreeLabelledLines)
{
    constexpr uint64_t MB = 1024 * 1024;
    const struct Case {
        const char *what;
        ProgressFigures figures; // done, total, moved, elapsed ms
        bool inBytes;
        const char *expected;
    } cases[] = {
        {"known total", {120033280, 190000000, 120033280, 6000}, true,
         "114.5 MB of 181.2 MB (63%)\n19.1 MB/s\n0:06 elapsed, 0:04 left"},
        {"unknown total", {5000, 0, 5000, 10000}, false,
         "4.9 KB, total size unknown\n5000.0 bps\n0:10 elapsed, time left unknown"},
        // 40 of 100 MB were here; 20 more came in 10 s: the rate counts the
        // 20, the time left the 40 still missing at that pace.
        {"resumed", {60 * MB, 100 * MB, 20 * MB, 10000}, true,
         "60.0 MB of 100.0 MB (60%)\n2.0 MB/s\n0:10 elapsed, 0:20 left"},
        {"past 4 GiB", {6000000000ULL, 8000000000ULL, 6000000000ULL, 100000}, true,
         "5.6 GB of 7.5 GB (75%)\n57.2 MB/s\n1:40 elapsed, 0:34 left"},
        {"zero elapsed", {4096, 1000000, 4096, 0}, true, "4.0 KB of 976.6 KB (0%)\n40.0 KB/s\n0:00 elapsed"},
        {"nothing yet", {0, 1000, 0, 2000}, true, "0 bytes of 1000 bytes (0%)\n0 B/s\n0:02 elapsed"},
        {"more than announced", {5000, 4000, 5000, 5000}, true,
         "4.9 KB of 3.9 KB (125%)\n1000 B/s\n0:05 elapsed"},
        {"hours", {1 * MB, 10 * MB, 1 * MB, 3600000}, true,
         "1.0 MB of 10.0 MB (10%)\n291 B/s\n1:00:00 elapsed, 9:00:00 left"},
        {"too slow to tell", {1, 1ULL << 40, 1, 1000}, true,
         "1 byte of 1.0 TB (0%)\n1 B/s\n0:01 elapsed, over 100 hours left"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatProgressText(c.figures, c.inBytes), c.expected) << c.what;
}

TEST(ProgressText, ExpectedSizeFromStatusText)
{
    struct Case {
        const char *text;
        int64_t size;
    } cases[] = {
        {"150 Opening BINARY mode data connection for x (1234 bytes)", 1234},
        {"150 Opening BINARY mode data connection for x (1234 Bytes).", 1234},
        {"Sending binary file a.zip (5000000000 bytes)", 5000000000LL}, // past 32 bits
        {"150 Here comes (12k)", 12 * 1024},
        {"150 Here comes (12 KB)", 12 * 1024},
        {"150 Opening data connection", 0},
        {"150 x (y) (77 bytes) trailing", 77},
        {"150 (bytes)", 0},
        {"", 0},
        {"((((", 0},
        {"150 data ) connection (", 0},                           // "(" after the last ")"
        {"150 x (123456789012345678901234567890 bytes)", 0},       // no file is that big
        {"150 x (123456789012345678901234567890k)", 0},
        {"150 x (9007199254740993k)", 0},                          // would pass 64 bits in bytes
        {"150 x (12k of 5 bytes)", 12},                            // "bytes" and "k": bytes
        {"150 x (-5 bytes)", -5},                                  // the dialog takes it as unknown
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpectedSizeFromStatusText(c.text), c.size) << c.text;
}

TEST(ProgressBar, PercentAndWidth)
{
    EXPECT_EQ(ProgressPercent(500000, 2000000), 25u);
    EXPECT_EQ(ProgressPercent(500000, 999999), 50u);
    EXPECT_EQ(ProgressPercent(5000, 4000), 125u); // more than announced passes 100
    EXPECT_EQ(ProgressPercent(0, 4000), 0u);
    EXPECT_EQ(ProgressPercent(5, 0), 0u); // unknown
    EXPECT_EQ(ProgressPercent(6000000000ULL, 8000000000ULL), 75u);
    EXPECT_EQ(ProgressPercent(UINT64_MAX - 1, UINT64_MAX), 99u); // no overflow on the way
    EXPECT_EQ(ProgressPercent(UINT64_MAX, 1), UINT32_MAX);       // saturated, never wrapped

    EXPECT_EQ(BarWidth(250), 200);
    EXPECT_EQ(BarFillWidth(250, 50), 100); // 2 pixels per percent
    EXPECT_EQ(BarFillWidth(250, 100), 200);
    EXPECT_EQ(BarFillWidth(250, 125), 200);
    EXPECT_EQ(BarFillWidth(250, 0), 0);
    EXPECT_EQ(BarFillWidth(99, 50), 0);
    EXPECT_EQ(BarFillWidth(-5, 50), 0);
}

TEST(TransferSummary, LineAsLogged)
{
    EXPECT_EQ(FormatTransferSummary("Received", 1024, 0, 2000, TransferOutcome::Failed, false),
              "Received 1024 bytes in 2.0 secs, (5120.00 bps), transfer failed");
    EXPECT_EQ(FormatTransferSummary("Transmitted", 3000000, 0, 1500, TransferOutcome::Succeeded, true),
              "Transmitted 3000000 bytes in 1.5 secs, (1.91 MBps), transfer succeeded");
    EXPECT_EQ(FormatTransferSummary("Received", 0, 10, 20, TransferOutcome::Succeeded, true),
              "Received 0 bytes in 0.1 secs, (0.00 Bps), transfer succeeded");
    EXPECT_EQ(FormatTransferSummary("Received", 5000000000LL, 0, 100000, TransferOutcome::Succeeded, true),
              "Received 5000000000 bytes in 100.0 secs, (47.68 MBps), transfer succeeded");
    EXPECT_EQ(FormatTransferSummary("Transmitted", 2048, 0, 1000, TransferOutcome::Cancelled, true),
              "Transmitted 2048 bytes in 1.0 secs, (2.00 KBps), transfer cancelled");
}

TEST(Headline, NamesFileDirectionAndHost)
{
    EXPECT_EQ(TransferHeadline(TransferDirection::Receive, "readme.txt", "127.0.0.1"),
              "Receiving readme.txt from 127.0.0.1");
    EXPECT_EQ(TransferHeadline(TransferDirection::Send, "big.bin", "ftp.example.org"),
              "Sending big.bin to ftp.example.org");
    EXPECT_EQ(TransferHeadline(TransferDirection::Send, "big.bin", "h", true), "Sending big.bin to h: cancelled");
    // A server's name is text: no line break, no escape sequence gets through.
    EXPECT_EQ(TransferHeadline(TransferDirection::Receive, "a\nb\x1b[2J<b>", "h"), "Receiving a?b?[2J<b> from h");
}

TEST(Headline, ALongNameLosesItsMiddleNotItsEnds)
{
    // One pixel per byte: the cut is easy to check, and a character of
    // several bytes is wider than one, as in a real font.
    const auto width = [](std::string_view text) { return static_cast<int>(text.size()); };
    const std::string name = "holiday-pictures-from-the-summer-of-2026-all-of-them.tar.gz";
    const std::string whole = TransferHeadline(TransferDirection::Receive, name, "ftp.example.org");
    EXPECT_EQ(FitHeadline(TransferDirection::Receive, name, "ftp.example.org", false, 500, width), whole);

    const std::string cut = FitHeadline(TransferDirection::Receive, name, "ftp.example.org", false, 50, width);
    EXPECT_EQ(cut, "Receiving holiday-\u2026m.tar.gz from ftp.example.org");
    EXPECT_LE(width(cut), 50);
    // Too narrow for any of the name: the ellipsis stands for all of it.
    EXPECT_EQ(FitHeadline(TransferDirection::Send, name, "h", false, 5, width), "Sending \u2026 to h");

    // Never half a character, at any width.
    const std::string accented = "\u00e9t\u00e9-\u00e0-\u00e9t\u00e9-\u00e0-\u00e9t\u00e9.txt";
    for (int w = 10; w < 60; ++w) {
        const std::string fitted = FitHeadline(TransferDirection::Receive, accented, "h", false, w, width);
        EXPECT_TRUE(ValidUtf8(fitted)) << "width " << w << ": " << fitted;
        EXPECT_TRUE(fitted.starts_with("Receiving ") && fitted.ends_with(" from h")) << fitted;
    }
}

TEST(TransferLog, LineFormat)
{
    std::tm when{};
    when.tm_year = 96;
    when.tm_mon = 0;
    when.tm_mday = 5;
    when.tm_hour = 9;
    when.tm_min = 7;
    EXPECT_EQ(FormatTransferLogLine(when, 'A', "/home/u/ftp", "readme.txt", TransferDirection::Receive, "ftp1", "/pub", "readme.txt"),
              "96.01.05 09:07 A /home/u/ftp/readme.txt <-- ftp1 /pub readme.txt\n");
    EXPECT_EQ(FormatTransferLogLine(when, 'I', "/", "a b", TransferDirection::Send, "h", "/", "a b"), "96.01.05 09:07 B /a b --> h / a b\n");
    // From 2000 on the year keeps its two digits, so the columns stay where they were.
    for (const auto &[yearsSince1900, shown] :
         std::vector<std::pair<int, std::string>>{{99, "99"}, {100, "00"}, {109, "09"}, {126, "26"}, {200, "00"}}) {
        when.tm_year = yearsSince1900;
        EXPECT_EQ(FormatTransferLogLine(when, 'L', "/x", "f", TransferDirection::Send, "h", "/d", "f").substr(0, 16), shown + ".01.05 09:07 B")
            << yearsSince1900;
    }
}
