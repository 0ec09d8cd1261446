#pragma once
// Which of the two sides a file, a list or a command is about. One type for
// the main window's commands, the lists, the views and the directory walks.
#include "engine/transfer_direction.h"

enum class FileSide { Local, Remote };

// The side a transfer takes its files from: a send's are local, a receive's remote.
constexpr FileSide SourceSide(TransferDirection direction)
{
    return direction == TransferDirection::Send ? FileSide::Local : FileSide::Remote;
}
