// The session profile dialog and its advanced dialog, driven through their
// controls; the initialisation file is checked afterwards.
#include "dialogs/profile_dialog.h"
#include "tests/support/settings_dialog_fixture.h"

#include <cctype>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

using namespace hostdlg;

class ProfileDialogTest : public SettingsDialogFixture {
protected:
    void SetUp() override
    {
        SettingsDialogFixture::SetUp();
        ForgetUnsavedProfiles();
    }
    void TearDown() override
    {
        ForgetUnsavedProfiles();
        SettingsDialogFixture::TearDown();
    }
    // Runs DLG_HOST with the given actions and returns its result.
    int RunHost(std::function<void(WindowHandle)> action)
    {
        QueueDialogAction(std::move(action));
        return ShowProfileDialog(nullptr);
    }
    static int ListIndex(WindowHandle dialog, const std::string &name)
    {
        return FindItemExact(GetControl(dialog, kProfileName), name);
    }
};

TEST_F(ProfileDialogTest, SaveWithAnEmptyNameStoresUnderTheHostAndListsIt)
{
    UseIni("[_config_]\nVERBOSE=0\n");
    RunHost([&](WindowHandle d) {
        Click(d, kNew);
        Type(d, kHost, "ftp.example.org");
        Type(d, kUserId, "alice");
        Click(d, kSave);
        EXPECT_GE(ListIndex(d, "ftp.example.org"), 0);
        EXPECT_EQ(FocusedControl(d), GetControl(d, kProfileName));
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("ftp.example.org", "HOST"), "ftp.example.org");
    EXPECT_EQ(Key("ftp.example.org", "UID"), "alice");
    EXPECT_EQ(Key("_config_", "VERBOSE"), "0");
}

TEST_F(ProfileDialogTest, SaveRewritesTheSectionDroppingSessionOptionsAndWritesTheComment)
{
    UseIni("[work]\nHOST=h.example\nRECU=1\nSORTLBX=1\nCOMMENT=old words\n[other]\nHOST=o\n");
    currentProfile.name = "work";
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kComment), "old words");
        EXPECT_EQ(Text(d, kHost), "h.example");
        Type(d, kComment, "new words");
        Click(d, kSave);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("work", "RECU"), "<absent>");
    EXPECT_EQ(Key("work", "SORTLBX"), "<absent>");
    EXPECT_EQ(Key("work", "COMMENT"), "new words");
    EXPECT_EQ(Key("other", "HOST"), "o");

    RunHost([&](WindowHandle d) {
        Type(d, kComment, "");
        Click(d, kSave);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("work", "COMMENT"), "<absent>");
}

TEST_F(ProfileDialogTest, OkWithoutAutoSaveConnectsWithTheEditsButStoresNothing)
{
    const std::string before = "[work]\nHOST=h1.example\nUID=bob\n";
    UseIni(before);
    currentProfile.name = "work";
    ASSERT_EQ(RunHost([&](WindowHandle d) {
                  EXPECT_FALSE(Checked(d, kAutoSave));
                  Type(d, kHost, "h2.example");
                  Click(d, kIdOkButton);
              }),
              1);
    EXPECT_EQ(workingProfile.host, "h2.example");
    EXPECT_EQ(IniText(), before);

    // The connect command copies the working profile; reopening shows the stored values.
    currentProfile = workingProfile;
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kHost), "h1.example");
        Click(d, kAutoSave);
        Type(d, kHost, "h3.example");
        Click(d, kIdOkButton);
    });
    EXPECT_TRUE(programSettings.autoSaveProfiles);
    EXPECT_EQ(Key("work", "HOST"), "h3.example");
    EXPECT_EQ(Key("_config_", "AUTOSAVE"), "<absent>"); // written only by Program Options
}

TEST_F(ProfileDialogTest, CancelPutsTheCurrentProfileBackAfterBrowsing)
{
    UseIni("[a]\nHOST=a.example\n[b]\nHOST=b.example\n");
    currentProfile.name = "a";
    currentProfile.host = "a.example";
    EXPECT_EQ(RunHost([&](WindowHandle d) {
                  PickComboItem(GetControl(d, kProfileName), ListIndex(d, "b"));
                  EXPECT_EQ(Text(d, kHost), "b.example");
                  EXPECT_EQ(workingProfile.name, "b");
                  CloseWindow(d);
              }),
              0);
    EXPECT_EQ(workingProfile.name, "a");
    EXPECT_EQ(workingProfile.host, "a.example");
}

TEST_F(ProfileDialogTest, TypingAnExistingNameSwitchesTheFields)
{
    UseIni("[alpha]\nHOST=alpha.example\nUID=al\n[alphabet]\nHOST=abc.example\n");
    RunHost([&](WindowHandle d) {
        Type(d, kProfileName, "alpha");
        EXPECT_EQ(Text(d, kHost), "alpha.example");
        EXPECT_EQ(Text(d, kUserId), "al");
        TypeText(GetControl(d, kProfileName), "bet");
        EXPECT_EQ(Text(d, kHost), "abc.example");
        Click(d, kIdCancelButton);
    });
}

