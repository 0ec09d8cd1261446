// trackpage BASE1 BASE2 [NAME=VALUE ...]: writes tracker1.htm into the current directory.
#include "trackpage/category_page.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: trackpage BASE1 BASE2 [NAME=VALUE ...]\n");
        return 2;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!trackpage::WriteCategoryPage(".", args, error)) {
        std::fprintf(stderr, "trackpage: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}
