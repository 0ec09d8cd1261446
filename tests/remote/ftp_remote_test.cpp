// The remote operations over FTP, against both real servers at once: two
// sessions, each with its own profile and record, driven only through the
// protocol-neutral interface.
#include "remote/ftp_remote.h"
#include "listing/remote_listing.h"
#include "tests/support/test_remote.h"

#include "config/settings.h"
#include "engine/control.h"
#include "engine/host_types.h"
#include "log/message_log.h"
#include "tests/support/both_servers.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

std::string Pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xff);
    return bytes;
}

const RemoteEntry *Find(const std::vector<RemoteEntry> &entries, const std::string &name)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const RemoteEntry &e) { return e.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// One server's connection: its own record, its own profile, the interface over them.
struct Side {
    std::string label;
    fs::path root;
    SessionProfile profile;
    Session record;
    std::unique_ptr<RemoteSession> remote = std::make_unique<FtpRemote>(record);
};

class FtpRemoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servers = std::make_unique<BothServers>(); }
    static void TearDownTestSuite() { servers.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(servers->vsftpdProblem, "");
        ASSERT_NE(servers->py->Port(), 0);
        InstallBlockingHook();
        programSettings.keepRemoteTimes = false;
        windowProfileBefore_ = currentProfile.hostType;
        vs_.label = "vsftpd";
        vs_.root = servers->vsUser.path();
        vs_.profile = LoopbackProfile(static_cast<uint32_t>(servers->vsftpd.port()), VsftpdServer::kUser, VsftpdServer::kPassword);
        py_.label = "pyftpdlib";
        py_.root = servers->pyRoot.path();
        py_.profile = LoopbackProfile(servers->py->Port(), kPyUser, kPyPassword);
        ASSERT_TRUE(vs_.remote->LogOn(vs_.profile)) << vs_.remote->LastMessage();
        ASSERT_TRUE(py_.remote->LogOn(py_.profile)) << py_.remote->LastMessage();
    }

    void TearDown() override
    {
        for (Side *side : {&vs_, &py_}) {
            side->remote->Close(SessionClose::Disconnect);
            FlushListingCache(side->record); // its listings are temporary files
        }
    }

    static inline std::unique_ptr<BothServers> servers;
    Side vs_, py_;
    TempDir local_;
    HostType windowProfileBefore_ = kHostAutoDetect;
};

