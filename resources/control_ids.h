#pragma once
// Ids of the main window's controls that more than one part of the program
// reaches by id: the lists the listings fill, the mask fields and the
// directory history drop-downs.

inline constexpr int kIdLocalDirList = 924;
inline constexpr int kIdLocalMask = 926;
inline constexpr int kIdLocalFileList = 927;
inline constexpr int kIdRemoteDirList = 929;
inline constexpr int kIdRemoteMask = 930;
inline constexpr int kIdRemoteFileList = 931;
inline constexpr int kIdLocalDirHistory = 960;
inline constexpr int kIdRemoteDirHistory = 961;
