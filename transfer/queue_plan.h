#pragma once
// What a queue is to move, found before it starts: files named on either
// side, and whole trees walked through the remote interface (each directory
// before its files, names from the server that would lead elsewhere left,
// loops and depth bounded). The command line and the window plan alike.
#include "remote/remote_session.h"
#include "transfer/transfer_queue.h"

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct QueuePlan {
    std::vector<QueueEntry> entries;
    std::vector<std::string> problems; // "PATH: what kept it out"
};

// dir + "/" + name, without doubling a "/"; name alone when dir is empty.
std::string JoinedPath(const std::string &dir, const std::string &name);
// The last component of a path, trailing "/" ignored.
std::string LastPathPart(std::string path);
// The directory ("/" for the root, empty when there is no "/") and the name.
std::pair<std::string, std::string> SplitPath(const std::string &path);

// The remote directory dir and all below it into localDir. The remote
// session's current directory is left wherever the walk ended; seen holds
// the server's names of the directories walked, against loops.
void PlanRemoteTree(RemoteSession &remote, const std::string &dir, const std::string &localDir,
                    std::set<std::string> &seen, QueuePlan &plan);
// The local directory dir and all below it into remoteDir.
void PlanLocalTree(const std::filesystem::path &dir, const std::string &remoteDir,
                   std::set<std::filesystem::path> &seen, QueuePlan &plan);

// The transfer type a file goes in by the program's mode: by its name in
// automatic mode ('A' or 'I'), else the mode itself.
char TransferTypeFor(const std::string &name);
