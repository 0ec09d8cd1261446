// The size of the local entry last chosen, shared with the local listing,
// until the local listing defines it with itself.
#include "transfer/transfer_progress.h"

int64_t lastEntrySize = 0;
