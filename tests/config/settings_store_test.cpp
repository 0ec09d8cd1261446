// LocateFile, LoadSettings, profiles and options.
#include "config/settings_store.h"
#include "platform/profile_file.h"
#include "settings_fixture.h"
#include "dialogs/prompts.h"

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// The tests lay out files under cwd_, prog_ and config_, call the store and then look at the
// globals programSettings, currentProfile and firewallSettings, or at the raw text of the file. A
// load can leave an old value standing when its key is absent, so tests that load twice reset the
// globals or plant known values in between.
class SettingsStoreTest : public SettingsFixture {
protected:
    void TearDown() override
    {
        // The prompt hook is global state: without this reset a ScriptedPrompt installed by one
        // test would still answer in the next, and AnonymousPromptCancelled relies on none being
        // installed.
        SetMailAddressPromptForTest(nullptr);
        SettingsFixture::TearDown();
    }
    // Builds the path only. Nothing is created, so it serves as the expected path even in tests
    // where the file must not exist.
    std::string ConfigIni() const { return (config_ / "TESSIV.INI").string(); }
};

// ---- LocateFile ----

TEST_F(SettingsStoreTest, LocateFileOrder)
{
    fs::create_directories(config_);
    // The three files are identical, so the returned path alone tells which one was chosen.
    // Removing the winner after each check uncovers the next place in the order: current folder,
    // program folder, configuration folder.
    for (const fs::path &dir : {cwd_, prog_, config_})
        WriteFileBytes(dir / "TESSIV.INI", "[_config_]\n");
    EXPECT_EQ(LocateFile("TESSIV.INI"), (cwd_ / "TESSIV.INI").string());
    fs::remove(cwd_ / "TESSIV.INI");
    EXPECT_EQ(LocateFile("TESSIV.INI"), (prog_ / "TESSIV.INI").string());
    fs::remove(prog_ / "TESSIV.INI");
    EXPECT_EQ(LocateFile("TESSIV.INI"), ConfigIni());
    fs::remove(config_ / "TESSIV.INI");
    // With no file left the result is still a full path, because it also names the place where a
    // first write will create the file.
    EXPECT_EQ(LocateFile("TESSIV.INI"), ConfigIni()) << "the configuration folder, existing or not";
}

TEST_F(SettingsStoreTest, LocateFileSkipsAFolderOfThatName)
{
    // The current folder comes first in the order, so a lookup that tested for mere existence
    // would stop at this directory and return something that cannot be read as a file.
    fs::create_directory(cwd_ / "TESSIV.HLP");
    WriteFileBytes(prog_ / "TESSIV.HLP", "<html></html>");
    EXPECT_EQ(LocateFile("TESSIV.HLP"), (prog_ / "TESSIV.HLP").string());
}

// An installed program lives in PREFIX/bin and its files in
// PREFIX/share/tessivane; a build folder holds both side by side.
TEST_F(SettingsStoreTest, InstalledProgramFindsItsFilesUnderShare)
{
    const fs::path prefix = prog_ / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share" / "tessivane");
    SetProgramDirectoryForTest((prefix / "bin").string());
    // The paths are compared as text, so the expected one is resolved in the same way as the
    // result. fs::canonical fails on a path that does not exist, which is why the folders are made
    // first.
    const fs::path shared = fs::canonical(prefix / "share" / "tessivane");
    WriteFileBytes(shared / "TESSIV.HLP", "<html></html>");
    EXPECT_EQ(DataDirectory(), shared.string());
    EXPECT_EQ(LocateFile("TESSIV.HLP"), (shared / "TESSIV.HLP").string());
    // The settings file is the user's: never taken from or put into share/.
    EXPECT_EQ(LocateFile("TESSIV.INI"), ConfigIni());

    // Files beside the program win, as when it runs from its build folder.
    WriteFileBytes(prefix / "bin" / "TESSIV.HLP", "<html></html>");
    // The program folder has not been set again since the check that gave share/, yet the answer
    // changes. DataDirectory therefore looks at the disk on each of these calls and must not keep
    // its first result.
    EXPECT_EQ(DataDirectory(), (prefix / "bin").string());
    EXPECT_EQ(LocateFile("TESSIV.HLP"), (prefix / "bin" / "TESSIV.HLP").string());

    // Neither: the program's folder, as before.
    SetProgramDirectoryForTest(prog_.string());
    EXPECT_EQ(DataDirectory(), prog_.string());
}

TEST_F(SettingsStoreTest, LocateFileWithoutAnyFolderGivesTheBareName)
{
    // An empty string lifts the override, so that the folder is worked out from the environment
    // again. Both variables must go, since either of them alone would supply a folder.
    SetConfigDirectoryForTest("");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // getpwuid may still name a home; only when it does not is the bare name used.
    const std::string located = LocateFile("NOWHERE.INI");
    // Both outcomes are accepted because the account database of the machine running the test
    // decides between them.
    EXPECT_TRUE(located == "NOWHERE.INI" || located.ends_with("/.config/tessivane/NOWHERE.INI")) << located;
}

TEST_F(SettingsStoreTest, ConfigurationFolderFromTheEnvironment)
{
    SetConfigDirectoryForTest("");
    setenv("XDG_CONFIG_HOME", "/somewhere/cfg", 1);
    EXPECT_EQ(ConfigDirectory(), "/somewhere/cfg/tessivane");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1); // ignored, as the XDG rules say
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/tessivane");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/tessivane");
    // Joining must not double the separator: a home of "/" gives "/.config/tessivane" and not
    // "//.config/tessivane". The next case shows the same for trailing slashes, where "cfg//" is
    // cut back to "cfg" before the program's folder is added.
    setenv("HOME", "/", 1);
    EXPECT_EQ(ConfigDirectory(), "/.config/tessivane");
    setenv("XDG_CONFIG_HOME", "/somewhere/cfg//", 1);
    EXPECT_EQ(ConfigDirectory(), "/somewhere/cfg/tessivane");
}

TEST_F(SettingsStoreTest, ProgramDirectoryIsWhereTheProgramIs)
{
    SetProgramDirectoryForTest("");
    // /proc/self/exe is the Linux link to the running binary. Both sides are made canonical so
    // that a symbolic link somewhere in the path does not make equal folders look different.
    EXPECT_EQ(fs::canonical(ProgramDirectory()), fs::canonical(fs::read_symlink("/proc/self/exe").parent_path()));
    EXPECT_TRUE(fs::exists(fs::path(ProgramDirectory()) / fs::read_symlink("/proc/self/exe").filename()));
}

// ---- LoadSettings ----

