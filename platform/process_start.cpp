#include "platform/process_start.h"

#include <cerrno>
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
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(std::move(word));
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

int StartDetachedProgram(const std::vector<std::string> &argv)
{
    if (argv.empty() || argv[0].empty())
        return ENOENT;
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    // Our sockets and files are none of the started program's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return error;
    // Nobody waits for the program; this only keeps it from lingering as a zombie.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return 0;
}

int StartProgramOnFile(std::vector<std::string> words, const std::string &file)
{
    int error = ENOENT;
    if (!words.empty()) {
        words.push_back(file);
        error = StartDetachedProgram(words);
        if (error != ENOENT)
            return error;
    }
    return StartDetachedProgram({fallbackOpener, file});
}

void SetFallbackOpenerForTesting(const std::string &program)
{
    fallbackOpener = program.empty() ? "xdg-open" : program;
}
