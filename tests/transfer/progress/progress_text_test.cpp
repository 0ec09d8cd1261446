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

TEST(ProgressText, ElapsedAndTimeLeft)
{
    EXPECT_EQ(FormatProgressText(50000, 1000, 3000, 0, false), "50000 : 244.00 Kbps : 0:02");
    EXPECT_EQ(FormatProgressText(5000, 0, 10000, 0, false), "5000 : 5000.00 bps : 0:10");
    // 1 000 000 of 4 000 000 after 10 s: 0:10 gone, 0:30 to go
    EXPECT_EQ(FormatProgressText(1000000, 0, 10000, 4000000, true), "1000000 : 97.66 KBps : 0:10 : 0:30");
    // shorter than 100 ms counts as 100 ms and shows no elapsed part
    EXPECT_EQ(FormatProgressText(100, 500, 550, 0, true), "100 : 1000.00 Bps");
    // no time left in the first second, nor when the expected size is passed
    EXPECT_EQ(FormatProgressText(100, 0, 900, 1000, true), "100 : 111.11 Bps");
    EXPECT_EQ(FormatProgressText(5000, 0, 5000, 4000, true), "5000 : 1000.00 Bps : 0:05");
    // minutes roll over
    EXPECT_EQ(FormatProgressText(1000, 0, 125000, 0, true), "1000 : 8.00 Bps : 2:05");
    // tick counts that wrap still give the right elapsed time
    EXPECT_EQ(FormatProgressText(5000, 0xFFFFF000u, 0xFFFFF000u + 10000, 0, false), "5000 : 5000.00 bps : 0:10");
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
    EXPECT_EQ(ProgressPercent("500000 : 1.00 KBps", 2000000), 25u);
    EXPECT_EQ(ProgressPercent("500000 : 1.00 KBps", 999999), 50u);
    EXPECT_EQ(ProgressPercent("5000 : x", 4000), 125u); // more than announced passes 100
    EXPECT_EQ(ProgressPercent("0 : x", 4000), 0u);
    EXPECT_EQ(ProgressPercent("garbage", 4000), 0u);
    EXPECT_EQ(ProgressPercent("6000000000 : x", 8000000000LL), 75u);
    EXPECT_EQ(ProgressPercent("5 : x", 0), 0u);
    EXPECT_GT(ProgressPercent("99999999999999999999 : x", 4000), 100u); // saturated, never wrapped
    EXPECT_GT(ProgressPercent("9000000000000000000 : x", 999999), 100u);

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
    EXPECT_EQ(FormatTransferSummary("Received", 1024, 0, 2000, true, false),
              "Received 1024 bytes in 2.0 secs, (5120.00 bps), transfer failed");
    EXPECT_EQ(FormatTransferSummary("Transmitted", 3000000, 0, 1500, false, true),
              "Transmitted 3000000 bytes in 1.5 secs, (1.91 MBps), transfer succeeded");
    EXPECT_EQ(FormatTransferSummary("Received", 0, 10, 20, false, true),
              "Received 0 bytes in 0.1 secs, (0.00 Bps), transfer succeeded");
    EXPECT_EQ(FormatTransferSummary("Received", 5000000000LL, 0, 100000, false, true),
              "Received 5000000000 bytes in 100.0 secs, (47.68 MBps), transfer succeeded");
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
