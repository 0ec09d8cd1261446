#pragma once
// Ids of the main window's controls that more than one part of the program
// reaches by id: the lists the listings fill, the mask fields and the
// directory history drop-downs.
#include "engine/file_side.h"

inline constexpr int kIdLocalDirList = 924;
inline constexpr int kIdLocalMask = 926;
inline constexpr int kIdLocalFileList = 927;
inline constexpr int kIdRemoteDirList = 929;
inline constexpr int kIdRemoteMask = 930;
inline constexpr int kIdRemoteFileList = 931;
inline constexpr int kIdLocalDirHistory = 960;
inline constexpr int kIdRemoteDirHistory = 961;

// The side's lists.
constexpr int DirListId(FileSide side) { return side == FileSide::Local ? kIdLocalDirList : kIdRemoteDirList; }
constexpr int FileListId(FileSide side) { return side == FileSide::Local ? kIdLocalFileList : kIdRemoteFileList; }