TEST_F(ProfileDialogTest, DeleteOfTheLastEntrySelectsTheFirstAndLeavesOtherSectionsAlone)
{
    UseIni("[_config_]\nSESSION=work\n[work]\nHOST=w.example\n[workshop]\nHOST=ws.example\nUID=x\n[zeta]\nHOST=z\n");
    RunHost([&](WindowHandle d) {
        Type(d, kProfileName, "zeta");
        Answer(kIdYes);
        Click(d, kDelete);
        EXPECT_EQ(Text(d, kProfileName), "work");
        EXPECT_EQ(Text(d, kHost), "w.example");
        EXPECT_LT(ListIndex(d, "zeta"), 0);
        EXPECT_EQ(FocusedControl(d), GetControl(d, kProfileName));

        // "work" begins "workshop": only the section of exactly that name goes.
        Answer(kIdYes);
        Click(d, kDelete);
        EXPECT_EQ(Text(d, kProfileName), "workshop");
        EXPECT_EQ(Text(d, kHost), "ws.example");
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(IniText(), "[_config_]\nSESSION=work\n[workshop]\nHOST=ws.example\nUID=x\n");
}

TEST_F(ProfileDialogTest, DeleteWithAnEmptyNameOrOfTheProgramSettingsOnlyReloads)
{
    const std::string before = "[_config_]\nVERBOSE=1\n[a]\nHOST=a.example\n";
    UseIni(before);
    RunHost([&](WindowHandle d) {
        Type(d, kProfileName, "");
        Type(d, kHost, "typed");
        Click(d, kDelete);
        EXPECT_EQ(Text(d, kHost), ""); // the defaults of a profile without a name
        Type(d, kProfileName, "_CONFIG_");
        Click(d, kDelete);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(IniText(), before);
}

TEST_F(ProfileDialogTest, AnonymousLoginAsksForTheAddressUntilGivenAndClearsTheAccount)
{
    UseIni("[pub]\nHOST=pub.example\nUID=carol\nACT=acct1\n");
    currentProfile.name = "pub";
    int prompts = 0;
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kAccount), "acct1");
        EXPECT_NE(DisplayedText(GetControl(d, kPassword)), "x"); // masked
        QueueDialogAction([&](WindowHandle prompt) { // an empty answer is asked again
            ++prompts;
            ClickButton(GetControl(prompt, kIdOkButton));
        });
        QueueDialogAction([&](WindowHandle prompt) {
            ++prompts;
            TypeText(GetControl(prompt, kIdPromptEdit), "me@example.org");
            ClickButton(GetControl(prompt, kIdOkButton));
        });
        Click(d, kAnonymous);
        EXPECT_EQ(Text(d, kUserId), "anonymous");
        EXPECT_EQ(Text(d, kPassword), "me@example.org");
        EXPECT_EQ(DisplayedText(GetControl(d, kPassword)), "me@example.org"); // shown in clear
        EXPECT_EQ(Text(d, kAccount), "");
        EXPECT_TRUE(workingProfile.account.empty());
        EXPECT_EQ(FocusedControl(d), GetControl(d, kAnonymous));

        Click(d, kAnonymous); // cleared: masked again, the texts stay
        EXPECT_NE(DisplayedText(GetControl(d, kPassword)), "me@example.org");
        EXPECT_EQ(Text(d, kUserId), "anonymous");
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(prompts, 2);
    EXPECT_EQ(programSettings.mailAddress, "me@example.org");
}

TEST_F(ProfileDialogTest, AnonymousLoginCancelledLeavesThePasswordEmpty)
{
    UseIni("");
    RunHost([&](WindowHandle d) {
        QueueDialogAction([](WindowHandle prompt) { ClickButton(GetControl(prompt, kIdCancelButton)); });
        Click(d, kAnonymous);
        EXPECT_EQ(Text(d, kPassword), "");
        Click(d, kIdCancelButton);
    });
}

TEST_F(ProfileDialogTest, FirewallIsListedAsAProfileButProgramSettingsAreNot)
{
    UseIni("[_config_]\nSESSION=x\n[FIREWALL]\nHOST=fw.example\nPORT=1080\n[x]\nHOST=x.example\n");
    RunHost([&](WindowHandle d) {
        WindowHandle list = GetControl(d, kProfileName);
        EXPECT_EQ(GetItemCount(list), 2);
        EXPECT_LT(ListIndex(d, "_config_"), 0);
        PickComboItem(list, ListIndex(d, "FIREWALL"));
        EXPECT_EQ(Text(d, kHost), "fw.example");
        Click(d, kIdCancelButton);
    });
}

TEST_F(ProfileDialogTest, ProfileNamesAreCutTrimmedAndRefusedWhenTheFileCannotHoldThem)
{
    UseIni("[keep]\nHOST=k\n");
    const std::string longName(200, 'n');
    const std::string accented = "caf\xC3\xA9 \xE2\x82\xAC"; // "café €"
    RunHost([&](WindowHandle d) {
        for (const std::string &name : {std::string("bad]name"), std::string("a=b"), std::string("  spaced  "), longName,
                                         accented}) {
            Click(d, kNew);
            Type(d, kProfileName, name);
            Type(d, kHost, "h.example");
            Click(d, kSave);
        }
        Click(d, kIdCancelButton);
    });
    EXPECT_TRUE(Logged("A profile cannot be named bad]name"));
    EXPECT_EQ(Key("a=b", "HOST"), "h.example");
    EXPECT_EQ(Key("spaced", "HOST"), "h.example");
    EXPECT_EQ(Key(std::string(78, 'n'), "HOST"), "h.example");
    EXPECT_EQ(Key(accented, "HOST"), "h.example");
    EXPECT_EQ(Key("keep", "HOST"), "k");
    const auto sections = Sections();
    EXPECT_EQ(std::count_if(sections.begin(), sections.end(), [](const std::string &s) { return s.find(']') != std::string::npos || s.find("bad") != std::string::npos; }), 0);
}

TEST_F(ProfileDialogTest, AFileMadeReadOnlyWhileOpenIsReportedAndTheEditsStayInMemory)
{
    TESSIV_RERUN_AS_NOBODY_WHEN_ROOT();
    const std::string before = "[work]\nHOST=old.example\n";
    const std::string path = UseIni(before);
    currentProfile.name = "work";
    RunHost([&](WindowHandle d) {
        chmod(path.c_str(), 0444);
        Type(d, kHost, "new.example");
        Click(d, kSave);
        Click(d, kIdOkButton);
    });
    chmod(path.c_str(), 0600);
    EXPECT_EQ(IniText(), before);
    EXPECT_EQ(workingProfile.host, "new.example");
    EXPECT_TRUE(Logged("Cannot write"));
}

TEST_F(ProfileDialogTest, HelpButtonsAndKeysOpenTheirTopics)
{
    UseIni("");
    RunHost([&](WindowHandle d) {
        Click(d, kIdHelpButton);
        EXPECT_EQ(HelpWindowAnchor(), "topic30");
        QueueDialogAction([](WindowHandle adv) {
            ClickButton(GetControl(adv, kIdHelpButton));
            EXPECT_EQ(HelpWindowAnchor(), "topic35");
            PressKey(adv, KeyCode::F1);
            EXPECT_EQ(HelpWindowAnchor(), "topic30");
            ClickButton(GetControl(adv, kIdCancelButton));
        });
        Click(d, kAdvanced);
        Click(d, kIdCancelButton);
    });
}

// Stored profiles keep the mode they were saved with, plain when the file
// never named one; a profile made here starts with TLS required and passive; a pinned
// certificate survives a save from the dialog.
TEST_F(ProfileDialogTest, SecurityFollowsTheProfileAndNewOnesRequireTls)
{
    const std::string pin = "sha256:" + std::string(64, 'e');
    UseIni("[old]\nHOST=old.example\n[tls]\nHOST=tls.example\nTLS=3\nCERT=" + pin + "\n");
    currentProfile.name = "old";
    RunHost([&](WindowHandle d) {
        WindowHandle security = GetControl(d, kSecurity);
        ASSERT_EQ(GetItemCount(security), 5);
        EXPECT_EQ(Text(d, kSecurity), "None (plain FTP)");
        PickComboItem(GetControl(d, kProfileName), ListIndex(d, "tls"));
        EXPECT_EQ(Text(d, kSecurity), "Implicit TLS (port 990)");
        PickComboItem(security, 1);
        Click(d, kSave);

        Click(d, kNew);
        EXPECT_EQ(Text(d, kSecurity), "TLS required");
        Type(d, kProfileName, "fresh");
        Type(d, kHost, "fresh.example");
        Click(d, kSave);

        // SFTP is one more choice of the list, with the key file beside it.
        Click(d, kNew);
        Type(d, kProfileName, "ssh");
        Type(d, kHost, "ssh.example");
        PickComboItem(security, 4);
        EXPECT_EQ(Text(d, kSecurity), "SFTP (SSH)");
        Type(d, kKeyFile, "/home/u/.ssh/id_work");
        Click(d, kSave);

        PickComboItem(GetControl(d, kProfileName), ListIndex(d, "old"));
        EXPECT_EQ(Text(d, kSecurity), "None (plain FTP)");
        EXPECT_EQ(Text(d, kKeyFile), "");
        Click(d, kSave);
        PickComboItem(GetControl(d, kProfileName), ListIndex(d, "ssh"));
        EXPECT_EQ(Text(d, kSecurity), "SFTP (SSH)");
        EXPECT_EQ(Text(d, kKeyFile), "/home/u/.ssh/id_work");
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("ssh", "PROTOCOL"), "SFTP");
    EXPECT_EQ(Key("ssh", "KEYFILE"), "/home/u/.ssh/id_work");
    EXPECT_EQ(Key("ssh", "TLS"), "<absent>");
    EXPECT_EQ(Key("fresh", "PROTOCOL"), "<absent>") << "absent means FTP";
    EXPECT_EQ(Key("tls", "TLS"), "1");
    EXPECT_EQ(Key("tls", "CERT"), pin);
    EXPECT_EQ(Key("fresh", "TLS"), "2");
    EXPECT_EQ(Key("old", "TLS"), "<absent>");
    // A new profile is passive too; a stored one keeps its mode.
    EXPECT_EQ(Key("fresh", "PASVMODE"), "1");
    EXPECT_NE(Key("old", "PASVMODE"), "1");

    // With no profile stored at all, the first one made is a new one too.
    UseIni("");
    currentProfile = SessionProfile{};
    ASSERT_EQ(RunHost([&](WindowHandle d) {
                  EXPECT_EQ(Text(d, kSecurity), "TLS required");
                  Type(d, kHost, "first.example");
                  Click(d, kIdOkButton);
              }),
              1);
    EXPECT_EQ(workingProfile.tls, TlsMode::ExplicitRequired);
    EXPECT_TRUE(workingProfile.passive);
}

// ---- the host field and the port beside it ----

// What the host field may hold, through OK to the profile the session uses:
// a port after the host goes to the port field, brackets go, and a bare IPv6
// literal keeps its colons.
TEST_F(ProfileDialogTest, TheHostFieldTakesAPortAndIpv6Literals)
{
    struct Case {
        const char *host, *port; // as typed
        const char *wantHost;
        uint32_t wantPort;
    };
    const Case cases[] = {
        {"ftp.example", "21", "ftp.example", 21},
        {"ftp.example:21", "990", "ftp.example", 21},
        {"ftp.example:2121", "21", "ftp.example", 2121},
        {" ftp.example:2121 ", "21", "ftp.example", 2121},
        {"127.0.0.1:65535", "21", "127.0.0.1", 65535},
        {"[::1]:2121", "21", "::1", 2121},
        {"[::1]", "4021", "::1", 4021},
        {"::1", "21", "::1", 21},
        {"fe80::1%eth0", "21", "fe80::1%eth0", 21},
        {"ftp.example:", "2121", "ftp.example", 2121}, // nothing after ":" names no port
        {"ftp.example", "", "ftp.example", 21},          // an empty port field is the usual port
    };
    UseIni("");
    for (const Case &c : cases) {
        ASSERT_EQ(RunHost([&](WindowHandle d) {
                      PickComboItem(GetControl(d, kSecurity), 0);
                      Type(d, kHost, c.host);
                      Type(d, kPort, c.port);
                      Click(d, kIdOkButton);
                  }),
                  1)
            << c.host;
        EXPECT_EQ(workingProfile.host, c.wantHost) << c.host;
        EXPECT_EQ(workingProfile.port, c.wantPort) << c.host;
        EXPECT_EQ(workingProfile.name, c.wantHost) << c.host; // an unnamed profile is named after its host
    }

    // Save keeps the dialog open: the fields show what was taken, and the file holds it.
    RunHost([&](WindowHandle d) {
        Click(d, kNew);
        Type(d, kProfileName, "v6");
        Type(d, kHost, "[::1]:2121");
        Click(d, kSave);
        EXPECT_EQ(Text(d, kHost), "::1");
        EXPECT_EQ(Text(d, kPort), "2121");
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("v6", "HOST"), "::1");
    EXPECT_EQ(Key("v6", "PORT"), "2121");
}

// A port that is no TCP port, or a host field that cannot be taken apart, is
// refused with a message naming the field; the dialog stays open and neither
// the profile nor the file changes.
TEST_F(ProfileDialogTest, APortThatIsNoTcpPortIsRefusedAndTheDialogStaysOpen)
{
    struct Case {
        const char *host, *port;
        const char *field; // named in the message
        int focused;       // where the cursor goes
    };
    const Case cases[] = {
        {"h.example:0", "21", "Host Name", kHost},      {"h.example:65536", "21", "Host Name", kHost},
        {"h.example:ftp", "21", "Host Name", kHost},    {"h.example:-1", "21", "Host Name", kHost},
        {"h.example:21 21", "21", "Host Name", kHost},  {"[::1]x", "21", "Host Name", kHost},
        {"[::1", "21", "Host Name", kHost},             {"[h.example]:21", "21", "Host Name", kHost},
        {":21", "21", "Host Name", kHost},              {"h.example", "0", "Port", kPort},
        {"h.example", "70000", "Port", kPort},          {"h.example", "2l", "Port", kPort},
        {"h.example", "4294967317", "Port", kPort},
    };
    const std::string before = "[keep]\nHOST=k.example\n";
    UseIni(before);
    for (const Case &c : cases) {
        currentProfile = SessionProfile{};
        currentProfile.name = "keep";
        std::string message;
        EXPECT_EQ(RunHost([&](WindowHandle d) {
                      Type(d, kHost, c.host);
                      Type(d, kPort, c.port);
                      Answer(kIdOk, &message);
                      Click(d, kSave);
                      Answer(kIdOk);
                      Click(d, kIdOkButton);
                      EXPECT_EQ(FocusedControl(d), GetControl(d, c.focused)) << c.host << " " << c.port;
                      EXPECT_EQ(Text(d, kHost), c.host); // left for the user to mend
                      EXPECT_EQ(workingProfile.host, "k.example") << c.host; // nothing taken
                      EXPECT_EQ(workingProfile.port, 21u) << c.host;
                      Click(d, kIdCancelButton);
                  }),
                  0)
            << c.host << " " << c.port;
        EXPECT_EQ(message.rfind(std::string(c.field) + ":", 0), 0u) << message;
    }
    EXPECT_EQ(IniText(), before);
}

// ---- Alt keys ----

// Each letter an Alt key reaches belongs to one control of its dialog (the
// profile dialogs and the options dialogs beside them), and every control
// the user can tab to in the session profile dialog, but OK and Cancel
// (Enter and Escape), has one: its own or its label's.
TEST(ProfileDialogTemplates, EveryControlHasAnAltLetterOfItsOwn)
{
    const auto letter = [](const char *text) -> char {
        for (const char *c = text; *c; ++c)
            if (c[0] == '&' && c[1] && c[1] != '&')
                return static_cast<char>(std::tolower(static_cast<unsigned char>(c[1])));
            else if (c[0] == '&')
                ++c; // "&&" is an ampersand
        return 0;
    };
    for (const char *name :
         {"DLG_HOST", "DLG_ADV_CONNECT", "DLG_OPTIONS", "DLG_PROG_OPTIONS", "DLG_SES_OPTIONS", "DLG_EXTENSIONS"}) {
        const DialogTemplate *t = FindDialogTemplate(name);
        ASSERT_NE(t, nullptr) << name;
        std::map<char, std::string> owners;
        std::set<size_t> reached; // controls an Alt letter moves to
        for (size_t i = 0; i < t->controls.size(); ++i) {
            const ControlTemplate &c = t->controls[i];
            const char key = letter(c.text);
            if (!key)
                continue;
            const auto [at, added] = owners.emplace(key, c.text);
            EXPECT_TRUE(added) << name << ": \"" << c.text << "\" and \"" << at->second << "\" share Alt+" << key;
            size_t target = i;
            if (c.controlClass == ControlClass::Static) // a label gives its letter to the next control
                while (++target < t->controls.size() && !(t->controls[target].style & ctlstyle::kTabStop)) {
                }
            reached.insert(target);
        }
        if (std::string(name) != "DLG_HOST")
            continue;
        for (size_t i = 0; i < t->controls.size(); ++i) {
            const ControlTemplate &c = t->controls[i];
            if ((c.style & ctlstyle::kTabStop) && c.id != kIdOkButton && c.id != kIdCancelButton) {
                EXPECT_TRUE(reached.count(i)) << name << ": control " << c.id << " \"" << c.text << "\" has no Alt letter";
            }
        }
    }
}

// ---- Delete ----

// Delete asks first, No (also Enter's answer) keeps the section with its
// password and pin; Yes removes them.
TEST_F(ProfileDialogTest, DeleteAsksAndOnlyYesRemovesThePasswordAndThePin)
{
    const std::string pin = "sha256:" + std::string(64, 'a');
    const std::string before = "[_config_]\nVERBOSE=0\n[work]\nHOST=w.example\nUID=bob\nPWD=" +
                               EncodePassword("bob", "s3cret") + "\nCERT=" + pin + "\n[other]\nHOST=o.example\n";
    UseIni(before);
    currentProfile.name = "work";
    std::string question;
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kPassword), "s3cret");
        Answer(kIdNo, &question);
        Click(d, kDelete);
        EXPECT_GE(ListIndex(d, "work"), 0);
        EXPECT_EQ(Text(d, kHost), "w.example");
        Click(d, kDelete); // unanswered: the box's default
        EXPECT_GE(ListIndex(d, "work"), 0);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(question, "Delete the profile work, with its saved password and pinned certificate?");
    EXPECT_EQ(IniText(), before);

    RunHost([&](WindowHandle d) {
        Answer(kIdYes);
        Click(d, kDelete);
        EXPECT_LT(ListIndex(d, "work"), 0);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(IniText(), "[_config_]\nVERBOSE=0\n[other]\nHOST=o.example\n");
}

// ---- profiles used without Save ----

// A profile filled in and logged on with, unsaved, is offered again at the
// next Link-UP as it was typed, marked as not saved; nothing of it reaches
// the file until it is saved.
TEST_F(ProfileDialogTest, AProfileUsedWithoutSaveStaysListedForTheRun)
{
    const std::string before = "[_config_]\nVERBOSE=0\n[stored]\nHOST=s.example\n";
    UseIni(before);
    ASSERT_EQ(RunHost([&](WindowHandle d) {
                  Click(d, kNew);
                  Type(d, kHost, "fresh.example:2121");
                  Type(d, kUserId, "alice");
                  Type(d, kPassword, "pa55word");
                  PickComboItem(GetControl(d, kSecurity), 1);
                  Type(d, kRemoteDir, "/pub");
                  Click(d, kIdOkButton);
              }),
              1);
    EXPECT_EQ(IniText(), before);
    currentProfile = workingProfile; // what the connect command does
    // "Trust always" in its session pins the certificate under its name.
    const std::string pin = "sha256:" + std::string(64, 'b');
    ASSERT_TRUE(SaveCertificatePin("fresh.example", pin));
    const std::string pinned = IniText();

    const auto shownUnsaved = [&](WindowHandle d) {
        EXPECT_EQ(Text(d, kProfileName), "fresh.example");
        EXPECT_EQ(Text(d, kHost), "fresh.example");
        EXPECT_EQ(Text(d, kPort), "2121");
        EXPECT_EQ(Text(d, kUserId), "alice");
        EXPECT_EQ(Text(d, kPassword), "pa55word");
        EXPECT_EQ(Text(d, kSecurity), "TLS if the server offers it");
        EXPECT_EQ(Text(d, kRemoteDir), "/pub");
        EXPECT_EQ(GetWindowTitle(d), "Session Profile: fresh.example (not saved)");
    };
    RunHost([&](WindowHandle d) {
        shownUnsaved(d);
        EXPECT_EQ(workingProfile.certificatePin, pin);
        PickComboItem(GetControl(d, kProfileName), ListIndex(d, "stored"));
        EXPECT_EQ(Text(d, kHost), "s.example");
        EXPECT_EQ(GetWindowTitle(d), "Session Profile");
        PickComboItem(GetControl(d, kProfileName), ListIndex(d, "fresh.example"));
        shownUnsaved(d);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(IniText(), pinned);

    // Still there when another profile is the current one; Save makes it a stored one.
    currentProfile = SessionProfile{};
    currentProfile.name = "stored";
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kHost), "s.example");
        ASSERT_GE(ListIndex(d, "fresh.example"), 0);
        PickComboItem(GetControl(d, kProfileName), ListIndex(d, "fresh.example"));
        shownUnsaved(d);
        Click(d, kSave);
        EXPECT_EQ(GetWindowTitle(d), "Session Profile");
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("fresh.example", "PORT"), "2121");
    EXPECT_EQ(Key("fresh.example", "CERT"), pin);
    EXPECT_EQ(Key("fresh.example", "PWD"), "<absent>"); // Save Password was not ticked
}

// An unsaved profile's password stays in memory, Save Password ticked or
// not; Delete asks in words that fit it and takes it from the list.
TEST_F(ProfileDialogTest, AnUnsavedProfileIsDeletedFromTheListAfterAsking)
{
    UseIni("");
    RunHost([&](WindowHandle d) {
        Type(d, kProfileName, "temp");
        Type(d, kHost, "t.example");
        Type(d, kUserId, "u");
        Type(d, kPassword, "never-written");
        Click(d, kSavePassword);
        Click(d, kIdOkButton);
    });
    EXPECT_EQ(IniText().find("never-written"), std::string::npos);
    EXPECT_EQ(IniText().find(EncodePassword("u", "never-written")), std::string::npos);
    currentProfile = workingProfile;
    std::string question;
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kPassword), "never-written");
        Answer(kIdYes, &question);
        Click(d, kDelete);
        EXPECT_LT(ListIndex(d, "temp"), 0);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(question, "Delete the profile temp (not saved)?");
    RunHost([&](WindowHandle d) {
        EXPECT_LT(ListIndex(d, "temp"), 0);
        EXPECT_EQ(Text(d, kHost), "temp"); // a name the file does not hold, as before
        Click(d, kIdCancelButton);
    });
}

// ---- where a saved password goes ----

TEST_F(ProfileDialogTest, WithoutAKeyringTheDialogSaysThePasswordGoesIntoTheFile)
{
    UseIni("[work]\nHOST=w.example\nUID=bob\n");
    currentProfile.name = "work";
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kPasswordPlace), "Password kept in TESSIV.INI, scrambled, not encrypted");
        Type(d, kPassword, "pw");
        if (!Checked(d, kSavePassword))
            Click(d, kSavePassword);
        Click(d, kSave);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(DecodePassword("bob", Key("work", "PWD")), "pw"); // where it said
}