TEST_F(SettingsStoreTest, NoInitialisationFileAnywhere)
{
    // A stale value is planted to show that LoadSettings puts the default back when there is no
    // file. LoadProfile behaves differently for options absent from the file: those keep what they
    // had.
    programSettings.viewer = "vi";
    EXPECT_EQ(LoadSettings(""), "");
    const ProgramSettings &s = programSettings;
    // None of the three files exists, so each lookup ends at the configuration folder, although
    // that folder does not exist either.
    EXPECT_EQ(s.iniPath, ConfigIni());
    EXPECT_EQ(s.helpPath, (config_ / "TESSIV.HLP").string());
    EXPECT_EQ(s.extensionListPath, (config_ / "TESSIV.EXT").string());
    EXPECT_EQ(s.viewer, "xdg-open");
    EXPECT_EQ(s.mailAddress, "");
    EXPECT_TRUE(s.showTransferDialog);
    EXPECT_TRUE(s.soundsOn);
    EXPECT_TRUE(s.useWave);
    EXPECT_TRUE(s.autoUpdateRemote);
    EXPECT_TRUE(s.linksAsDirectories);
    EXPECT_TRUE(s.connectOnStartup);
    EXPECT_TRUE(s.verifyDeletes);
    EXPECT_TRUE(s.logTransfers);
    EXPECT_FALSE(s.debugMessages);
    EXPECT_FALSE(s.receiveUnique);
    EXPECT_FALSE(s.rateInBytes);
    EXPECT_EQ(s.listFont, 1u);
    EXPECT_EQ(s.doubleClickAction, 0u);
    EXPECT_EQ(s.transferMode, 'I');
    EXPECT_EQ(s.receiveBlockSize, 4096u);
    EXPECT_EQ(s.sendBlockSize, 512u);
    const SessionProfile &p = currentProfile;
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.host, "");
    EXPECT_EQ(p.port, 21u);
    EXPECT_EQ(p.timeout, 65u);
    EXPECT_EQ(p.hostType, 6000u);
    EXPECT_EQ(p.retries, 0u);
    EXPECT_FALSE(p.passive);
    EXPECT_FALSE(p.useFirewall);
    EXPECT_FALSE(fs::exists(config_)) << "reading creates nothing";
}

// A settings file made today starts with the remote list sorted, and keeps
// it from its first write on; a file that exists keeps its own choice, and
// one that never stated it reads as unsorted, as it always has.
TEST_F(SettingsStoreTest, ANewFileSortsTheRemoteListAnExistingOneKeepsItsChoice)
{
    LoadSettings("");
    EXPECT_TRUE(programSettings.sortRemoteList);
    EXPECT_FALSE(fs::exists(ConfigIni())) << "reading creates nothing";
    SaveSessionName(); // any first write creates the file
    ASSERT_TRUE(fs::exists(ConfigIni()));
    // The fallback of -1 separates a missing key from a stored 0, so this proves that the default
    // was really written out along with the session name.
    EXPECT_EQ(ReadProfileInt(ConfigIni(), kConfigSection, inikey::SortList, -1), 1);
    // Clearing the settings in memory makes sure that the value checked next comes from the file.
    programSettings = ProgramSettings{};
    LoadSettings("");
    EXPECT_TRUE(programSettings.sortRemoteList) << "the next run reads it back";

    // These files go into the current folder, which is searched before the configuration folder,
    // so they hide the file created above without deleting it. The empty text counts as an
    // existing file too: whether a file is there decides about the new-file default, not what it
    // contains.
    const struct {
        const char *text;
        bool sorted;
    } existing[] = {
        {"[_config_]\nSORTLBX=0\n", false},
        {"[_config_]\nSORTLBX=1\n", true},
        {"[_config_]\nVIEWER=vi\n", false},
        {"", false},
        {"[_config_]\nSESSION=p\n[p]\nSORTLBX=0\n", false},
    };
    for (const auto &e : existing) {
        WriteFileBytes(cwd_ / "TESSIV.INI", e.text);
        programSettings = ProgramSettings{};
        LoadSettings("");
        EXPECT_EQ(programSettings.sortRemoteList, e.sorted) << e.text;
        // Nor does a write into it bring the new file's defaults.
        WriteConfigString(inikey::Viewer, "less");
        // Two truth values are compared: the key may read 1 only if the row's own text set it to
        // 1. If the write of VIEWER had added the new-file default, the rows without SORTLBX would
        // read 1 and fail.
        EXPECT_EQ(ReadProfileInt(programSettings.iniPath, kConfigSection, inikey::SortList, -1) == 1,
                  std::string(e.text).find("SORTLBX=1") != std::string::npos)
            << e.text;
    }
}

// A settings file made today moves two files at once, and keeps that from its
// first write on; a file that exists without the key goes on one file at a
// time, as before, and a count outside 1 to 10 is read cut into that range.
TEST_F(SettingsStoreTest, ParallelTransfersAreTwoInANewFileOneWithoutTheKeyAndCutInto1To10)
{
    LoadSettings("");
    EXPECT_EQ(programSettings.parallelTransfers, 2u);
    SaveSessionName(); // any first write creates the file
    EXPECT_EQ(ReadProfileInt(ConfigIni(), kConfigSection, inikey::Parallel, -1), 2);
    programSettings = ProgramSettings{};
    LoadSettings("");
    EXPECT_EQ(programSettings.parallelTransfers, 2u) << "the next run reads it back";

    // A missing key gives 1, and so does text without digits. Numbers are clamped: 0 and -3 become
    // 1, 11 becomes 10. 4294967295 has to be taken as a huge count and end at 10; squeezed into a
    // signed 32-bit value it would be -1 and end at 1.
    const struct {
        const char *text;
        unsigned count;
    } existing[] = {
        {"[_config_]\nVIEWER=vi\n", 1},
        {"", 1},
        {"[_config_]\nPARALLEL=1\n", 1},
        {"[_config_]\nPARALLEL=4\n", 4},
        {"[_config_]\nPARALLEL=10\n", 10},
        {"[_config_]\nPARALLEL=0\n", 1},
        {"[_config_]\nPARALLEL=11\n", 10},
        {"[_config_]\nPARALLEL=-3\n", 1},
        {"[_config_]\nPARALLEL=x\n", 1},
        {"[_config_]\nPARALLEL=\n", 1},
        {"[_config_]\nPARALLEL=4294967295\n", 10}, // a count kept with "%u", not -1
        {"[_config_]\nSESSION=p\n[p]\nPARALLEL=5\n", 1}, // program-wide: a profile cannot set it
    };
    for (const auto &e : existing) {
        WriteFileBytes(cwd_ / "TESSIV.INI", e.text);
        programSettings = ProgramSettings{};
        LoadSettings("");
        EXPECT_EQ(programSettings.parallelTransfers, e.count) << e.text;
        WriteConfigString(inikey::Viewer, "less");
        // "<absent>" is a fallback that no row can store, so it tells a missing key from the empty
        // "PARALLEL=". The search text includes the [_config_] header, which makes the row with
        // PARALLEL=5 under [p] count as absent, as it should.
        EXPECT_EQ(ReadProfileString(programSettings.iniPath, kConfigSection, inikey::Parallel, "<absent>", 16) ==
                      "<absent>",
                  std::string(e.text).find("[_config_]\nPARALLEL") == std::string::npos)
            << "an existing file takes no new file's default: " << e.text;
    }
}

