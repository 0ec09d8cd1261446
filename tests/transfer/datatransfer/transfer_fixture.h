#pragma once
// Shared set-up for the transfer tests: the engine test session plus the
// settings the transfer commands read, the sounds heard, and files.
#include "tests/support/test_session.h"
#include "engine/data_transfer.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_paths.h"
#include "transfer/transfer_progress.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <random>
#include <string>
#include <vector>

class TransferTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        InstallTransferReport();
        programSettings.autoMode = false;
        programSettings.sendUnique = false;
        programSettings.soundsOn = true;
        programSettings.transferMode = 'I';
        programSettings.sendBlockSize = 512;
        programSettings.receiveBlockSize = 4096;
        programSettings.extensionListPath = (dir_.path() / "no-such-list.ext").string(); // ".TXT" alone
        currentProfile.passive = false;
        currentProfile.hostType = 6000;
        ResetTransferType(testSession);
        commandLineMode = false;
        SetEventSoundObserver([this](EventSound kind) { sounds_.push_back(kind); });
    }

    void TearDown() override
    {
        SetEventSoundObserver({});
        SetTransferTypeChangedHook({});
        testSession.dataSocket = ReleaseSocket(testSession.dataSocket);
        testSession.listenSocket = ReleaseSocket(testSession.listenSocket);
        testSession.connected = 0;
        EngineTest::TearDown();
    }

    // A control connection to a scripted or real server, counted as logged on.
    int Attach(uint16_t port)
    {
        const int s = ConnectTo(port);
        testSession.connected = s != kNoSocket;
        return s;
    }

    std::string Path(const std::string &name) const { return (dir_.path() / name).string(); }

    bool HeardErrorSound() const
    {
        for (EventSound k : sounds_)
            if (k == EventSound::Error)
                return true;
        return false;
    }

    // The summary line of the last transfer, or "".
    std::string LastSummary()
    {
        std::string found;
        for (const std::string &line : Log())
            if (line.rfind("Received ", 0) == 0 || line.rfind("Transmitted ", 0) == 0)
                found = line;
        return found;
    }

    // The names in a directory, sorted: a receive must leave no partial file behind.
    static std::vector<std::string> FilesIn(const std::string &dir)
    {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // While it lives, no file of the process grows past limit bytes: a write
    // beyond fails as on a full disk.
    class FileSizeLimit {
    public:
        explicit FileSizeLimit(rlim_t limit)
        {
            getrlimit(RLIMIT_FSIZE, &old_);
            previous_ = std::signal(SIGXFSZ, SIG_IGN);
            rlimit now = old_;
            now.rlim_cur = limit;
            setrlimit(RLIMIT_FSIZE, &now);
        }
        ~FileSizeLimit()
        {
            setrlimit(RLIMIT_FSIZE, &old_);
            std::signal(SIGXFSZ, previous_);
        }
        FileSizeLimit(const FileSizeLimit &) = delete;
        FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    private:
        rlimit old_{};
        void (*previous_)(int) = nullptr;
    };

    static std::string RandomBytes(size_t n, uint64_t seed) { return testsupport::RandomBytes(n, seed); }

    testsupport::TempDir dir_;
    std::vector<EventSound> sounds_;
};