TEST_F(FtpRemoteTest, TwoSessionsListTransferAndChangeTheirFilesInTurnEachWithItsOwnProfile)
{
    // Names with blanks and a semicolon, a directory, files of 0 B, 1 B and 2 MiB.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty file", ""}, {"one;byte", "x"}, {"big.bin", Pattern(2 << 20, 3)}};
    for (Side *side : {&vs_, &py_}) {
        for (const auto &[name, bytes] : files)
            WriteFileBytes(local_.path() / (side->label + "-" + name), bytes);
    }

    // Every step alternates between the two sessions.
    for (Side *side : {&vs_, &py_})
        ASSERT_EQ(side->remote->MakeDirectory("in tree"), ReplyCompletion) << side->label;
    for (Side *side : {&vs_, &py_})
        ASSERT_EQ(side->remote->ChangeDirectory("in tree"), ReplyCompletion) << side->label;
    for (Side *side : {&vs_, &py_}) {
        ASSERT_EQ(side->remote->PrintDirectory(), ReplyCompletion);
        EXPECT_TRUE(side->remote->State().remoteDir.ends_with("/in tree")) << side->remote->State().remoteDir;
    }
    for (const auto &[name, bytes] : files) {
        for (Side *side : {&vs_, &py_}) {
            FileTransferRequest how;
            how.type = 'I';
            ASSERT_EQ(side->remote->Send((local_.path() / (side->label + "-" + name)).string(), name, how),
                      ReplyCompletion)
                << side->label << " " << name;
        }
    }
    for (Side *side : {&vs_, &py_}) {
        std::vector<RemoteEntry> entries;
        ASSERT_EQ(side->remote->List(entries), ReplyCompletion) << side->label;
        EXPECT_EQ(entries.size(), files.size()) << side->label;
        for (const auto &[name, bytes] : files) {
            const RemoteEntry *entry = Find(entries, name);
            ASSERT_NE(entry, nullptr) << side->label << " " << name;
            EXPECT_EQ(entry->kind, RemoteEntryKind::File);
            EXPECT_EQ(entry->size.value_or(0), bytes.size()) << side->label << " " << name;
            EXPECT_EQ(side->remote->FileFacts(name).size, std::optional<uint64_t>(bytes.size()));
        }
        EXPECT_TRUE(fs::exists(side->root / "in tree" / "big.bin")) << "each file on its own server";
    }
    for (const auto &[name, bytes] : files) {
        for (Side *side : {&vs_, &py_}) {
            const fs::path got = local_.path() / (side->label + "-got-" + name);
            FileTransferRequest how;
            how.type = 'I';
            ASSERT_EQ(side->remote->Receive(name, got.string(), how), ReplyCompletion) << side->label << " " << name;
            EXPECT_TRUE(ReadFileBytes(got) == bytes) << side->label << " " << name;
        }
    }

    // Rename: a missing name is refused as the old name, with the server's words.
    for (Side *side : {&vs_, &py_}) {
        bool fromRefused = false;
        EXPECT_EQ(side->remote->Rename("big.bin", "moved.bin", &fromRefused), ReplyCompletion) << side->label;
        EXPECT_FALSE(fromRefused);
        EXPECT_EQ(side->remote->Rename("no such", "other", &fromRefused), ReplyPermanent) << side->label;
        EXPECT_TRUE(fromRefused);
        EXPECT_TRUE(side->remote->ServerAnswered());
        EXPECT_TRUE(side->remote->LastMessage().starts_with("550")) << side->remote->LastMessage();
    }
    for (Side *side : {&vs_, &py_}) {
        for (const char *name : {"empty file", "one;byte", "moved.bin"})
            EXPECT_EQ(side->remote->DeleteFile(name), ReplyCompletion) << side->label << " " << name;
        EXPECT_EQ(side->remote->ChangeDirectory(".."), ReplyCompletion);
        EXPECT_EQ(side->remote->RemoveDirectory("in tree"), ReplyCompletion) << side->label;
        EXPECT_FALSE(fs::exists(side->root / "in tree"));
    }

    // Each session detected its own server's kind into its own profile; the
    // window's profile was not touched.
    EXPECT_NE(vs_.profile.hostType, kHostAutoDetect);
    EXPECT_NE(py_.profile.hostType, kHostAutoDetect);
    EXPECT_EQ(vs_.record.profile, &vs_.profile);
    EXPECT_EQ(py_.record.profile, &py_.profile);
    EXPECT_EQ(currentProfile.hostType, windowProfileBefore_);
}

TEST_F(FtpRemoteTest, ResumeFollowsWhatTheServerOffersAndGoesOnFromThePartThere)
{
    const std::string bytes = Pattern(1 << 20, 9);
    for (Side *side : {&vs_, &py_}) {
        WriteFileBytes(side->root / "whole.bin", bytes);
        ASSERT_TRUE(side->remote->CanResume(TransferDirection::Receive)) << side->label << " lists REST STREAM and SIZE";
        const fs::path part = local_.path() / (side->label + "-part.bin");
        WriteFileBytes(part, bytes.substr(0, 300000));
        FileTransferRequest how;
        how.type = 'I';
        how.resume = true;
        ASSERT_EQ(side->remote->Receive("whole.bin", part.string(), how), ReplyCompletion) << side->label;
        EXPECT_TRUE(ReadFileBytes(part) == bytes) << side->label;
        fs::remove(side->root / "whole.bin");
    }
}

} // namespace