// Starts a session bus with an unlocked keyring of its own around the named
// test of this program, and gives that run's exit status (77: the keyring
// did not come up).
int RunInAKeyringSession(const std::filesystem::path &work)
{
    static const char *const kScript =
        "printf 'keyring-test\\n' | gnome-keyring-daemon --foreground --unlock --components=secrets "
        ">/dev/null 2>&1 &\n"
        "keyring=$!\n"
        "tries=0\n"
        "until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; do\n"
        "  tries=$((tries + 1))\n"
        "  if [ $tries -gt 100 ]; then kill $keyring; exit 77; fi\n"
        "  sleep 0.1\n"
        "done\n"
        "TESSIV_SECRET_SERVICE=1 \"$1\" \"$2\"\n"
        "status=$?\n"
        "kill $keyring; wait $keyring 2>/dev/null\n"
        "exit $status\n";
    namespace fs = std::filesystem;
    const fs::path runtime = work / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const testsupport::ProgramRun run = testsupport::RunProgramCapture(
        {"/usr/bin/env", "XDG_RUNTIME_DIR=" + runtime.string(), "XDG_DATA_HOME=" + (work / "data").string(),
         "/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", kScript, "sh", fs::read_symlink("/proc/self/exe").string(),
         std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()},
        work, 120);
    if (run.status != 0 && run.status != 77)
        ADD_FAILURE() << run.out << run.err;
    return run.status;
}

