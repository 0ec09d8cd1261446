// The question about an SSH server's key not known yet: what it shows, what
// each way of answering means, and that nobody there means no trust; and the
// warning for a key that changed, which nothing accepts.
#include "dialogs/host_key_prompt.h"
#include "resources/dialogs.h"
#include "resources/host_key_dialog.h"
#include "tests/dialogs/prompts/prompt_fixture.h"

#include <functional>

namespace {

using namespace hostkeydlg;

// Nothing here computes a hash: the text goes in as an argument and must appear unchanged in the
// dialog or message.
constexpr const char *kKeySha = "SHA256:kOgEDvj6zK2CNig21xZRTBspLh6E2Gida9vFgLBX5mg";

class HostKeyPromptTest : public PromptTest {
protected:
    // The attended flag outlives a single test, so it is put back here, where it is reached even
    // after a failed assertion.
    void TearDown() override
    {
        PretendAttendedForTesting(false);
        PromptTest::TearDown();
    }
    static std::string Text(WindowHandle d, int id) { return GetControlText(GetControl(d, id)); }
};

TEST_F(HostKeyPromptTest, ShowsHostTypeAndFingerprintAndEachAnswerMeansOneThing)
{
    PretendAttendedForTesting(true);
    QueueDialogAction([](WindowHandle d) {
        EXPECT_NE(Text(d, kIntro).find("files.example.org is not known yet"), std::string::npos) << Text(d, kIntro);
        EXPECT_EQ(Text(d, kKeyType), "ssh-ed25519");
        EXPECT_EQ(Text(d, kFingerprint), kKeySha);
        // Focus decides what Enter does, so this check and the "Enter" case below cover the same
        // rule from two sides.
        EXPECT_EQ(FocusedControl(d), GetControl(d, kIdCancelButton)) << "Enter must not trust an unread key";
        // Lets waiting events, painting among them, be handled before the picture is taken.
        ProcessPendingEvents();
        EXPECT_TRUE(SaveScreenshot(d, ShotPath("dlg_hostkey.png")));
        ClickButton(GetControl(d, kIdCancelButton));
    });
    EXPECT_EQ(AskHostKeyTrust("files.example.org", "ssh-ed25519", kKeySha), HostKeyTrust::Refuse);

    struct Case {
        const char *what;
        std::function<void(WindowHandle)> answer;
        HostKeyTrust want;
    };
    const Case cases[] = {
        {"Trust always", [](WindowHandle d) { ClickButton(GetControl(d, kTrustAlways)); }, HostKeyTrust::Always},
        {"Once", [](WindowHandle d) { ClickButton(GetControl(d, kTrustOnce)); }, HostKeyTrust::Once},
        {"Enter", [](WindowHandle d) { PressKey(d, KeyCode::Enter); }, HostKeyTrust::Refuse},
        {"Escape", [](WindowHandle d) { PressKey(d, KeyCode::Escape); }, HostKeyTrust::Refuse},
        {"close box", [](WindowHandle d) { CloseWindow(d); }, HostKeyTrust::Refuse},
    };
    // Each answer is queued before the question is asked, because AskHostKeyTrust returns only
    // once it has an answer.
    for (const Case &c : cases) {
        QueueDialogAction(c.answer);
        EXPECT_EQ(AskHostKeyTrust("h", "ssh-rsa", kKeySha), c.want) << c.what;
    }
}

TEST_F(HostKeyPromptTest, UnattendedIsRefusedWithoutAQuestionAndAChangedKeyNamesBothFingerprints)
{
    bool shown = false;
    // The queued click would choose "always". A dialog that did open would therefore show up
    // twice, in the flag and in an answer other than Refuse.
    QueueDialogAction([&](WindowHandle d) {
        shown = true;
        ClickButton(GetControl(d, kTrustAlways));
    });
    EXPECT_EQ(AskHostKeyTrust("h", "ssh-ed25519", kKeySha), HostKeyTrust::Refuse);
    EXPECT_FALSE(shown);

    const std::string text =
        ChangedHostKeyMessage("h.example", "ssh-ed25519", kKeySha, "SHA256:old", "/home/u/.ssh/known_hosts:7");
    // The message must carry both fingerprints and the place of the stored key, so that a user can
    // compare them and find the entry.
    for (const char *part : {"has changed", kKeySha, "SHA256:old", "/home/u/.ssh/known_hosts:7", "ended"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
}

} // namespace
