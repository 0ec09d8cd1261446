/*
 * Turns a directory tree on either side into a flat list of queue entries, and offers the small
 * path helpers that the walks and other code share. Both walks go depth first: a directory's own
 * entry, then its files, then each subdirectory by recursion, all appended to one QueuePlan. A
 * directory that can't be entered or was seen before adds a line to the plan's problems and the
 * walk goes on with its siblings. The caller owns the seen set, so one set passed for several
 * trees also keeps a directory they share from being planned twice.
 */
#include "transfer/queue_plan.h"

#include "config/settings.h"
#include "config/settings_store.h"
#include "engine/session.h"
#include "transfer/directory_tree.h"

namespace fs = std::filesystem;

std::string JoinedPath(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    // "/" and "a" give "/a"; "/pub" and "a" give "/pub/a".
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string LastPathPart(std::string path)
{
    // The size check keeps a lone "/" from being emptied; its last part then comes out as an empty
    // string. "a/b//" gives "b".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::pair<std::string, std::string> SplitPath(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    // "/a" splits into "/" and "a", since cutting at position 0 would lose the root; "/a/b" gives
    // "/a" and "b".
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

namespace {

void WalkRemote(RemoteSession &remote, const std::string &dir, const std::string &localDir, int depth,
                std::set<std::string> &seen, QueuePlan &plan)
{
    if (depth > kMaxTreeDepth) {
        plan.problems.push_back(dir + ": more than " + std::to_string(kMaxTreeDepth) + " levels deep, left");
        return;
    }
    if (remote.ChangeDirectory(dir) != ReplyCompletion) {
        plan.problems.push_back(dir + ": " + remote.LastMessage());
        return;
    }
    remote.PrintDirectory();
    // The server's own name for the place is what exposes a loop: a link can be reached by ever
    // longer paths, yet it reports the same directory. The path asked for stands in when the reply
    // can't be read.
    const std::string here = remote.State().remoteDir != kUndecipherable ? remote.State().remoteDir : dir;
    if (!seen.insert(here).second) {
        plan.problems.push_back(dir + ": leads back to " + here + ", left");
        return;
    }
    QueueEntry made;
    made.direction = TransferDirection::Receive;
    made.directory = true;
    made.localPath = localDir;
    made.remotePath = here;
    // Entered before the listing, so the directory is still made when listing it fails.
    plan.entries.push_back(made);
    std::vector<RemoteEntry> listed;
    if (remote.List(listed) != ReplyCompletion) {
        plan.problems.push_back(here + ": " + remote.LastMessage());
        return;
    }
    std::vector<std::string> subdirectories;
    for (const RemoteEntry &e : listed) {
        // Files are checked as well as directories, because either name is joined to the local
        // path.
        if (!IsPlainDirectoryName(e.name)) {
            plan.problems.push_back(JoinedPath(here, e.name) + ": a name that leads elsewhere, left");
            continue;
        }
        if (e.kind == RemoteEntryKind::Directory) {
            subdirectories.push_back(e.name);
            continue;
        }
        QueueEntry file;
        file.direction = TransferDirection::Receive;
        file.remotePath = JoinedPath(here, e.name);
        file.localPath = JoinedPath(localDir, e.name);
        file.size = e.size.value_or(0);
        file.factsKnown = e.exact;
        file.modified = e.modified;
        plan.entries.push_back(std::move(file));
    }
    // Recursion waits until the listing is used up, as each call moves the session's current
    // directory; the children are therefore named from here, not relative to it.
    for (const std::string &name : subdirectories)
        WalkRemote(remote, JoinedPath(here, name), JoinedPath(localDir, name), depth + 1, seen, plan);
}

void WalkLocal(const fs::path &dir, const std::string &remoteDir, int depth, std::set<fs::path> &seen, QueuePlan &plan)
{
    std::error_code ec;
    const fs::path real = fs::canonical(dir, ec);
    // The order matters: a directory that is too deep or can't be resolved never enters seen. The
    // canonical path makes a symbolic link and its target count as one.
    if (depth > kMaxTreeDepth || ec || !seen.insert(real).second) {
        plan.problems.push_back(dir.string() + ": " + (ec ? ec.message() : std::string("left (a loop, or too deep)")));
        return;
    }
    QueueEntry made;
    made.direction = TransferDirection::Send;
    made.directory = true;
    made.localPath = dir.string();
    made.remotePath = remoteDir;
    plan.entries.push_back(made);
    std::vector<fs::path> subdirectories;
    for (const fs::directory_entry &e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // Follows symbolic links, so a linked directory is walked too. Entries that are neither
        // directory nor regular file are passed over without a problem line.
        if (e.is_directory(ec)) {
            subdirectories.push_back(e.path());
        } else if (e.is_regular_file(ec)) {
            QueueEntry file;
            file.direction = TransferDirection::Send;
            file.localPath = e.path().string();
            file.remotePath = JoinedPath(remoteDir, name);
            file.size = e.file_size(ec);
            plan.entries.push_back(std::move(file));
        }
    }
    if (ec)
        plan.problems.push_back(dir.string() + ": " + ec.message());
    for (const fs::path &sub : subdirectories)
        WalkLocal(sub, JoinedPath(remoteDir, sub.filename().string()), depth + 1, seen, plan);
}

} // namespace

void PlanRemoteTree(RemoteSession &remote, const std::string &dir, const std::string &localDir,
                    std::set<std::string> &seen, QueuePlan &plan)
{
    WalkRemote(remote, dir, localDir, 0, seen, plan);
}

void PlanLocalTree(const fs::path &dir, const std::string &remoteDir, std::set<fs::path> &seen, QueuePlan &plan)
{
    WalkLocal(dir, remoteDir, 0, seen, plan);
}

char TransferTypeFor(const std::string &name)
{
    if (programSettings.autoMode)
        return IsAsciiExtension(name) ? 'A' : 'I';
    return static_cast<char>(programSettings.transferMode);
}
