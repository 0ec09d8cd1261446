#pragma once
// The directories whose listings a session keeps (Session::listingCache).
#include "engine/session.h"

#include <string>
#include <vector>

// The directories of the cache, in the order they were fetched.
inline std::vector<std::string> CachedDirectories(const Session &session)
{
    std::vector<std::string> names;
    for (const ListingCacheEntry &entry : session.listingCache.entries)
        names.push_back(entry.remoteDir);
    return names;
}