// With a keyring the dialog says the password goes there, and it does: the
// file holds none. Run in a keyring session of its own.
TEST_F(ProfileDialogTest, WithAKeyringTheDialogSaysThePasswordGoesThere)
{
    const char *flag = std::getenv("TESSIV_SECRET_SERVICE");
    if (!flag || std::string(flag) != "1") {
        for (const char *tool : {"/usr/bin/dbus-run-session", "/usr/bin/gnome-keyring-daemon", "/usr/bin/dbus-send"})
            if (access(tool, X_OK) != 0)
                GTEST_SKIP() << tool << " is not installed";
        const int status = RunInAKeyringSession(cwd_);
        if (status == 77)
            GTEST_SKIP() << "the keyring did not come up";
        EXPECT_EQ(status, 0);
        return;
    }
    UseIni("[work]\nHOST=w.example\nUID=bob\n");
    currentProfile.name = "work";
    RunHost([&](WindowHandle d) {
        EXPECT_EQ(Text(d, kPasswordPlace), "Password kept in the desktop keyring");
        Type(d, kPassword, "in-the-keyring");
        if (!Checked(d, kSavePassword))
            Click(d, kSavePassword);
        Click(d, kSave);
        Click(d, kIdCancelButton);
    });
    EXPECT_EQ(Key("work", "PWD"), "<absent>");
    SessionProfile reloaded;
    reloaded.name = "work";
    LoadProfile(reloaded);
    EXPECT_EQ(reloaded.password, "in-the-keyring");
}