TEST_F(SettingsStoreTest, ProgramWideSettingsAreRead)
{
    // Where NoInitialisationFileAnywhere states a default, the value here differs from it, so a
    // key that is not read shows up as a failure. Key and field names often have little in common:
    // HASH=0 turns showTransferDialog off, STOU sets sendUnique and DOUPDATE sets
    // autoUpdateRemote.
    WriteFileBytes(cwd_ / "TESSIV.INI",
                   "[_config_]\nMAILADDR=me@example.org\nVIEWER=less\nVERBOSE=1\nHASH=0\nRECU=1\nSTOU=1\n"
                   "BELL=0\nPROMPT=1\nDOUPDATE=0\nSORTLBX=1\ntranrate=1\nAUTOSAVE=1\nLONGDIR=1\nDBLCLK=2\n"
                   "AUTOSTART=0\nLAYOUT=1\nBONTOP=1\nFONT=4\nSCALE=1\nVRFYDEL=0\nRBP=1024\nSBP=2048\n");
    LoadSettings("");
    const ProgramSettings &s = programSettings;
    EXPECT_EQ(s.iniPath, (cwd_ / "TESSIV.INI").string());
    EXPECT_EQ(s.mailAddress, "me@example.org");
    EXPECT_EQ(s.viewer, "less");
    EXPECT_TRUE(s.debugMessages);
    EXPECT_FALSE(s.showTransferDialog);
    EXPECT_TRUE(s.receiveUnique);
    EXPECT_TRUE(s.sendUnique);
    EXPECT_FALSE(s.soundsOn);
    EXPECT_TRUE(s.promptForNames);
    EXPECT_FALSE(s.autoUpdateRemote);
    EXPECT_TRUE(s.sortRemoteList);
    EXPECT_TRUE(s.rateInBytes);
    EXPECT_TRUE(s.autoSaveProfiles);
    EXPECT_TRUE(s.fullDirInfo);
    EXPECT_EQ(s.doubleClickAction, 2u);
    EXPECT_FALSE(s.connectOnStartup);
    EXPECT_TRUE(s.alternateLayout);
    EXPECT_TRUE(s.buttonsOnTop);
    EXPECT_EQ(s.listFont, 4u);
    EXPECT_TRUE(s.scaleFonts);
    EXPECT_FALSE(s.verifyDeletes);
    EXPECT_EQ(s.receiveBlockSize, 1024u);
    EXPECT_EQ(s.sendBlockSize, 2048u);
}

TEST_F(SettingsStoreTest, TextSettingsAreCutToTheirCapacities)
{
    // The text is longer than any of the three limits. A value that is too long is shortened
    // without a message instead of being dropped in favour of the default.
    const std::string longText(300, 'm');
    WriteFileBytes(cwd_ / "TESSIV.INI", "[_config_]\nMAILADDR=" + longText + "\nVIEWER=" + longText +
                                            "\nSESSION=" + longText + "\n");
    LoadSettings("");
    EXPECT_EQ(programSettings.mailAddress.size(), kMailAddressMax);
    EXPECT_EQ(programSettings.viewer.size(), kViewerMax);
    EXPECT_EQ(currentProfile.name.size(), kProfileTextMax);
}

TEST_F(SettingsStoreTest, BlockSizesAreBroughtIntoRange)
{
    struct {
        const char *rbp, *sbp;
        // The range is 80 to 4096, both ends included: 79 rises to 80 and 4097 falls to 4096. The
        // clamp has to work on the signed value, since 4294967295 must become -1 and then 80,
        // whereas an unsigned comparison would give 4096. PARALLEL treats the same digits the
        // other way, as a large count.
        uint32_t receive, send;
    } cases[] = {
        {"10", "79", 80, 80},
        {"80", "4096", 80, 4096},
        {"99999", "4097", 4096, 4096},
        {"4294967295", "x", 80, 80}, // reads as -1; no digit reads as 0
    };
    for (const auto &c : cases) {
        WriteFileBytes(cwd_ / "TESSIV.INI", std::string("[_config_]\nRBP=") + c.rbp + "\nSBP=" + c.sbp + "\n");
        LoadSettings("");
        EXPECT_EQ(programSettings.receiveBlockSize, c.receive) << c.rbp;
        EXPECT_EQ(programSettings.sendBlockSize, c.send) << c.sbp;
    }
}

TEST_F(SettingsStoreTest, CommandLineIniAndProfile)
{
    // Both files contain traps. SESSION=other must lose to the -p option, and the [work] section
    // of TESSIV.INI must be ignored, because -i replaces the usual file and the two are not
    // merged.
    WriteFileBytes(cwd_ / "my.ini", "[_config_]\nSESSION=other\n[work]\nHOST=ftp.work.example\nUID=joe\nDIR=/pub\n");
    WriteFileBytes(cwd_ / "TESSIV.INI", "[work]\nHOST=wrong.example\n");
    // Capturing has to begin before the load, since a file that cannot be used is reported on
    // standard error during the call.
    testing::internal::CaptureStderr();
    const std::string rest = LoadSettings("-i my.ini -p work ftp.x:/pub/a");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no message box";
    EXPECT_EQ(rest, "ftp.x:/pub/a");
    EXPECT_EQ(programSettings.iniPath, (cwd_ / "my.ini").string());
    EXPECT_EQ(currentProfile.name, "work");
    EXPECT_EQ(currentProfile.host, "ftp.work.example");
    EXPECT_EQ(currentProfile.userId, "joe");
    EXPECT_EQ(currentProfile.remoteDir, "/pub");
}

TEST_F(SettingsStoreTest, CommandLineOptionsInCapitalsAndLongTokens)
{
    WriteFileBytes(cwd_ / "my.ini", "[work]\nHOST=h.example\n");
    // Options are recognised in either case and in longer spellings, with spaces or tabs between
    // the parts. What follows the last option is returned from its first non-blank character on,
    // and its trailing blanks are kept.
    EXPECT_EQ(LoadSettings("  -Ini \t my.ini  -PROFILE   work   a b  "), "a b  ");
    EXPECT_EQ(programSettings.iniPath, (cwd_ / "my.ini").string());
    EXPECT_EQ(currentProfile.host, "h.example");
    // "-P" and a number is the transfer list's count of connections, left for it.
    EXPECT_EQ(LoadSettings("-i my.ini -P 4 h:/a h:/b local:/x/"), "-P 4 h:/a h:/b local:/x/");
    EXPECT_NE(currentProfile.name, "4");
    EXPECT_EQ(LoadSettings("-i my.ini -P work a"), "a");
    EXPECT_EQ(currentProfile.host, "h.example");
}

TEST_F(SettingsStoreTest, CommandLineWithoutOptionsIsReturnedWhole)
{
    EXPECT_EQ(LoadSettings("ftp.x:/pub/a local.txt"), "ftp.x:/pub/a local.txt");
    // An option that is not known here ends the parsing and stays in the returned text, for the
    // caller to deal with. A "-p" with nothing after it is consumed all the same.
    EXPECT_EQ(LoadSettings("-x ftp"), "-x ftp");
    EXPECT_EQ(LoadSettings("-p"), "");
}

TEST_F(SettingsStoreTest, CommandLineIniWithAnAbsolutePath)
{
    fs::create_directories(root_.path() / "elsewhere");
    const std::string path = (root_.path() / "elsewhere" / "x.ini").string();
    WriteFileBytes(path, "[_config_]\nVIEWER=ed\n");
    LoadSettings("-i " + path);
    EXPECT_EQ(programSettings.iniPath, path);
    EXPECT_EQ(programSettings.viewer, "ed");
}

