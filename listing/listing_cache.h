#pragma once
// Remote listings fetched in this connection, kept as temporary files so that
// returning to a directory does not fetch it again. Flushed at each connection.
#include <string>
#include <vector>

inline constexpr size_t kListingCacheMax = 19; // directories kept at most

struct ListingCacheEntry {
    std::string remoteDir;   // the directory as the server named it
    std::string listingFile; // full path of the temporary file holding its listing
    bool fresh = false;      // fetched since the running series began (or since the last one)
};

struct ListingCache {
    std::vector<ListingCacheEntry> entries; // in the order they were fetched; at most kListingCacheMax
};

inline ListingCache listingCache;

// The directories of the cache, in the order they were fetched.
inline std::vector<std::string> CachedDirectories()
{
    std::vector<std::string> names;
    for (const ListingCacheEntry &entry : listingCache.entries)
        names.push_back(entry.remoteDir);
    return names;
}