// ---- the advanced dialog ----

class AdvancedDialogTest : public ProfileDialogTest {
protected:
    // Opens DLG_HOST, then DLG_ADV_CONNECT with the action, then OK in DLG_HOST.
    void RunAdvanced(std::function<void(WindowHandle)> action)
    {
        RunHost([&](WindowHandle d) {
            QueueDialogAction(action);
            Click(d, kAdvanced);
            Click(d, kIdOkButton);
        });
    }
};

TEST_F(AdvancedDialogTest, NumbersAreBroughtIntoTheirRanges)
{
    struct Case {
        const char *retries, *timeout;
        uint32_t wantRetries, wantTimeout;
    };
    const std::string thirty(30, '9');
    const Case cases[] = {
        {"50", "0", 20, 65},
        {"7", "30", 7, 30},
        {"abc", "-5", 0, 65},
        {thirty.c_str(), thirty.c_str(), 20, 4294967295u},
        {"1 2", "", 0, 65},
    };
    UseIni("");
    for (const Case &c : cases) {
        RunAdvanced([&](WindowHandle a) {
            EXPECT_EQ(GetControl(a, hostdlg::kPort), nullptr); // the port is the main dialog's
            Type(a, advdlg::kRetries, c.retries);
            Type(a, advdlg::kTimeout, c.timeout);
            ClickButton(GetControl(a, kIdOkButton));
        });
        EXPECT_EQ(workingProfile.retries, c.wantRetries) << c.retries;
        EXPECT_EQ(workingProfile.timeout, c.wantTimeout) << c.timeout;
    }
    EXPECT_EQ(Sections().size(), 0u); // nothing written without the firewall
}

