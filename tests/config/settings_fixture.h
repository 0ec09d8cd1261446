#pragma once
// A fixture for the settings tests: a temporary current directory, program
// directory and configuration folder, so no test ever reads or writes the
// real ~/.config; and fresh settings records.
#include "config/settings.h"
#include "platform/secret_store.h"
#include "platform/system_dirs.h"
#include "tests/support/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

// Root reads every file, so a test about an unreadable file runs itself again
// as the user nobody: returns that run's exit status (126 or 127 when it
// could not be started).
inline int RerunThisTestAsNobody()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    return testsupport::RunProgram({"/proc/self/exe", filter}, "/", 65534);
}

#define TESSIV_RERUN_AS_NOBODY_WHEN_ROOT()                                                                    \
    if (geteuid() == 0) {                                                                                     \
        const int status = RerunThisTestAsNobody();                                                           \
        if (status == 126 || status == 127)                                                                   \
            GTEST_SKIP() << "root reads every file, and the test cannot run as nobody here";                \
        EXPECT_EQ(status, 0) << "the run as nobody failed";                                                  \
        return;                                                                                               \
    }

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        originalDir_ = fs::current_path();
        cwd_ = root_.path() / "cwd";
        prog_ = root_.path() / "prog";
        config_ = root_.path() / "config" / "tessivane"; // not there until the first write
        fs::create_directories(cwd_);
        fs::create_directories(prog_);
        // The real folders stay out of reach even through the environment.
        setenv("HOME", (root_.path() / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_.path() / "xdg").c_str(), 1);
        // So does the user's keyring: only the keyring session's tests get one.
        if (const char *flag = std::getenv("TESSIV_SECRET_SERVICE"); !flag || std::string(flag) != "1") {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("XDG_RUNTIME_DIR");
        }
        ResetSecretServiceForTest();
        SetProgramDirectoryForTest(prog_.string());
        SetConfigDirectoryForTest(config_.string());
        fs::current_path(cwd_);
        programSettings = ProgramSettings{};
        currentProfile = SessionProfile{};
        workingProfile = SessionProfile{};
        firewallSettings = FirewallSettings{};
    }

    void TearDown() override
    {
        std::filesystem::current_path(originalDir_);
        SetProgramDirectoryForTest("");
        SetConfigDirectoryForTest("");
    }

    // Points the settings at an initialisation file in the current directory.
    std::string UseIni(const std::string &content, const char *name = "TESSIV.INI")
    {
        const std::filesystem::path p = cwd_ / name;
        testsupport::WriteFileBytes(p, content);
        programSettings.iniPath = p.string();
        return p.string();
    }

    std::string IniText() const { return testsupport::ReadFileBytes(programSettings.iniPath); }

    testsupport::TempDir root_;
    std::filesystem::path originalDir_, cwd_, prog_, config_;
};
