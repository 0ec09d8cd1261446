// The question about a certificate that did not verify: what it shows, what
// each way of answering means, and that nobody there means no trust.
#include "dialogs/certificate_prompt.h"
#include "resources/certificate_dialog.h"
#include "resources/dialogs.h"
#include "tests/dialogs/prompts/prompt_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace certdlg;

// Sixty-four lower-case hex digits, the length of a SHA-256 value, so the display form fills
// exactly two lines of sixteen pairs.
const std::string kHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f000112233445566778899aabbccddeeff";

// Subject and issuer are the same text, as they are when a certificate signs itself. It comes back
// by value, so a test can blank a field without touching the others.
CertificateInfo SelfSigned()
{
    CertificateInfo c;
    c.subject = "CN=ftp.example.org, O=Example Widgets Ltd, C=GB";
    c.issuer = "CN=ftp.example.org, O=Example Widgets Ltd, C=GB";
    c.notBefore = "2026-12-16 08:00:00 UTC";
    c.notAfter = "2027-12-16 08:00:00 UTC";
    c.sha256 = kHex;
    c.problem = "self-signed certificate";
    return c;
}

class CertificatePromptTest : public PromptTest {
protected:
    // The attended setting outlives a single test, so it is put back here before the base class
    // cleans up. The unattended test never sets it and relies on finding it false.
    void TearDown() override
    {
        PretendAttendedForTesting(false);
        PromptTest::TearDown();
    }
    static std::string Text(WindowHandle d, int id) { return GetControlText(GetControl(d, id)); }
};

TEST(FingerprintForDisplay, PairsInCapitalsSixteenALine)
{
    // The break after the sixteenth pair, F0, takes the place of a colon, and nothing trails the
    // last pair.
    EXPECT_EQ(FingerprintForDisplay(kHex), "0F:1E:2D:3C:4B:5A:69:78:87:96:A5:B4:C3:D2:E1:F0\n"
                                           "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(FingerprintForDisplay("abcd"), "AB:CD");
    EXPECT_EQ(FingerprintForDisplay(""), "");
    // Text that cannot be split into hex pairs comes back unchanged, capitals included: "abc" has
    // an odd length, while "xyz0" is even but holds letters that are not hex digits.
    EXPECT_EQ(FingerprintForDisplay("abc"), "abc");
    EXPECT_EQ(FingerprintForDisplay("xyz0"), "xyz0");
}

TEST_F(CertificatePromptTest, ShowsWhatTheCertificateSaysAndWhyItFailed)
{
    PretendAttendedForTesting(true);
    CertificateInfo c = SelfSigned();
    // An empty field must show a placeholder instead of a blank, which the issuer check below
    // expects as "(not given)".
    c.issuer.clear();
    QueueDialogAction([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kIntro), "The certificate of ftp.example.org could not be verified.");
        EXPECT_EQ(Text(d, kProblem), "self-signed certificate");
        EXPECT_EQ(Text(d, kSubject), c.subject);
        EXPECT_EQ(Text(d, kIssuer), "(not given)");
        EXPECT_EQ(Text(d, kNotBefore), c.notBefore);
        EXPECT_EQ(Text(d, kNotAfter), c.notAfter);
        EXPECT_EQ(Text(d, kFingerprint), FingerprintForDisplay(kHex));
        // Focus starts on the refusing button, so a careless key press does not grant trust.
        EXPECT_EQ(FocusedControl(d), GetControl(d, kIdCancelButton));
        ProcessPendingEvents();
        EXPECT_TRUE(SaveScreenshot(d, ShotPath("dlg_certificate.png")));
        ClickButton(GetControl(d, kIdCancelButton));
    });
    EXPECT_EQ(AskCertificateTrust(c, "ftp.example.org"), CertificateTrust::Refuse);
}

TEST_F(CertificatePromptTest, EachWayOfAnsweringMeansOneThing)
{
    struct Case {
        const char *what;
        std::function<void(WindowHandle)> answer;
        CertificateTrust want;
    };
    // Only the two trust buttons grant anything. Enter belongs with the refusals, in line with
    // Cancel holding the focus when the dialog opens.
    const Case cases[] = {
        {"Trust always", [](WindowHandle d) { ClickButton(GetControl(d, kTrustAlways)); }, CertificateTrust::Always},
        {"Once", [](WindowHandle d) { ClickButton(GetControl(d, kTrustOnce)); }, CertificateTrust::Once},
        {"Cancel", [](WindowHandle d) { ClickButton(GetControl(d, kIdCancelButton)); }, CertificateTrust::Refuse},
        {"Enter", [](WindowHandle d) { PressKey(d, KeyCode::Enter); }, CertificateTrust::Refuse},
        {"Escape", [](WindowHandle d) { PressKey(d, KeyCode::Escape); }, CertificateTrust::Refuse},
        {"close box", [](WindowHandle d) { CloseWindow(d); }, CertificateTrust::Refuse},
    };
    PretendAttendedForTesting(true);
    for (const Case &c : cases) {
        // The answer has to be queued first, because the call below returns only once the question
        // is settled. Each pass queues one action for one question.
        QueueDialogAction(c.answer);
        EXPECT_EQ(AskCertificateTrust(SelfSigned(), "h"), c.want) << c.what;
    }
}

// Without a person there the answer is no at once, even when something
// would answer the dialog.
TEST_F(CertificatePromptTest, UnattendedIsRefusedWithoutAQuestion)
{
    // The result alone could not tell a silent refusal from a dialog that was shown and refused.
    // The queued action would choose Always, so a dialog that did appear would upset both checks.
    bool shown = false;
    QueueDialogAction([&](WindowHandle d) {
        shown = true;
        ClickButton(GetControl(d, kTrustAlways));
    });
    EXPECT_EQ(AskCertificateTrust(SelfSigned(), "h"), CertificateTrust::Refuse);
    EXPECT_FALSE(shown);
}

TEST_F(CertificatePromptTest, AskedFromAWorkerTheDialogRunsOnTheGuiThread)
{
    PretendAttendedForTesting(true);
    // Atomic because this thread polls it while the worker sets it. The worker stores the answer
    // first, so a true value means the answer is there.
    std::atomic<bool> finished{false};
    std::thread::id shownOn;
    std::string host;
    QueueDialogAction([&](WindowHandle d) {
        shownOn = std::this_thread::get_id();
        host = Text(d, kIntro);
        ClickButton(GetControl(d, kTrustOnce));
    });
    CertificateTrust answer = CertificateTrust::Refuse;
    std::thread worker([&] {
        answer = AskCertificateTrust(SelfSigned(), "worker.example");
        finished = true;
    });
    // The worker waits inside its call while this thread plays the GUI thread, and the dialog can
    // only run if events are pumped here. The limit is 400 rounds of 5 ms, roughly two seconds of
    // sleeping.
    for (int i = 0; i < 400 && !finished; ++i) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(answer, CertificateTrust::Once);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    // This host differs from the name in the certificate's subject, so finding it shows that the
    // intro names the host passed by the caller.
    EXPECT_NE(host.find("worker.example"), std::string::npos);
}

} // namespace
