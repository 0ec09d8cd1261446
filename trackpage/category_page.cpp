/*
 * Builds an HTML page with a drop-down list of categories and puts it into a directory as one
 * finished file. The page is assembled in order from fixed blocks of lines, with generated lines
 * between them: the script's table of values, the list options and the hidden form fields. The
 * caller's arguments supply the fields, and the page's own script reads them in the browser to
 * decide which of two base paths a chosen category opens from. The text is written to a temporary
 * file first and renamed over the target at the end.
 */
#include "trackpage/category_page.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trackpage {
namespace {

constexpr const char *kEol = "\r\n";

// Ends inside the open body of init(); the generated vals lines have to follow before kHeadEnd
// closes it.
constexpr std::array kHeadStart = {
    "<!DOCTYPE HTML PUBLIC \"-//SoftQuad//DTD HTML 3.2 + extensions for HoTMetaL PRO 3.0(U) 19961211//EN\"",
    " \"hmpro3.dtd\">",
    "<HTML>",
    "<HEAD>",
    "<TITLE>Categories</TITLE>",
    "<SCRIPT LANGUAGE=\"JavaScript\">",
    "vals = new Array();",
    "function init(){",
};

// Select_it() splits an option value at "&". "dhtml.htm&C" opens from path1 whatever the fields
// say; "maps.htm&5" opens from path1 if field v5 is "1", otherwise from path2.
constexpr std::array kHeadEnd = {
    "}",
    "function Select_it(){",
    "   init();",
    "   for (i=0; i<document.Chooser.ItemSelections.length; ++i) ",
    "     if(document.Chooser.ItemSelections.options[i].selected){",
    "         aname=document.Chooser.ItemSelections.options[i].value;",
    "         StrVec=aname.split(\"&\");",
    "         val=vals[StrVec[1]];",
    "         if(StrVec[1] == \"C\"){",
    "           path=document.PathForm.path1.value;",
    "         } else if(val == \"1\"){",
    "           path=document.PathForm.path1.value;",
    "         } else {",
    "           path=document.PathForm.path2.value;",
    "         }",
    "         parent.frame2.location=path+StrVec[0];",
    "         break;",
    "     }",
    "}",
    "</SCRIPT></HEAD>",
};

// Has to cover the highest number after "&" in kCategories, which is 11.
constexpr int kCategoryFields = 12; // v0 .. v11, read by init()

constexpr std::array kBodyStart = {
    "<BODY BGCOLOR=\"#C0C0C0\" LEFTMARGIN=\"20\" TOPMARGIN=\"10\">",
    "<FORM NAME=\"Chooser\">",
    "<TABLE BORDER=\"0\">",
    "<TR>",
    "<TD>",
    "<SELECT NAME=\"ItemSelections\" SIZE=\"1\" ONCHANGE=\"Select_it()\">",
};

struct Category {
    const char *value;
    const char *label; // leading and trailing blanks belong to the label
};

// The size must match the entries: with fewer, the rest would hold null pointers, which
// BuildCategoryPage would append as text.
constexpr std::array<Category, 26> kCategories = {{
    {"empty.htm", "  -- Select a category --"},
    {"doccolor.htm&11", "  Document Colors and Other Attributes"},
    {"dhtml.htm&C", "  Dynamic HTML"},
    {"anigifs.htm&1", " Images - Animated Gifs"},
    {"iarr.htm&2", "  Images - Arrows"},
    {"ibgs.htm&3", "  Images - Backgrounds"},
    {"ibul.htm&2", "  Images - Bullets"},
    {"ibutb.htm&4", "  Images - Buttons - Blank"},
    {"ibutl.htm&4", "  Images - Buttons - Labelled"},
    {"maps.htm&5", "  Images - Clickable Maps"},
    {"icli-sjpg.htm&6", "  Images - Clipart - Small (jpg)"},
    {"icli-lgif.htm&6", "  Images - Clipart - Large (gif)"},
    {"icli-ljpg.htm&6", "  Images - Clipart - Large (jpg) "},
    {"ihor.htm&7", "  Images - Horizontal Rules"},
    {"iicons.htm&8", "  Images - Icons "},
    {"iabc.htm&9", "  Images - Letters"},
    {"i123.htm&9", "  Images - Numbers"},
    {"idesigns2.htm&10", "  Images - Page Designs "},
    {"idesigns1b.htm&10", "  Images - Page Designs - Black Background"},
    {"idesigns1w1.htm&10", "  Images - Page Designs - White Background 1"},
    {"idesigns1w2.htm&10", "  Images - Page Designs - White Background 2"},
    {"idesigns1o.htm&10", "  Images - Page Designs - Other Color Background"},
    {"idesigns1n.htm&10", "  Images - Page Designs - Netscape Colors"},
    {"applets.htm&0", "  Java Applets"},
    {"scripts.htm&C", "  Java Scripts"},
    {"cgi.htm&C", "  CGI Scripts Index"},
}};

constexpr std::array kBodyEnd = {
    "</SELECT></TD></TR></TABLE></FORM>",
    "<FORM NAME=\"PathForm\">",
};

constexpr std::array kClosing = {"</FORM>", "</BODY>", "</HTML>"};

// A template because the blocks differ in length and so in type.
template <typename Lines>
void AppendLines(std::string &page, const Lines &lines)
{
    for (const char *line : lines) {
        page += line;
        page += kEol;
    }
}

// Names and values go in unchanged: the page format has always carried them raw.
void AppendHiddenField(std::string &page, const std::string &name, const std::string &value)
{
    page += "<P><INPUT TYPE=\"hidden\" NAME=\"";
    page += name;
    page += "\" VALUE=\"";
    page += value;
    page += "\"> </P>";
    page += kEol;
}

} // namespace