TEST_F(SettingsStoreTest, CommandLineIniThatCannotBeUsed)
{
    fs::create_directory(cwd_ / "adir");
    const std::string expectedPath = ConfigIni();
    // A missing file, a directory and an absent name are treated alike: a message is written and
    // the normal search supplies the path. With nothing in the current or program folder, that
    // search ends at ConfigIni(). For a bare "-i" the name in the message is empty.
    struct {
        const char *commandLine, *given;
    } cases[] = {{"-i missing.ini -p x", "missing.ini"}, {"-i adir -p x", "adir"}, {"-i m -p x", "m"}, {"-i", ""}};
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        LoadSettings(c.commandLine);
        const std::string err = testing::internal::GetCapturedStderr();
        // The message box writes its caption and text to standard error in unattended runs.
        EXPECT_NE(err.find("Tessivane=>"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("Failed to locate ") + c.given + ", using " + expectedPath), std::string::npos)
            << c.commandLine << ": " << err;
        EXPECT_EQ(programSettings.iniPath, expectedPath) << c.commandLine;
    }
    // This depends on the order of the cases. The earlier ones set the name to "x" through -p; the
    // last has neither -p nor a SESSION key to read, so the load must have cleared the name.
    EXPECT_EQ(currentProfile.name, "") << "\"-i\" alone leaves no -p";
}

TEST_F(SettingsStoreTest, ProfileWithoutSectionUsesItsNameAsHost)
{
    // The saved session must lose to the command line. Since no section has the given name, the
    // name itself becomes the host and the other fields take their defaults, which lets a user
    // pass a host name to -p.
    WriteFileBytes(cwd_ / "TESSIV.INI", "[_config_]\nSESSION=saved\n");
    EXPECT_EQ(LoadSettings("-p ftp.example.org"), "");
    EXPECT_EQ(currentProfile.name, "ftp.example.org");
    EXPECT_EQ(currentProfile.host, "ftp.example.org");
    EXPECT_EQ(currentProfile.port, 21u);
}

TEST_F(SettingsStoreTest, ProfileNameFromTheCommandLineIsCut)
{
    LoadSettings("-p " + std::string(100, 'n') + " rest");
    EXPECT_EQ(currentProfile.name, std::string(78, 'n'));
}

TEST_F(SettingsStoreTest, SessionNameFromTheFile)
{
    // An empty HOST counts like a missing one, so the profile name steps in. The rest of the
    // section still applies, as the port shows.
    WriteFileBytes(cwd_ / "TESSIV.INI", "[_config_]\nSESSION=home\n[home]\nHOST=\nPORT=2121\n");
    LoadSettings("");
    EXPECT_EQ(currentProfile.name, "home");
    EXPECT_EQ(currentProfile.host, "home") << "an empty HOST is the name";
    EXPECT_EQ(currentProfile.port, 2121u);
}

// ---- profiles and options ----

TEST_F(SettingsStoreTest, ProfileOverridesConfigWhichOverridesTheDefault)
{
    // Each key covers one step of the lookup. RECU is in both sections and the profile's 0 wins,
    // STOU is found in [_config_] alone, and PROMPT is in neither. MODE holds a character code, so
    // 65 is 'A'.
    UseIni("[_config_]\nRECU=1\nSTOU=1\nMODE=65\n[work]\nRECU=0\n[home]\nMODE=321\n");
    currentProfile.name = "work";
    programSettings.promptForNames = true; // absent from both: keeps its value
    LoadProfile(currentProfile);
    EXPECT_FALSE(programSettings.receiveUnique);
    EXPECT_TRUE(programSettings.sendUnique);
    EXPECT_TRUE(programSettings.promptForNames);
    EXPECT_EQ(programSettings.transferMode, 'A');
    // ReadOption takes no profile, so it goes by currentProfile.name, which was set to "work"
    // above. The fallback 7 differs from the stored values, so getting it back means that neither
    // section has the key.
    EXPECT_EQ(ReadOption("RECU", 7), 0);
    EXPECT_EQ(ReadOption("STOU", 7), 1);
    EXPECT_EQ(ReadOption("AMODE", 7), 7);

    SessionProfile home;
    home.name = "home";
    // Set to something other than the expected 'A', so that a load which skipped MODE would be
    // noticed. 321 is 256 + 65, and its low byte is 65 again. RECU now gives 1 from [_config_],
    // which shows that LoadProfile looks in the section of its argument and not in that of
    // currentProfile.
    programSettings.transferMode = 'I';
    LoadProfile(home);
    EXPECT_TRUE(programSettings.receiveUnique);
    EXPECT_EQ(programSettings.transferMode, 'A') << "only the low eight bits of 321";
}

TEST_F(SettingsStoreTest, EveryProfileFieldIsLoaded)
{
    // The password is encoded together with the user id, so the loader needs the UID value before
    // it can decode PWD.
    UseIni("[full]\nHOST=ftp.full.example\nUID=joe\nPWD=" + EncodePassword("joe", "s3cret") +
           "\nACT=acct\nDIR=/pub/dir\nLOCDIR=origdir\nINITCMD=SITE UMASK 022\nLMASK=*.c\nRMASK=*.h\n"
           "TIMEOUT=30\nTYPE=6019\nPORT=2121\nFIRETYPE=3\nRETRIES=5\nPASVMODE=1\nFIREWALL=1\n"
           "AMODE=1\nVLINK=0\nusewave=0\nBELL=0\nPROMPT=1\nDOUPDATE=0\nSORTLBX=1\nSTOU=1\nRECU=1\n");
    SessionProfile p;
    p.name = "full";
    LoadProfile(p);
    EXPECT_EQ(p.host, "ftp.full.example");
    EXPECT_EQ(p.userId, "joe");
    EXPECT_EQ(p.password, "s3cret");
    EXPECT_TRUE(p.savePassword);
    EXPECT_EQ(p.account, "acct");
    EXPECT_EQ(p.remoteDir, "/pub/dir");
    EXPECT_EQ(p.localDir, "origdir");
    EXPECT_EQ(p.initCommand, "SITE UMASK 022");
    EXPECT_EQ(p.localMask, "*.c");
    EXPECT_EQ(p.remoteMask, "*.h");
    EXPECT_EQ(p.timeout, 30u);
    EXPECT_EQ(p.hostType, 6019u);
    EXPECT_EQ(p.port, 2121u);
    EXPECT_EQ(p.firewallKind, FirewallKind::SiteHostname) << "FIRETYPE is written only";
    EXPECT_EQ(p.retries, 5u);
    EXPECT_TRUE(p.passive);
    EXPECT_TRUE(p.useFirewall);
    // These options stand in the profile's section but land in the global settings: loading a
    // profile, even into a local variable, changes how the whole program behaves.
    const ProgramSettings &s = programSettings;
    EXPECT_TRUE(s.autoMode);
    EXPECT_FALSE(s.linksAsDirectories);
    EXPECT_FALSE(s.useWave);
    EXPECT_FALSE(s.soundsOn);
    EXPECT_TRUE(s.promptForNames);
    EXPECT_FALSE(s.autoUpdateRemote);
    EXPECT_TRUE(s.sortRemoteList);
    EXPECT_TRUE(s.sendUnique);
    EXPECT_TRUE(s.receiveUnique);
}

