// The transfer state the status display shares with the transfer loops and
// the local listing, until those define it with themselves.
#include "transfer/transfer_progress.h"

int transferDirection = 0;
std::string transferStatusText;
int64_t expectedTransferSize = 0;
int64_t lastEntrySize = 0;
