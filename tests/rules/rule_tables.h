#pragma once
// One table per rule family of the PC, small-system, mainframe and
// minicomputer servers: a line in, the entries out (see listing_expect.h for
// how entries are written). Shared by the table tests and the test that feeds
// every line of every family as one stream.
#include "rules/listing_rules.h"
#include "tests/support/listing_expect.h"

#include <string>
#include <vector>

namespace ruletables {

using testsupport::Cols;
using testsupport::LineOf;

struct RuleCase {
    uint32_t type; // 0: every type of the family
    const char *what;
    std::string line;
    std::string expected;
};

struct Family {
    const char *name;
    std::vector<uint32_t> types;
    std::vector<RuleCase> cases;
};

// Every table is read in this context; cases that need another have tests of their own.
inline ListingContext TableContext()
{
    ListingContext ctx;
    ctx.currentRemoteDir = "USER1:[ANON]";
    ctx.userId = "ANON";
    ctx.linksAsDirectories = true;
    ctx.today = {2026, 3};
    return ctx;
}

inline bool Applies(const Family &family, const RuleCase &c, uint32_t type)
{
    if (c.type != 0)
        return c.type == type;
    for (uint32_t t : family.types) {
        if (t == type)
            return true;
    }
    return false;
}

const std::vector<Family> &AllFamilies();

} // namespace ruletables