TEST_F(SettingsStoreTest, ProfileTextsAreCutToTheirCapacities)
{
    // The capacities fall into three groups: 78 characters for names and short texts, 142 for the
    // two directories and 18 for the file masks.
    const std::string l(400, 'z');
    UseIni("[p]\nHOST=" + l + "\nUID=" + l + "\nACT=" + l + "\nDIR=" + l + "\nLOCDIR=" + l + "\nINITCMD=" + l +
           "\nLMASK=" + l + "\nRMASK=" + l + "\n");
    SessionProfile p;
    p.name = "p";
    LoadProfile(p);
    EXPECT_EQ(p.host.size(), 78u);
    EXPECT_EQ(p.userId.size(), 78u);
    EXPECT_EQ(p.account.size(), 78u);
    EXPECT_EQ(p.remoteDir.size(), 142u);
    EXPECT_EQ(p.localDir.size(), 142u);
    EXPECT_EQ(p.initCommand.size(), 78u);
    EXPECT_EQ(p.localMask.size(), 18u);
    EXPECT_EQ(p.remoteMask.size(), 18u);
}

TEST_F(SettingsStoreTest, PasswordNeedsAUserId)
{
    UseIni("[p]\nPWD=" + EncodePassword("", "x") + "\n");
    SessionProfile p;
    p.name = "p";
    // Old values are planted because skipping the PWD line is not enough. The loader has to clear
    // the password and its save flag, or the profile would carry on with those of an earlier load.
    p.password = "old";
    p.savePassword = true;
    LoadProfile(p);
    EXPECT_EQ(p.password, "");
    EXPECT_FALSE(p.savePassword);
}

TEST_F(SettingsStoreTest, WriteOptionWithTheConfigKey)
{
    // A profile records just what differs from [_config_]. Writing 1 equals the shared value, so
    // the profile's line is removed and the value is inherited. Writing 0 differs, so the line
    // comes back.
    UseIni("[_config_]\nRECU=1\n[work]\nRECU=0\n");
    WriteOption("work", "RECU", 1);
    EXPECT_EQ(IniText(), "[_config_]\nRECU=1\n[work]\n");
    WriteOption("work", "RECU", 0);
    EXPECT_EQ(IniText(), "[_config_]\nRECU=1\n[work]\nRECU=0\n");
}

TEST_F(SettingsStoreTest, WriteOptionWithoutTheConfigKey)
{
    UseIni("[_config_]\nSTOU=1\n");
    // With no shared value to inherit, even a 0 is stored. Leaving it out would make the next load
    // keep whatever the option happened to be in memory.
    WriteOption("work", "RECU", 0);
    EXPECT_EQ(IniText(), "[_config_]\nSTOU=1\n[work]\nRECU=0\n");
    WriteOption("work", "RECU", 1);
    EXPECT_EQ(IniText(), "[_config_]\nSTOU=1\n[work]\nRECU=1\n");
    WriteOption("work", "MODE", 'A');
    EXPECT_EQ(IniText(), "[_config_]\nSTOU=1\n[work]\nRECU=1\nMODE=65\n");
}

TEST_F(SettingsStoreTest, WriteOptionWithTheMarkerValue)
{
    UseIni("[_config_]\nX=99\n[work]\nX=99\n");
    // The shared value is read with 99 as the fallback, so a stored 99 looks like a missing key.
    // The profile's line is then kept although it repeats the shared one; a reader gets the same
    // number in both cases.
    WriteOption("work", "X", 99); // "_config_" 99 reads as absent: written again
    EXPECT_EQ(IniText(), "[_config_]\nX=99\n[work]\nX=99\n");
}

TEST_F(SettingsStoreTest, SaveProfileOfADefaultProfile)
{
    // Saving drops the old section and writes a new one at the end of the file. That is why
    // [plain] moves behind [next] and why COMMENT and RECU, which SaveProfile does not write here,
    // disappear. HOST and UID are written in any case, while fields at their defaults are left
    // out.
    UseIni("[_config_]\nVIEWER=vi\n[plain]\nCOMMENT=old comment\nRECU=1\nHOST=old\n[next]\nHOST=n\n");
    SessionProfile p;
    p.name = "plain";
    p.host = "plain.example";
    p.userId = "joe";
    p.password = "not saved";
    SaveProfile(p);
    EXPECT_EQ(IniText(), "[_config_]\nVIEWER=vi\n[next]\nHOST=n\n[plain]\nHOST=plain.example\nUID=joe\nPASVMODE=0\n");

    p.savePassword = true;
    p.password = "pw";
    SaveProfile(p);
    EXPECT_EQ(IniText(), "[_config_]\nVIEWER=vi\n[next]\nHOST=n\n[plain]\nHOST=plain.example\nUID=joe\nPWD=" +
                             EncodePassword("joe", "pw") + "\nPASVMODE=0\n");
}

TEST_F(SettingsStoreTest, SaveProfileWithConfigPassiveModeOmitsIt)
{
    // Passive mode follows the rule of WriteOption: a value equal to the one in [_config_] is not
    // repeated. HOST and UID appear even though they are empty.
    UseIni("[_config_]\nPASVMODE=0\n");
    SessionProfile p;
    p.name = "p";
    SaveProfile(p);
    EXPECT_EQ(IniText(), "[_config_]\nPASVMODE=0\n[p]\nHOST=\nUID=\n");
}

TEST_F(SettingsStoreTest, SaveProfileWritesTheFieldsThatDiffer)
{
    UseIni("");
    SessionProfile p;
    p.name = "full";
    p.host = "h";
    p.userId = "u";
    p.account = "a";
    p.localMask = "*.c";
    p.remoteMask = "*.h";
    p.hostType = 6003;
    p.timeout = 120;
    p.localDir = "/tmp";
    p.remoteDir = "/pub";
    p.useFirewall = true;
    p.firewallKind = FirewallKind::ProxyOpen;
    p.retries = 3;
    p.port = 990;
    p.initCommand = "SITE X";
    p.passive = true;
    SaveProfile(p);
    // The whole text is compared, so the order of the keys is fixed as well. A new key placed
    // elsewhere in SaveProfile has to be added at the same place here.
    EXPECT_EQ(IniText(), "[full]\nHOST=h\nUID=u\nACT=a\nLMASK=*.c\nRMASK=*.h\nTYPE=6003\nTIMEOUT=120\n"
                         "LOCDIR=/tmp\nDIR=/pub\nFIREWALL=1\nFIRETYPE=3\nRETRIES=3\nPORT=990\nINITCMD=SITE X\n"
                         "PASVMODE=1\n");
    SessionProfile back;
    back.name = "full";
    back.firewallKind = FirewallKind::ProxyOpen;
    LoadProfile(back);
    EXPECT_EQ(back.host, p.host);
    EXPECT_EQ(back.account, p.account);
    EXPECT_EQ(back.hostType, p.hostType);
    EXPECT_EQ(back.timeout, p.timeout);
    EXPECT_EQ(back.retries, p.retries);
    EXPECT_EQ(back.port, p.port);
    EXPECT_EQ(back.initCommand, p.initCommand);
    EXPECT_TRUE(back.passive);
    EXPECT_TRUE(back.useFirewall);
}