std::string MakeFileUrl(const std::string &baseDirectory)
{
    std::string url = baseDirectory;
    for (char &c : url)
        if (c == '\\')
            c = '/';
    if (url.size() >= 2 && url[1] == ':')
        url[1] = '|';
    if (url.empty() || url.back() != '/')
        url += '/';
    return "file:///" + url;
}

std::string BuildCategoryPage(const std::vector<std::string> &args)
{
    std::string page;
    AppendLines(page, kHeadStart);
    for (int k = 0; k < kCategoryFields; ++k) {
        const std::string n = std::to_string(k);
        page += "   vals[" + n + "] = document.PathForm.v" + n + ".value;";
        page += kEol;
    }
    AppendLines(page, kHeadEnd);

    AppendLines(page, kBodyStart);
    bool first = true;
    for (const Category &c : kCategories) {
        page += "<OPTION VALUE=\"";
        page += c.value;
        page += first ? "\" SELECTED=\"SELECTED\">" : "\">";
        page += c.label;
        page += "</OPTION>";
        page += kEol;
        first = false;
    }
    AppendLines(page, kBodyEnd);

    // Both paths are written even when arguments are missing, since the script reads them by name.
    AppendHiddenField(page, "path1", MakeFileUrl(args.size() > 0 ? args[0] : std::string()));
    AppendHiddenField(page, "path2", MakeFileUrl(args.size() > 1 ? args[1] : std::string()));
    for (size_t i = 2; i < args.size(); ++i) {
        // Splits at the first "=", so "v3=a=b" gives field v3 the value "a=b".
        const size_t eq = args[i].find('=');
        if (eq == std::string::npos)
            break; // the first argument without "=" ends the field list
        AppendHiddenField(page, args[i].substr(0, eq), args[i].substr(eq + 1));
    }
    AppendLines(page, kClosing);
    return page;
}

bool WriteCategoryPage(const std::filesystem::path &dir, const std::vector<std::string> &args,
                       std::string &error)
{
    const std::filesystem::path target = dir / kPageFileName;
    // In the target's own directory, so the final rename stays within one file system and swaps
    // the page in one step. mkstemp fills in the X characters in place, so tmpl then holds the
    // real name.
    std::string tmpl = (dir / ".tracker1.htm.XXXXXX").string();
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        error = target.string() + ": " + std::strerror(errno);
        return false;
    }
    const std::string page = BuildCategoryPage(args);
    size_t done = 0;
    while (done < page.size()) {
        const ssize_t n = write(fd, page.data() + done, page.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the page, so the loop goes on from done. A result of 0
        // sets no errno and is reported as a full disk, which also keeps the loop from running
        // forever.
        if (n <= 0) {
            error = target.string() + ": " + std::strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(tmpl.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file private; give the page the mode a plain create would.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old one goes straight back. With a mask of
    // 022 the page gets mode 0644.
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    // The data goes to disk before the rename, so the target's name doesn't move to a page that is
    // still unwritten.
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = target.string() + ": " + std::strerror(errno);
        unlink(tmpl.c_str());
        return false;
    }
    // Replaces an existing page. If it fails, the old page stays and the temporary file is
    // removed.
    if (std::rename(tmpl.c_str(), target.c_str()) != 0) {
        error = target.string() + ": " + std::strerror(errno);
        unlink(tmpl.c_str());
        return false;
    }
    return true;
}

} // namespace trackpage
