// trackpage BASE1 BASE2 [NAME=VALUE ...]: writes tracker1.htm into the current directory.
#include "trackpage/category_page.h"

#include <cstdio>
#include <cstring>

#ifndef TESSIV_VERSION
// Stands in when the build defines no version; any replacement must be a string literal too, since
// it is joined to its neighbours at compile time.
#define TESSIV_VERSION "unknown"
#endif

namespace {

constexpr const char *kHelp =
    "Usage: trackpage BASE1 BASE2 [NAME=VALUE ...]\n"
    "\n"
    "Writes the category page tracker1.htm into the current directory. BASE1 and\n"
    "BASE2 are the two base directories the page links to; each NAME=VALUE becomes\n"
    "a hidden field of the page's form. An older page is replaced only by a\n"
    "complete new one.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when the page was written, 1 when it could not be written,\n"
    "2 when a base directory is missing. See trackpage(1).\n";

// 0 after printing, -1 when the arguments ask for neither.
int AnswerInfoOption(int argc, char **argv)
{
    const char *text = nullptr;
    // Every argument is tried for --help before --version is looked for, so "--version --help"
    // prints the help.
    for (int i = 1; i < argc && !text; ++i)
        if (std::strcmp(argv[i], "--help") == 0)
            text = kHelp;
    for (int i = 1; i < argc && !text; ++i)
        if (std::strcmp(argv[i], "--version") == 0)
            text = "trackpage (Tessivane) " TESSIV_VERSION "\n";
    if (!text)
        return -1;
    std::fputs(text, stdout);
    // Flushing here turns a failed write, such as to a full disk, into status 1 instead of losing
    // it at exit.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the count check, or "trackpage --help" with argc 2 would be refused; -1 goes on
    // to the page.
    if (const int answered = AnswerInfoOption(argc, argv); answered >= 0)
        return answered;
    if (argc < 3) {
        std::fprintf(stderr, "usage: trackpage BASE1 BASE2 [NAME=VALUE ...]\n");
        return 2;
    }
    // Drops the program name; the check above leaves at least the two base directories.
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!trackpage::WriteCategoryPage(".", args, error)) {
        std::fprintf(stderr, "trackpage: cannot write %s\n", error.c_str());
        return 1;
    }
    return 0;
}