// A file written before the key existed still means plain FTP; a value the
// program does not know is no mode either, and says so in the log.
TEST_F(SettingsStoreTest, TlsModeAndPinnedCertificateAreRead)
{
    // 64 hexadecimal digits, the length of a SHA-256 digest, with capitals in the second half.
    // Pins are brought to lower case on loading, so that the same certificate compares equal
    // however its digest was typed.
    const std::string hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
    const std::string lower = "sha256:00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    struct Case {
        std::string lines;
        TlsMode tls;
        std::string pin;
    };
    // A pin needs the prefix "sha256:", in either case, and exactly 64 hexadecimal digits. The
    // rejected rows have no prefix, 63 digits, 65 digits, a second pin attached, letters outside
    // the range or another prefix. Each of them loads as no pin at all and not as a shortened one.
    const Case cases[] = {
        {"", TlsMode::Plain, ""},
        {"TLS=0\n", TlsMode::Plain, ""},
        {"TLS=1\n", TlsMode::ExplicitIfOffered, ""},
        {"TLS=2\nCERT=sha256:" + hex + "\n", TlsMode::ExplicitRequired, lower},
        {"TLS=3\nCERT=SHA256:" + hex + "\n", TlsMode::Implicit, lower},
        {"TLS=4\n", TlsMode::Plain, ""},
        {"TLS=-1\n", TlsMode::Plain, ""},
        {"TLS=4294967298\n", TlsMode::Plain, ""}, // 2 modulo 2^32 would be a mode by accident
        {"TLS=x\n", TlsMode::Plain, ""},
        {"TLS=12\n", TlsMode::Plain, ""},
        {"CERT=" + hex + "\n", TlsMode::Plain, ""},
        {"CERT=sha256:" + hex.substr(1) + "\n", TlsMode::Plain, ""},
        {"CERT=sha256:" + hex + "0\n", TlsMode::Plain, ""},
        {"CERT=sha256:" + hex + lower + "\n", TlsMode::Plain, ""},
        {"CERT=sha256:" + hex.substr(2) + "zz\n", TlsMode::Plain, ""},
        {"CERT=sha1:" + hex + "\n", TlsMode::Plain, ""},
    };
    for (const Case &c : cases) {
        UseIni("[p]\nHOST=h\n" + c.lines);
        SessionProfile p;
        p.name = "p";
        // Both fields start with values that no row expects, so a row without the key passes only
        // if the loader sets the field back. Otherwise a pin could carry over from one profile to
        // another.
        p.tls = TlsMode::Implicit;
        p.certificatePin = "sha256:stale";
        LoadProfile(p);
        EXPECT_EQ(p.tls, c.tls) << c.lines;
        EXPECT_EQ(p.certificatePin, c.pin) << c.lines;
    }
}

TEST_F(SettingsStoreTest, TlsModeAndPinAreSavedWhenTheyAreNotTheDefaults)
{
    const std::string pin = "sha256:" + std::string(64, 'a');
    UseIni("");
    SessionProfile p;
    p.name = "s";
    p.host = "h";
    p.tls = TlsMode::ExplicitRequired;
    p.certificatePin = pin;
    SaveProfile(p);
    EXPECT_EQ(IniText(), "[s]\nHOST=h\nUID=\nTLS=2\nCERT=" + pin + "\nPASVMODE=0\n");
    SessionProfile back;
    back.name = "s";
    LoadProfile(back);
    EXPECT_EQ(back.tls, TlsMode::ExplicitRequired);
    EXPECT_EQ(back.certificatePin, pin);

    // Plain is the default and the text is not a valid pin, so neither is written. The lines of
    // the first save vanish because the section is rebuilt from nothing.
    p.tls = TlsMode::Plain;
    p.certificatePin = "not a pin";
    SaveProfile(p);
    EXPECT_EQ(IniText(), "[s]\nHOST=h\nUID=\nPASVMODE=0\n");
}

TEST_F(SettingsStoreTest, SftpProfilesKeepTheirProtocolKeyFileAndHostKeyPin)
{
    // A SHA-256 digest has 256 bits, which take 43 base64 characters when the padding is left off:
    // 42 times 'A' and a '+', which also checks that the alphabet goes beyond letters and digits.
    const std::string key = "SHA256:" + std::string(42, 'A') + "+";
    struct Case {
        std::string lines;
        ProfileProtocol protocol;
        std::string keyFile, pin;
    };
    // The protocol name is matched without regard to case, but a host key pin is not. Base64 is
    // case-sensitive, so the pin is kept as written, and its prefix must be in capitals, unlike
    // that of CERT. An unknown protocol falls back to FTP, and a malformed pin is dropped.
    const Case cases[] = {
        {"", ProfileProtocol::Ftp, "", ""},
        {"PROTOCOL=SFTP\n", ProfileProtocol::Sftp, "", ""},
        {"PROTOCOL=sftp\nKEYFILE=/k/id\nHOSTKEY=" + key + "\n", ProfileProtocol::Sftp, "/k/id", key},
        {"PROTOCOL=FTP\n", ProfileProtocol::Ftp, "", ""},
        {"PROTOCOL=SSH\n", ProfileProtocol::Ftp, "", ""}, // not a protocol this program speaks
        {"HOSTKEY=" + key + "=\n", ProfileProtocol::Ftp, "", ""},          // padded: not as ssh-keygen prints it
        {"HOSTKEY=sha256:" + key.substr(7) + "\n", ProfileProtocol::Ftp, "", ""}, // the case is part of the form
        {"HOSTKEY=SHA256:" + std::string(42, 'A') + "!\n", ProfileProtocol::Ftp, "", ""},
        {"HOSTKEY=MD5:aa:bb\n", ProfileProtocol::Ftp, "", ""},
    };
    for (const Case &c : cases) {
        UseIni("[p]\nHOST=h\n" + c.lines);
        SessionProfile p;
        p.name = "p";
        p.protocol = ProfileProtocol::Sftp;
        p.keyFile = "stale";
        p.hostKeyPin = "stale";
        LoadProfile(p);
        EXPECT_EQ(p.protocol, c.protocol) << c.lines;
        EXPECT_EQ(p.keyFile, c.keyFile) << c.lines;
        EXPECT_EQ(p.hostKeyPin, c.pin) << c.lines;
    }

    UseIni("");
    SessionProfile p;
    p.name = "s";
    p.host = "h";
    p.protocol = ProfileProtocol::Sftp;
    p.keyFile = "/home/u/.ssh/id_ed25519";
    p.hostKeyPin = key;
    SaveProfile(p);
    EXPECT_EQ(IniText(), "[s]\nHOST=h\nUID=\nPROTOCOL=SFTP\nKEYFILE=/home/u/.ssh/id_ed25519\nHOSTKEY=" + key +
                             "\nPASVMODE=0\n");
    SessionProfile back;
    back.name = "s";
    LoadProfile(back);
    EXPECT_EQ(back.protocol, ProfileProtocol::Sftp);
    EXPECT_EQ(back.keyFile, p.keyFile);
    EXPECT_EQ(back.hostKeyPin, key);
}