TEST_F(AdvancedDialogTest, TheFirewallGroupFollowsUseFirewall)
{
    UseIni("");
    RunAdvanced([&](WindowHandle a) {
        EXPECT_FALSE(Checked(a, advdlg::kUseFirewall));
        for (int id : {advdlg::kFirewallHost, advdlg::kFirewallUser, advdlg::kFirewallPassword, advdlg::kFirewallPort,
                       advdlg::kSiteHostname, advdlg::kProxyOpen})
            EXPECT_FALSE(IsControlEnabled(GetControl(a, id))) << id;
        EXPECT_TRUE(IsControlEnabled(GetControl(a, advdlg::kSavePassword)));
        EXPECT_TRUE(Checked(a, advdlg::kSiteHostname + 1)); // "USER after logon" when none is stored
        Click(a, advdlg::kUseFirewall);
        EXPECT_TRUE(IsControlEnabled(GetControl(a, advdlg::kFirewallHost)));
        EXPECT_TRUE(IsControlEnabled(GetControl(a, advdlg::kProxyOpen)));
        ClickButton(GetControl(a, kIdCancelButton));
    });
    EXPECT_FALSE(workingProfile.useFirewall);
}

TEST_F(AdvancedDialogTest, UseFirewallStoresTheSharedSectionAndThePort)
{
    struct Case {
        const char *port;
        uint32_t want;
    };
    const Case cases[] = {{"", 21}, {"8021", 8021}, {"27", 21}, {"x", 21}};
    UseIni("[_config_]\nVERBOSE=0\n");
    for (const Case &c : cases) {
        RunAdvanced([&](WindowHandle a) {
            Click(a, advdlg::kUseFirewall);
            Type(a, advdlg::kFirewallHost, "fw.example");
            Type(a, advdlg::kFirewallUser, "fwuser");
            Type(a, advdlg::kFirewallPassword, "s3cret");
            Type(a, advdlg::kFirewallPort, c.port);
            if (!Checked(a, advdlg::kSavePassword))
                Click(a, advdlg::kSavePassword);
            Click(a, advdlg::kProxyOpen);
            EXPECT_FALSE(Checked(a, advdlg::kSiteHostname + 1)); // one type at a time
            ClickButton(GetControl(a, kIdOkButton));
        });
        EXPECT_EQ(Key("FIREWALL", "PORT"), std::to_string(c.want)) << c.port;
        EXPECT_EQ(workingProfile.port, c.want) << c.port;
        EXPECT_TRUE(workingProfile.useFirewall);
    }
    EXPECT_EQ(Key("FIREWALL", "HOST"), "fw.example");
    EXPECT_EQ(Key("FIREWALL", "UID"), "fwuser");
    EXPECT_EQ(Key("FIREWALL", "FIRETYPE"), "3");
    EXPECT_EQ(DecodePassword("fwuser", Key("FIREWALL", "PWD")), "s3cret");
    EXPECT_NE(Key("FIREWALL", "PWD"), "s3cret");
    EXPECT_EQ(workingProfile.firewallKind, FirewallKind::ProxyOpen);

    // Reopened, the stored firewall shows; without Save Password the key goes.
    RunAdvanced([&](WindowHandle a) {
        EXPECT_EQ(Text(a, advdlg::kFirewallHost), "fw.example");
        EXPECT_EQ(Text(a, advdlg::kFirewallPassword), "s3cret");
        EXPECT_TRUE(Checked(a, advdlg::kSavePassword));
        EXPECT_TRUE(Checked(a, advdlg::kProxyOpen));
        EXPECT_EQ(Text(a, advdlg::kFirewallPort), "21");
        EXPECT_FALSE(Checked(a, advdlg::kUseFirewall)); // the unnamed profile does not use it
        Click(a, advdlg::kUseFirewall);
        Click(a, advdlg::kSavePassword);
        ClickButton(GetControl(a, kIdOkButton));
    });
    EXPECT_EQ(Key("FIREWALL", "PWD"), "<absent>");
    EXPECT_EQ(Key("_config_", "VERBOSE"), "0");
}

