#pragma once
// Which of the two sides a file, a list or a command is about. One type for
// the main window's commands, the lists, the views and the directory walks.
#include "engine/transfer_direction.h"
#include "resources/control_ids.h"

enum class FileSide { Local, Remote };

// The side a transfer takes its files from: a send's are local, a receive's remote.
constexpr FileSide SourceSide(TransferDirection direction)
{
    return direction == TransferDirection::Send ? FileSide::Local : FileSide::Remote;
}

// The main window's lists of a side.
constexpr int DirListId(FileSide side) { return side == FileSide::Local ? kIdLocalDirList : kIdRemoteDirList; }
constexpr int FileListId(FileSide side) { return side == FileSide::Local ? kIdLocalFileList : kIdRemoteFileList; }