// "Trust always" during a session changes the pin and nothing else of the
// profile: not the other keys, not a password kept in the file.
TEST_F(SettingsStoreTest, SaveCertificatePinTouchesOnlyTheKey)
{
    // COMMENT and the encoded password are there to be preserved. SaveProfile would rebuild the
    // section and lose the comment, so the pin has to be written as a single key at the end of its
    // section.
    const std::string before = "[_config_]\nVERBOSE=1\n[work]\nHOST=h\nUID=u\nPWD=" + EncodePassword("u", "pw") +
                               "\nTLS=2\nCOMMENT=mine\n[next]\nHOST=n\n";
    UseIni(before);
    const std::string pin = "sha256:" + std::string(64, 'b');
    EXPECT_TRUE(SaveCertificatePin("work", pin));
    const std::string pinned = "[_config_]\nVERBOSE=1\n[work]\nHOST=h\nUID=u\nPWD=" + EncodePassword("u", "pw") +
                               "\nTLS=2\nCOMMENT=mine\nCERT=" + pin + "\n[next]\nHOST=n\n";
    EXPECT_EQ(IniText(), pinned);
    const std::string other = "sha256:" + std::string(64, 'C');
    // The name must find the existing [work] section and replace its CERT line; a second section
    // called [WORK] would leave the old pin in force. The capitals of the digest come back in
    // lower case.
    EXPECT_TRUE(SaveCertificatePin("WORK", other)); // the file's names ignore case
    SessionProfile p;
    p.name = "work";
    LoadProfile(p);
    EXPECT_EQ(p.certificatePin, "sha256:" + std::string(64, 'c'));
    EXPECT_EQ(p.password, "pw");

    // The first two pairs have a good name with a bad pin, the last two a good pin with a bad
    // name. [_config_] is refused because it holds the shared settings and is no profile.
    for (const auto &[name, bad] : {std::pair<std::string, std::string>{"work", "sha256:1234"},
                                    {"work", std::string(64, 'a')}, {"", pin}, {"_config_", pin}})
        EXPECT_FALSE(SaveCertificatePin(name, bad)) << name << " " << bad;
    // An empty pin is not an error but a request to remove the key, and the file is then byte for
    // byte what it was at the start.
    EXPECT_TRUE(SaveCertificatePin("work", ""));
    EXPECT_EQ(IniText(), before);
}

TEST_F(SettingsStoreTest, SaveProfileWithoutANameWritesNothing)
{
    UseIni("[a]\n");
    SaveProfile(SessionProfile{});
    EXPECT_EQ(IniText(), "[a]\n");
}

TEST_F(SettingsStoreTest, FirewallFromConfigWhenTheProfileSaysNothing)
{
    // useFirewall is false by default, and a default is not written. On loading, the key is
    // therefore missing from [fw], and the 1 in [_config_] decides.
    UseIni("[_config_]\nFIREWALL=1\n");
    SessionProfile p;
    p.name = "fw";
    p.host = "h";
    SaveProfile(p);
    EXPECT_EQ(ReadProfileString(programSettings.iniPath, "fw", "FIREWALL", "absent", 10), "absent");
    SessionProfile back;
    back.name = "fw";
    LoadProfile(back);
    EXPECT_TRUE(back.useFirewall);
}

TEST_F(SettingsStoreTest, SaveSessionName)
{
    // The value is replaced in its line, and the comment above it stays. Users edit this file by
    // hand, so a write may not reformat the rest.
    UseIni("; keep me\n[_config_]\nSESSION=old\n");
    currentProfile.name = "new one";
    SaveSessionName();
    EXPECT_EQ(IniText(), "; keep me\n[_config_]\nSESSION=new one\n");
}

TEST_F(SettingsStoreTest, ConfigStringsAndIntegers)
{
    UseIni("[_config_]\nlogfile=x.log\n");
    EXPECT_EQ(ReadConfigString("logfile", "TESSIV.LOG", kLogFileNameMax), "x.log");
    // Key names ignore case. The limit counts characters of the value, so 3 cuts "x.log" to "x.l".
    EXPECT_EQ(ReadConfigString("LOGFILE", "TESSIV.LOG", 3), "x.l");
    EXPECT_EQ(ReadConfigString("nothere", "TESSIV.LOG", kLogFileNameMax), "TESSIV.LOG");
    WriteConfigString("VIEWER", "less -R");
    EXPECT_EQ(ReadConfigString("viewer", "notepad", kViewerMax), "less -R");
    // No value means that the line is deleted, which differs from storing an empty text: a later
    // read gets its fallback again.
    WriteConfigString("VIEWER", std::nullopt);
    EXPECT_EQ(IniText(), "[_config_]\nlogfile=x.log\n");
    WriteIntKey("_config_", "DBLCLK", 2);
    EXPECT_EQ(ReadConfigInt("DBLCLK", 0), 2);
}

TEST_F(SettingsStoreTest, FontHeightRoundTrip)
{
    UseIni("");
    // Numbers are written unsigned, so -11 is stored as 2^32 - 11 = 4294967285. Reading has to
    // wrap it back into a signed 32-bit value, and a reader that clamped large numbers instead
    // would lose negative heights.
    WriteIntKey(kConfigSection, "FHEIGHT", static_cast<uint32_t>(-11));
    EXPECT_EQ(IniText(), "[_config_]\nFHEIGHT=4294967285\n");
    EXPECT_EQ(ReadConfigInt("FHEIGHT", 0), -11);
}

// ---- anonymous ----

std::vector<std::string> promptAnswers;
// This counter and the list of answers outlive a test, and TearDown does not touch them. A test
// that installs ScriptedPrompt therefore sets the counter to 0 first.
int promptsShown = 0;

// Stands in for the dialog: 1 means OK with the text in *answer, 0 means cancelled. Answers are
// used up from the front, and an empty list cancels, which also ends the caller's loop of asking
// again. The call is counted before that check, so cancelled prompts are counted too.
int ScriptedPrompt(std::string *answer)
{
    ++promptsShown;
    if (promptAnswers.empty())
        return 0;
    *answer = promptAnswers.front();
    promptAnswers.erase(promptAnswers.begin());
    return 1;
}

TEST_F(SettingsStoreTest, AnonymousAsksForTheMailAddress)
{
    // The capital in "Anonymous" shows that the name is recognised without regard to case. There
    // is no PWD, so the mail address becomes the password. It is stored under [_config_] for use
    // by other profiles, while savePassword stays false and the profile's own section is
    // unchanged.
    UseIni("[pub]\nHOST=ftp.example\nUID=Anonymous\n");
    promptAnswers = {"", "me@example.org"}; // an empty OK asks again
    promptsShown = 0;
    SetMailAddressPromptForTest(ScriptedPrompt);
    SessionProfile p;
    p.name = "pub";
    LoadProfile(p);
    EXPECT_EQ(promptsShown, 2);
    EXPECT_EQ(p.password, "me@example.org");
    EXPECT_FALSE(p.savePassword);
    EXPECT_EQ(programSettings.mailAddress, "me@example.org");
    EXPECT_EQ(IniText(), "[pub]\nHOST=ftp.example\nUID=Anonymous\n[_config_]\nMAILADDR=me@example.org\n");

    promptsShown = 0;
    LoadProfile(p); // the address is known now: no prompt, no write
    EXPECT_EQ(promptsShown, 0);
    EXPECT_EQ(p.password, "me@example.org");
}

