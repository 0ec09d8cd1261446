// The local side finds its controls by id; the ids must be the main window's.
#include "listing/local_listing.h"
#include "shell/main_layout.h"

#include <gtest/gtest.h>

using namespace mainlayout;

TEST(LocalControlIds, AreThoseOfTheMainWindowTable)
{
    EXPECT_EQ(MainControlTable[kLocalDirHistory].controlId, kIdLocalDirHistory);
    EXPECT_EQ(MainControlTable[kLocalDirList].controlId, kIdLocalDirList);
    EXPECT_EQ(MainControlTable[kLocalMask].controlId, kIdLocalMask);
    EXPECT_EQ(MainControlTable[kLocalFileList].controlId, kIdLocalFileList);
}