TEST(ReadOnlyIniFile, RefusesWritesInsteadOfBeingReplaced)
{
    if (geteuid() == 0) {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const int status = testsupport::RunProgram(
            {"/proc/self/exe", std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()}, "/", 65534);
        if (status == 126 || status == 127)
            GTEST_SKIP() << "cannot run as nobody here";
        EXPECT_EQ(status, 0);
        return;
    }
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "ro.ini").string();
    testsupport::WriteFileBytes(path, "[S]\nk=1\n");
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(WriteProfileString(path, "S", "k", "2"));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "[S]\nk=1\n");
}

} // namespace

namespace {

// The settings layer asks through the prompt the dialogs install; the user
// sees the e-mail prompt with its help topic, and the answer becomes the
// anonymous password and the stored address.
TEST_F(ProfileDialogTest, InstalledMailPromptAsksWhileAnAnonymousProfileLoads)
{
    UseIni("[pub]\nHOST=ftp.example\nUID=anonymous\n");
    InstallSettingsPrompts();
    int shownWithTopic = -1;
    QueueDialogAction([&](WindowHandle dialog) {
        shownWithTopic = helpTopic;
        EXPECT_EQ(Text(dialog, kIdPromptLabel), "Enter your e-mail address:");
        Type(dialog, kIdPromptEdit, "me@example.org");
        Click(dialog, kIdOkButton);
    });
    SessionProfile p;
    p.name = "pub";
    LoadProfile(p);
    SetMailAddressPrompt(nullptr);
    EXPECT_EQ(shownWithTopic, static_cast<int>(kAnonymousPromptTopic));
    EXPECT_EQ(helpTopic, 0);
    EXPECT_EQ(p.password, "me@example.org");
    EXPECT_EQ(Key("_config_", "MAILADDR"), "me@example.org");
}

} // namespace