TEST_F(SettingsStoreTest, AnonymousPromptCancelled)
{
    UseIni("[pub]\nUID=anonymous\n");
    SessionProfile p; // no prompt installed: nobody is asked
    p.name = "pub";
    LoadProfile(p);
    EXPECT_EQ(p.password, "");
    EXPECT_EQ(IniText(), "[pub]\nUID=anonymous\n");
}

TEST_F(SettingsStoreTest, AnonymousWithAStoredPasswordIsNotAsked)
{
    // For the lower-case name the password stands in the file as plain text and is read as it is.
    // Having one stored is enough to suppress the question, even with no mail address known.
    UseIni("[pub]\nUID=anonymous\nPWD=guest@\n");
    promptsShown = 0;
    SetMailAddressPromptForTest(ScriptedPrompt);
    SessionProfile p;
    p.name = "pub";
    LoadProfile(p);
    EXPECT_EQ(promptsShown, 0);
    EXPECT_EQ(p.password, "guest@");
    EXPECT_TRUE(p.savePassword);
}

TEST_F(SettingsStoreTest, OnlyLowerCaseAnonymousIsSavedInTheClear)
{
    UseIni("");
    SessionProfile p;
    p.name = "a";
    p.userId = "anonymous";
    p.password = "me@x";
    p.savePassword = true;
    SaveProfile(p);
    EXPECT_EQ(ReadProfileString(programSettings.iniPath, "a", "PWD", "", 200), "me@x");
    // Asking for the mail address ignores case, but storing in the clear does not: "Anonymous" is
    // encoded like any other user. Loading must draw the line at the same place as saving, or the
    // text read back would be decoded when it was plain, or the reverse.
    p.userId = "Anonymous";
    SaveProfile(p);
    const std::string stored = ReadProfileString(programSettings.iniPath, "a", "PWD", "", 200);
    EXPECT_EQ(stored, EncodePassword("Anonymous", "me@x"));
    EXPECT_NE(stored, "me@x");
    SessionProfile back;
    back.name = "a";
    LoadProfile(back);
    EXPECT_EQ(back.password, "me@x");
}

// ---- firewall ----

TEST_F(SettingsStoreTest, FirewallSettingsRoundTrip)
{
    UseIni("");
    LoadFirewallSettings();
    EXPECT_EQ(firewallSettings.port, 21u);
    EXPECT_EQ(firewallSettings.kind, FirewallKind::UserAfterLogon);
    firewallSettings = {"fw.example", "fwuser", "fwpass", 1080, FirewallKind::ProxyOpen};
    // The argument says whether the password goes into the file. The kind is stored as a number, 3
    // for ProxyOpen.
    SaveFirewallSettings(true);
    EXPECT_EQ(IniText(), "[FIREWALL]\nHOST=fw.example\nUID=fwuser\nPWD=" + EncodePassword("fwuser", "fwpass") +
                             "\nFIRETYPE=3\nPORT=1080\n");
    firewallSettings = FirewallSettings{};
    LoadFirewallSettings();
    EXPECT_EQ(firewallSettings.host, "fw.example");
    EXPECT_EQ(firewallSettings.userId, "fwuser");
    EXPECT_EQ(firewallSettings.password, "fwpass");
    EXPECT_EQ(firewallSettings.port, 1080u);
    EXPECT_EQ(firewallSettings.kind, FirewallKind::ProxyOpen);

    // Saving without the password also removes the PWD line left by the save before, so the old
    // one does not stay on disk.
    SaveFirewallSettings(false);
    EXPECT_EQ(ReadProfileString(programSettings.iniPath, "FIREWALL", "PWD", "absent", 20), "absent");
    // A password typed during the session is in memory alone. Loading the settings again must
    // leave it there, or the user would have to type it a second time.
    firewallSettings.password = "typed at the prompt";
    LoadFirewallSettings();
    EXPECT_EQ(firewallSettings.password, "typed at the prompt") << "kept when PWD is absent";
}

// ---- bad initialisation files ----

TEST_F(SettingsStoreTest, GarbageIniGivesDefaultsAndKeepsItsLines)
{
    std::string garbage = "\x01\x02\xff[_config_\nRBP=abc\r\nSESSION\n[_config_]]\n=x\n\0\0[\n";
    // One line of 100 KiB checks that line length has no limit. The [_config_] behind it is the
    // second section of that name and must be ignored, because the first one found is the one that
    // counts.
    garbage += std::string(100 * 1024, '\x80') + "\n[_config_]\nVIEWER=second\n";
    WriteFileBytes(cwd_ / "TESSIV.INI", garbage);
    LoadSettings("");
    EXPECT_EQ(programSettings.viewer, "xdg-open");
    // The result shows that RBP=abc was not read. Its header does not begin its line, so the key
    // belongs to no section and the default of 4096 holds; read as a setting, "abc" would be 0 and
    // be raised to 80.
    EXPECT_EQ(programSettings.receiveBlockSize, 4096u);
    EXPECT_EQ(currentProfile.name, "");
    currentProfile.name = "x";
    SaveSessionName();
    // "[_config_]]" is accepted as the header in spite of the extra bracket, and the new key goes
    // directly beneath it. The other lines come back unchanged, including the one that ends in CR
    // LF.
    EXPECT_EQ(IniText(), "\x01\x02\xff[_config_\nRBP=abc\r\nSESSION\n[_config_]]\nSESSION=x\n=x\n\0\0[\n" +
                             std::string(100 * 1024, '\x80') + "\n[_config_]\nVIEWER=second\n");
}

TEST_F(SettingsStoreTest, UnreadableIniGivesDefaults)
{
    // Root can read a file whatever its permissions say, so run as root the test would find "vi"
    // and fail.
    TESSIV_RERUN_AS_NOBODY_WHEN_ROOT();
    WriteFileBytes(cwd_ / "TESSIV.INI", "[_config_]\nVIEWER=vi\nSESSION=s\n");
    fs::permissions(cwd_ / "TESSIV.INI", fs::perms::none);
    LoadSettings("");
    EXPECT_EQ(programSettings.viewer, "xdg-open");
    EXPECT_EQ(currentProfile.name, "");
    fs::permissions(cwd_ / "TESSIV.INI", fs::perms::owner_all);
}

TEST_F(SettingsStoreTest, CrLfIniIsRead)
{
    // The CR belongs to the line end and must not stick to a value: a host of "h\r" could not be
    // found.
    WriteFileBytes(cwd_ / "TESSIV.INI", "[_config_]\r\nSESSION=w\r\nVIEWER=vi\r\n[w]\r\nHOST=h\r\n");
    LoadSettings("");
    EXPECT_EQ(programSettings.viewer, "vi");
    EXPECT_EQ(currentProfile.host, "h");
    // The added line takes over the CR LF of the file, so that its line ends are not mixed, and it
    // goes at the end of [_config_], ahead of the next section.
    WriteConfigString("MAILADDR", "a@b");
    EXPECT_EQ(IniText(), "[_config_]\r\nSESSION=w\r\nVIEWER=vi\r\nMAILADDR=a@b\r\n[w]\r\nHOST=h\r\n");
}

} // namespace
