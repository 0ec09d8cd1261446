/*
 * Starts other programs with posix_spawnp and sees to it that they are reaped. The plain start and
 * the watched start both go through Spawn; the first hands the pid to a background thread at once,
 * the second polls it for a while and hands it over only if the program is still running. The two
 * variants for a file add the file as the last argument and turn to the fallback opener when the
 * named program is not found. That opener's name is the one piece of shared state.
 */
#include "platform/process_start.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

std::string fallbackOpener = "xdg-open";

} // namespace

std::vector<std::string> SplitCommandWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : text) {
        // A quote counts as part of a word even with nothing in it, so "" gives an empty word, and
        // a"b c"d gives the single word ab cd. A quote left open runs to the end of the text.
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(std::move(word));
            // The word may just have been moved from, which leaves its content unspecified until
            // it is cleared.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// Starts the program; 0 and its pid, or the errno.
int Spawn(const std::vector<std::string> &argv, pid_t &pid)
{
    // Reported as a program not found, so the callers with a fallback go on to it.
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    std::vector<char *> args;
    // The pointers refer to the caller's strings, which outlive the spawn call. The cast only
    // suits the C signature; posix_spawnp does not change the arguments.
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // Our sockets and files are none of the started program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attributes);
    // In a session of its own the program is detached from our terminal and its signals, such as
    // Ctrl+C.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

// Nobody waits for the program; this only keeps it from lingering as a zombie.
void ReapLater(pid_t pid)
{
    // The pid is captured by value because the thread outlives this call, blocking until the
    // program ends.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

int ExitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    // The shell's convention: a program ended by SIGTERM, signal 15, gives 143.
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return 0;
}

} // namespace

int StartDetachedProgram(const std::vector<std::string> &argv)
{
    pid_t pid = -1;
    const int error = Spawn(argv, pid);
    if (error == 0)
        ReapLater(pid);
    return error;
}

int StartProgramOnFile(std::vector<std::string> words, const std::string &file)
{
    int error = ENOENT;
    if (!words.empty()) {
        words.push_back(file);
        error = StartDetachedProgram(words);
        // Only a missing program leads to the fallback; any other error, like success, is the
        // answer.
        if (error != ENOENT)
            return error;
    }
    return StartDetachedProgram({fallbackOpener, file});
}

WatchedStart StartWatchedProgram(const std::vector<std::string> &argv, int waitMs)
{
    WatchedStart start;
    start.program = argv.empty() ? std::string() : argv[0];
    pid_t pid = -1;
    start.error = Spawn(argv, pid);
    if (start.error != 0)
        return start;
    // Short steps: an opener that fails usually does so within a few of them,
    // and the caller's window waits meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    // The program is looked at before the clock, so even a wait of 0 checks once.
    for (;;) {
        int waitStatus = 0;
        const pid_t got = waitpid(pid, &waitStatus, WNOHANG);
        if (got == pid) {
            start.ended = true;
            start.status = ExitStatusOf(waitStatus);
            return start;
        }
        if (got < 0) // not ours to wait for after all: it started, which is all we know
            return start;
        if (std::chrono::steady_clock::now() >= end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached only while the program has not been reaped. Waiting again for a pid already
    // collected could catch a later child given the same number.
    ReapLater(pid);
    return start;
}

WatchedStart StartWatchedProgramOnFile(std::vector<std::string> words, const std::string &file, int waitMs)
{
    if (!words.empty()) {
        words.push_back(file);
        WatchedStart start = StartWatchedProgram(words, waitMs);
        if (start.error != ENOENT)
            return start;
    }
    // The fallback gets the full wait again; the first attempt failed at the start and used none
    // of it.
    return StartWatchedProgram({fallbackOpener, file}, waitMs);
}

const std::string &FallbackOpener() { return fallbackOpener; }

void SetFallbackOpenerForTesting(const std::string &program)
{
    fallbackOpener = program.empty() ? "xdg-open" : program;
}
