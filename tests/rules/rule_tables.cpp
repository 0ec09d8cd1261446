/*
 * Pairs sample listing lines with the entries the parser has to return, grouped by host types that
 * share a layout. Each builder returns one Family, and AllFamilies gathers them once into a
 * constant vector that the tests search by name or walk in order. In the expected text a line
 * break separates entries, a trailing | after the 0 of a file means info that is present but
 * empty, no such | means no info, and an empty text means no entry. One parser state serves a
 * whole table, so the order of rows can matter, as in Vos().
 */
#include "tests/rules/rule_tables.h"

namespace ruletables {

namespace {

// A line of n characters whose first is c.
std::string StartingWith(char c, size_t n)
{
    std::string line = LineOf(n);
    // n must be at least 1: in an empty string index 0 is the terminator, which may not be
    // overwritten.
    line[0] = c;
    return line;
}

// Columns count from 0 here and in the tables below. README.TXT fills 0-9 and four blanks follow,
// so the info starts exactly at 14. VERYLONGFILENAME.TXT runs to column 19: its info is its own
// tail from column 14, "ME.TXT", and stops at the blank that ends the name, so 1234 is not
// expected.
Family DirectoryMarker()
{
    return {"directory marker",
            {6001, 6006, 6008, 6032, 6037},
            {
                {0, "marker: the first word is a directory", "PUB          <DIR>     01-05-96", "D|PUB"},
                {0, "file: info from column 14", "README.TXT    1234  01-05-96", "F|README.TXT|0|1234  01-05-96"},
                {0, "blank-delimited DIR marker", "SRC DIR 01-05-96", "D|SRC"},
                {0, "summary line", "Files match *.*", ""},
                {0, "summary line for directories", "Directories match *.*", ""},
                // Known ambiguity: a name past column 13 puts the rest of itself in the info.
                {0, "name reaching column 14", "VERYLONGFILENAME.TXT 1234", "F|VERYLONGFILENAME.TXT|0|ME.TXT"},
                {0, "length 1", "A", "F|A|0|"},
                {0, "length 13", LineOf(13), "F|" + LineOf(13) + "|0|"},
                {0, "length 14: column 14 is past the end", LineOf(14), "F|" + LineOf(14) + "|0|"},
                {0, "length 15", LineOf(15), "F|" + LineOf(15) + "|0|x"},
                {0, "dot directory", ".            <DIR>     01-05-96", ""},
            }};
}

// Rows pinned to one type show where the two part ways. For "tools/ 1024" type 6013 takes the
// first word and finds the slash at its end, while 6014 takes the whole line, which ends in a
// digit, and so reports a file. A lone slash leaves an empty name and gives no entry.
Family SlashSuffix()
{
    return {"slash suffix",
            {6013, 6014},
            {
                {6013, "WinQVT: first word, slash makes a directory", "tools/ 1024", "D|tools"},
                {6013, "WinQVT: file without info", "readme.txt 1024", "F|readme.txt|0"},
                {6013, "backslash", "dos\\ 12", "D|dos"},
                {6014, "Mac: blanks stay in names", "My Folder/", "D|My Folder"},
                {6014, "Mac: file", "Read Me", "F|Read Me|0"},
                {6014, "Mac: a trailing word is part of the name", "tools/ 1024", "F|tools/ 1024|0"},
                {0, "only a slash", "/", ""},
                {0, "length 1", "x", "F|x|0"},
            }};
}

// The name is the last word, and the text before it becomes the info. Type 6002 sees columns 0-29
// only: in the "Work" line the day "24" fills columns 28-29, so it is the last word left and
// becomes the name, while the d of the mode still makes it a directory.
Family PcTcp()
{
    // One line read by two types, to pin the cut at 30 columns. REPORT.TXT fills 18-27 and is the
    // last word for 6002; 6003 reads on to "extra", which pushes REPORT.TXT and the time into the
    // info.
    const std::string pcTcp = Cols({{2, "1234"}, {9, "5-24-95"}, {18, "REPORT.TXT"}, {31, "10:12 extra"}});
    return {"PC TCP/IP",
            {6002, 6003, 6025},
            {
                {0, "summary line", "Dirs: 3  Files: 12", ""},
                {0, "summary line in capitals", "DIRS: 1", ""},
                {6003, "squeezed info: dashes gone, blanks closed up, one left at the end",
                 "  1234   5-24-95   10:12   REPORT.TXT", "F|REPORT.TXT|0| 1234 52495 10:12 "},
                {6003, "directory by marker", "        <DIR>    5-24-95   10:12   SRC", "D|SRC"},
                {6025, "directory by mode", "drwxr-xr-x  0 user  512 May 24 10:12 Work", "D|Work"},
                {6025, "read-only directory by mode", "dr--r--r--  0 user  512 May 24 10:12 Docs", "D|Docs"},
                {6002, "PC/TCP: a name past column 29 is lost", "drwxr-xr-x  0 user  512 May 24 10:12 Work",
                 "D|24"},
                {0, "mode in capitals is not a directory", "DRWX 12 Work", "F|Work|0|DRWX 12 "},
                {6002, "PC/TCP: only the first 30 columns count", pcTcp, "F|REPORT.TXT|0| 1234 52495 "},
                {6003, "IBM: the whole line counts", pcTcp, "F|extra|0| 1234 52495 REPORT.TXT 10:12 "},
                {0, "tabs become blanks", "12\t\t5-24-95\tA.TXT", "F|A.TXT|0|12 52495 "},
                {0, "length 1", "x", "F|x|0|"},
            }};
}

// The left name is columns 0-12 and its info starts at 14. Column 13 belongs to neither, which is
// why lengths 13 and 14 give the same result. A right-hand entry exists from 42 characters on, and
// then the left info ends at column 39: 26 characters, against 27 for a line of 41.
Family TwoColumn()
{
    // The right half repeats the left one 41 columns further on: name at 0 and 41, info from 14
    // and 55, size at 17 and 58. The five blanks at the end of the expected left info are columns
    // 35-39, so moving a field here changes the expected text too.
    const std::string both = Cols({{0, "autoexec.bat"}, {17, "123 12:00  1/05/96"}, {41, "config.sys"},
                                   {58, "456 12:00  1/05/96"}});
    return {"two-column",
            {6005},
            {
                {0, "two files: the right-hand one first", both,
                 "F|config.sys|0|   456 12:00  1/05/96\nF|autoexec.bat|0|   123 12:00  1/05/96     "},
                {0, "a slash on either side makes a directory", Cols({{0, "src/"}, {41, "bin/"}}), "D|bin\nD|src"},
                {0, "only a left-hand entry", Cols({{0, "readme"}, {17, "789 12:00  1/05/96"}}),
                 "F|readme|0|   789 12:00  1/05/96"},
                {0, "disk summary", "Disk size 20M, 2M free", ""},
                {0, "length 12: too short for an entry", "autoexec.bat", ""},
                {0, "length 13", LineOf(13), "F|" + LineOf(13) + "|0|"},
                {0, "length 14", LineOf(14), "F|" + LineOf(13) + "|0|"},
                {0, "length 40", LineOf(40), "F|" + LineOf(13) + "|0|" + LineOf(26)},
                // Known ambiguity: at 41 characters column 40 still belongs to the left-hand info.
                {0, "length 41: no right-hand entry yet", LineOf(41), "F|" + LineOf(13) + "|0|" + LineOf(27)},
                {0, "length 42: one character on the right", LineOf(42),
                 "F|x|0|\nF|" + LineOf(13) + "|0|" + LineOf(26)},
                {0, "length 54", LineOf(54), "F|" + LineOf(13) + "|0|\nF|" + LineOf(13) + "|0|" + LineOf(26)},
                {0, "length 55", LineOf(55), "F|" + LineOf(13) + "|0|\nF|" + LineOf(13) + "|0|" + LineOf(26)},
                {0, "length 56: right-hand info from column 55", LineOf(56),
                 "F|" + LineOf(13) + "|0|x\nF|" + LineOf(13) + "|0|" + LineOf(26)},
                {0, "length 1", "x", ""},
            }};
}

Family Fixed83()
{
    return {"fixed 8.3",
            {6022, 6036},
            {
                {0, "full name and extension", "AUTOEXEC BAT      123", "F|AUTOEXEC.BAT|0|    123"},
                {0, "short name, short extension", "FOO      C        45", "F|FOO.C|0|    45"},
                {0, "short name", "CONFIG   SYS      456", "F|CONFIG.SYS|0|    456"},
                {0, "no extension: the padding is not part of the name", "README          123",
                 "F|README|0|  123"},
                {0, "directory", "DOS          <DIR>     1-05-96", "D|DOS"},
                {0, "dot entry", ".            <DIR>", ""},
                {0, "line starting with a blank", " VOLUME IN DRIVE C", ""},
                {0, "length 1", "A", ""},
                {0, "length 13", "AUTOEXEC BATX", ""},
                {0, "length 14: column 14 is past the end", "AUTOEXEC BAT 1", "F|AUTOEXEC.BAT|0|"},
                {0, "length 15", "AUTOEXEC BAT 12", "F|AUTOEXEC.BAT|0|2"},
                {0, "columns 8 and 9 not blank", "ABCDEFGHIJKLMNOP", "F|ABCDEFGH.JKL|0|OP"},
            }};
}

// The info is everything from column 10 up to the name, blanks included, so the spacing in the
// expected text has to follow the columns of the sample line exactly.
Family Os9()
{
    // The kind is read at column 26: a d there makes a directory, and the sample file has a dash
    // in the same place.
    const std::string dir = Cols({{3, "0.0"}, {11, "96/01/05 1200"}, {26, "d-ewrewr"}, {40, "A"}, {47, "1234"}, {52, "CMDS"}});
    const std::string file = Cols({{3, "0.0"}, {11, "96/01/05 1200"}, {26, "--e-rewr"}, {40, "B"}, {47, "512"}, {52, "startup"}});
    return {"OS-9",
            {6021},
            {
                {0, "directory by column 26", dir, "D|CMDS"},
                {0, "file: info from column 10", file, "F|startup|0| 96/01/05 1200  --e-rewr      B      512  "},
                {0, "heading", "                           Directory of . 12:00:00", ""},
                {0, "column titles", "Owner    Last modified  Attributes Sector Bytecount Name", ""},
                {0, "underline", " -----   -------------  ---------- ------ --------- ----", ""},
                {0, "a single word", "x", "F|x|0|"},
            }};
}

// Column 0 gives the kind and the name runs from column 54 to the end of the line, inner blanks
// included. A line of 54 characters ends at column 53 and has no name; one more character gives
// the shortest name, "x".
Family Column54()
{
    return {"column 54",
            {6015},
            {
                {0, "directory", Cols({{0, "drwxr-xr-x  1 owner    group       512  Jan 05 1996 12:00"}, {54, "pub"}}),
                 "D|pub"},
                {0, "file without info", Cols({{0, "-rw-r--r--"}, {54, "read me.txt"}}), "F|read me.txt|0"},
                {0, "link: skipped", Cols({{0, "lrwxrwxrwx"}, {54, "bin"}}), ""},
                {0, "length 54", StartingWith('d', 54), ""},
                {0, "length 55", StartingWith('d', 55), "D|x"},
                {0, "length 1", "d", ""},
            }};
}

// The prefix dropped for 6011 and 6012 is the current directory set in TableContext, so changing
// it there changes these results. Type 6019 instead builds [group,member] from the text before
// .DIR: the first three characters, then up to three more. "1234567" loses its 7, and "AB" leaves
// the second part empty.
Family Vms()
{
    // .DIR makes a directory only in capitals and only with something before it; otherwise the
    // entry stays a file and keeps its semicolon and version.
    return {"VMS/RSX",
            {6011, 6012, 6019},
            {
                {6012, "directory below the current one", "USER1:[ANON]PUB.DIR;1      1/3   5-JAN-1996", "D|PUB"},
                {6011, "MultiNet reads the same", "USER1:[ANON]PUB.DIR;1      1/3   5-JAN-1996", "D|PUB"},
                {6019, "RSX: no prefix dropped", "USER1:[ANON]PUB.DIR;1      1/3   5-JAN-1996", "D|[USE,R1:]"},
                {0, "file keeps its version", "LOGIN.COM;3    2/3   5-JAN-1996", "F|LOGIN.COM;3|0|2/3   5-JAN-1996"},
                {6012, "file below the current one", "USER1:[ANON]NOTES.TXT;12   4/6   5-JAN-1996",
                 "F|NOTES.TXT;12|0|4/6   5-JAN-1996"},
                {6019, "RSX: UIC directory", "001002.DIR;1", "D|[001,002]"},
                {6019, "RSX: long text", "1234567.DIR;1", "D|[123,456]"},
                {6019, "RSX: short text", "AB.DIR;1", "D|[AB,]"},
                {0, "tab after the version", "A.TXT;1\t3/3", "F|A.TXT;1|0|3/3"},
                {0, "no version digits", "A.TXT;", "F|A.TXT;|0|"},
                {0, ".DIR only in capitals", "PUB.dir;1", "F|PUB.dir;1|0|"},
                {0, "just .DIR", ".DIR;1", "F|.DIR;1|0|"},
                {0, "continuation line", "          2/3   5-JAN-1996", ""},
                {0, "heading", "Directory USER1:[ANON]", ""},
                {0, "total", "Total of 3 files, 6/9 blocks.", ""},
                {0, "length 1: an empty name with its semicolon", ";", "F|;|0|"},
            }};
}

// The type starts at column 9 and the info at 19. In the PROFILE line "A1" stands at 18-19, so the
// info begins with the 1 and the A is lost. A blank in column 0 joins name and type without a dot,
// while the byte 0x01 there is dropped and the dot stays. No line here begins with the current
// directory of TableContext; that prefix has a test of its own.
Family Vm()
{
    return {"VM",
            {6004},
            {
                {0, "name and type joined, info from column 19",
                 "PROFILE  EXEC     A1 V   72   19   1  2/21/95 13:27:59",
                 "F|PROFILE.EXEC|0|1 V   72   19   1  2/21/95 13:27:59"},
                {0, "full-width name and type", "ABCDEFGH ABCDEFGH A1 F 80", "F|ABCDEFGH.ABCDEFGH|0|1 F 80"},
                {0, "line starting with a blank: blanks removed", Cols({{1, "ABC"}, {9, "DEF"}, {18, "A1 F 80"}}),
                 "F|ABCDEF|0|1 F 80"},
                {0, "stray byte first", Cols({{0, "\x01"}, {1, "ABC"}, {9, "DEF"}, {18, "A1 F 80"}}),
                 "F|ABC.DEF|0|1 F 80"},
                {0, "tab first", "\tABC DEF", ""},
                {0, "length 1", "A", "F|A|0|"},
                {0, "length 14", "PROFILE  EXECX", "F|PROFILE.EXECX|0|"},
            }};
}

// Two layouts share this table. A data set line has at least 55 characters, its name at column 54
// and columns 0-52 as info, hence the 45 blanks added to the eight letters of "Migrated". A member
// line needs column 9 to be blank if it reaches further, and its info starts at column 10.
Family Mvs()
{
    // Only the organisation at column 50 and the name at 54 vary, so a different result for PO and
    // PS can come from nothing else in the line.
    const auto dataSet = [](std::string_view dsorg, std::string_view name) {
        return Cols({{0, "WYNK01"}, {7, "3380K"}, {15, "1996/03/20"}, {27, "1"}, {31, "15"}, {35, "FB"}, {41, "80"},
                     {44, "6160"}, {50, dsorg}, {54, name}});
    };
    return {"MVS",
            {6018},
            {
                {0, "partitioned data set", dataSet("PO", "ALL.CNTL"), "D|ALL.CNTL"},
                {0, "sequential data set: info is columns 0-52", dataSet("PS", "README.TXT"),
                 "F|README.TXT|0|WYNK01 3380K   1996/03/20  1   15  FB    80 6160  PS "},
                {0, "member with statistics",
                 Cols({{0, "MEMBER1"}, {10, "01.01 96/01/05 96/01/05 12:00    10    10     0 ANON"}}),
                 "F|MEMBER1|0|01.01 96/01/05 96/01/05 12:00    10    10     0 ANON"},
                {0, "bare member", "MEMBER1", "F|MEMBER1|0"},
                {0, "migrated data set is listed by its name", Cols({{0, "Migrated"}, {54, "OLD.DATA"}}),
                 "F|OLD.DATA|0|Migrated" + std::string(45, ' ')},
                {0, "migrated line without a name", "Migrated", ""},
                {0, "column titles", "Volume Unit    Referred Ext Used Recfm Lrecl BlkSz Dsorg Dsname", ""},
                {0, "VSAM", Cols({{0, "WYNK02 3380K"}, {35, " VSAM "}, {54, "CLUSTER.DATA"}}), ""},
                {0, "not direct access", Cols({{0, "Not Direct Access Device"}, {54, "TAPE.DATA"}}), ""},
                {0, "leading blank", "  MEMBER1", ""},
                {0, "longer word: not a member", "SYS1.PROCLIB", ""},
                // Known ambiguity: a ten-character line ends before column 10 and is cut at 9.
                {0, "length 10", "ABCDEFGHIJ", "F|ABCDEFGHI|0"},
                {0, "length 1", "A", "F|A|0"},
                {0, "length 54: not a data set line, column 9 not blank", LineOf(54), ""},
                {0, "length 55 data set line", LineOf(55), "F|x|0|" + LineOf(53)},
            }};
}

// The prefix is the user id of TableContext with a dot after it, compared without regard to case.
// One separator after the name is consumed, so two blanks leave one at the front of the info: "
// PS" against "PS". PO counts only after a blank, so behind a tab it stays plain info.
Family MvsKnet()
{
    return {"MVS/KNET",
            {6024},
            {
                {0, "user prefix dropped, PO is a directory", "ANON.SOURCE.CNTL  PO  FB  80  3120", "D|SOURCE.CNTL"},
                {0, "prefix in small letters", "anon.data  PS", "F|data|0| PS"},
                {0, "another user's data set", "OTHER.DATA  PS", "F|OTHER.DATA|0| PS"},
                {0, "prefix without its dot", "ANONX.DATA PS", "F|ANONX.DATA|0|PS"},
                {0, "a tab before PO hides it", "ANON.X\tPO x", "F|X|0|PO x"},
                {0, "nothing after the prefix", "ANON.", ""},
                {0, "length 1", "A", "F|A|0|"},
            }};
}

// The minimum of two characters applies to the trimmed name, not to the line: " A" is two
// characters long and is still dropped, while "AB" passes. Blanks before the info are dropped as
// well, so text at column 24 or at 26 reads the same.
Family Spartacus()
{
    return {"Spartacus",
            {6029},
            {
                {0, "name in columns 0-22", Cols({{3, "PROFILE.EXEC"}, {24, "V 80  12  1996-01-05"}}),
                 "F|PROFILE.EXEC|0|V 80  12  1996-01-05"},
                {0, "blank inside the name", Cols({{0, "MY FILE"}, {26, "F 80"}}), "F|MY FILE|0|F 80"},
                {0, "one character", " A", ""},
                {0, "length 1", "A", ""},
                {0, "length 2", "AB", "F|AB|0|"},
            }};
}

// Only a line with *MEM and a name before it gives an entry, and that entry carries no info.
Family As400()
{
    return {"AS/400",
            {6017},
            {
                {0, "member", "MYPGM      *MEM", "F|MYPGM|0"},
                {0, "file object", "QSYS  77824 05/11/01 09:55:33 *FILE  MYFILE", ""},
                {0, "nothing before *MEM", "*MEM", ""},
                {0, "length 1", "A", ""},
            }};
}

// The second word decides: DIRECTORY and WORLD make directories, SESSION gives no entry, and FILE
// makes a file whose info starts with that word. A line of one word is a file with empty info.
Family R1000()
{
    return {"R1000",
            {6027},
            {
                {0, "directory", "TOOLS          DIRECTORY", "D|TOOLS"},
                {0, "world", "HOME    WORLD", "D|HOME"},
                {0, "session: skipped", "S_1            SESSION", ""},
                {0, "file", "NOTES          FILE    1234  01/05/96", "F|NOTES|0|FILE    1234  01/05/96"},
                {0, "length 1", "A", "F|A|0|"},
            }};
}

// A line counts with a digit at column 36 or 37 and at least 41 characters. "1234" at column 36
// ends at 39, which makes 40 characters and no entry; "12345" reaches column 40 and is enough.
Family Cyber()
{
    return {"Cyber",
            {6026},
            {
                {0, "digit at column 36", Cols({{3, "PROCFIL"}, {14, "INDIRECT"}, {25, "PUBLIC"}, {36, "12"}, {41, "96/01/05"}}),
                 "F|PROCFIL|0"},
                {0, "digit at column 37", Cols({{0, "DATA"}, {37, "5"}, {41, "x"}}), "F|DATA|0"},
                {0, "no digit", Cols({{0, "DATA"}, {36, "ab"}, {41, "x"}}), ""},
                {0, "length 40", Cols({{0, "DATA"}, {36, "1234"}}), ""},
                {0, "length 41", Cols({{0, "DATA"}, {36, "12345"}}), "F|DATA|0"},
                {0, "length 1", "A", ""},
            }};
}

// The info is always the 43 characters before column 43, so "    12" is filled up with 37 blanks.
// The name starts at the first nonblank from there and ends at the next blank, which drops the X
// after REPORT. The shortest accepted line, 45 characters, leaves two for the name.
Family Cp6()
{
    return {"CP-6",
            {6028},
            {
                {0, "name from column 43", Cols({{4, "12"}, {8, "96-01-05 12:00"}, {24, "96-01-05 12:00"}, {43, "REPORT"}}),
                 "F|REPORT|0|    12  96-01-05 12:00  96-01-05 12:00     "},
                {0, "blanks from column 43 skipped", Cols({{4, "12"}, {45, "REPORT X"}}),
                 "F|REPORT|0|    12" + std::string(37, ' ')},
                {0, "heading", Cols({{0, "Name"}, {20, "Last modified"}, {45, "x"}}), ""},
                {0, "count", Cols({{0, "12 files listed"}, {45, "x"}}), ""},
                {0, "account line", Cols({{0, "  :ACCT"}, {45, "x"}}), ""},
                {0, "length 44", LineOf(44), ""},
                {0, "length 45", LineOf(45), "F|xx|0|" + LineOf(43)},
                {0, "length 1", "A", ""},
            }};
}

// The kind is the character at column 1. The info starts at column 14 even in the middle of a
// field: the date fills columns 8-15, so only its "05" and the two blanks before the name remain.
Family Gcos()
{
    return {"GCOS",
            {6023},
            {
                {0, "directory", " d  12  96/01/05  SUBCAT", "D|SUBCAT"},
                {0, "file: info from column 14", " -  12  96/01/05  REPORT", "F|REPORT|0|05  "},
                {0, "other kind: skipped", " l  12  96/01/05  LINK", ""},
                {0, "three characters before the name", "x  REPORT", ""},
                {0, "length 1", "A", ""},
            }};
}

// Column 10 belongs to neither name nor info. Of ABCDEFGHIJKL the name keeps A to J, K is lost,
// and L at column 11 opens the info.
Family Tandem()
{
    return {"Tandem",
            {6030},
            {
                {0, "heading", "File         Code             EOF  Last Modification    Owner  RWEP", ""},
                {0, "file: name in columns 0-9, info from 11", "REPORT      101      1234 05-Jan-96 12:00 1,1   NUNU",
                 "F|REPORT|0| 101      1234 05-Jan-96 12:00 1,1   NUNU"},
                {0, "name longer than ten columns is cut", "ABCDEFGHIJKL 101", "F|ABCDEFGHIJ|0|L 101"},
                {0, "length 1", "A", "F|A|0|"},
            }};
}

// The order of these rows is part of the test: a header gives no entry but sets the section in the
// parser state, and the rows after it are read by that section's rule. The table opens with a
// header, so it also holds when other families' lines went through the same state before it. Links
// come out as directories because TableContext asks for that.
Family Vos()
{
    // A line needs at least 21 characters to count. The name is the last word, except for a link,
    // where it is the word before the arrow.
    return {"VOS",
            {6031},
            {
                {0, "files header", "Files: 2  Blocks: 4", ""},
                {0, "file in the files section", "w        4  96-01-05 12:00:00  report.txt",
                 "F|report.txt|0|w        4  96-01-05 12:00:00  "},
                // Known ambiguity: a name that is the whole line is its own info.
                {0, "a whole-line name", "averyveryverylongname.txt", "F|averyveryverylongname.txt|0|averyveryverylongname.txt"},
                {0, "length 20: too short", LineOf(20), ""},
                {0, "length 21", LineOf(21), "F|" + LineOf(21) + "|0|" + LineOf(21)},
                {0, "directories header", "Dirs: 1", ""},
                {0, "directory", "m           96-01-05 12:00:00  tools", "D|tools"},
                {0, "links header", "Links: 1", ""},
                {0, "link: its own name, not the target", "w  96-01-05 12:00:00  mylink  ->  target", "D|mylink"},
                {0, "link without an arrow", "w  96-01-05 12:00:00  other", "D|other"},
            }};
}

} // namespace

// The names must match the strings passed to CheckFamily exactly. A lookup that finds nothing
// records a failure and goes on with the first family, so that one must exist.
const std::vector<Family> &AllFamilies()
{
    // Built on the first call and kept until the program ends, so references to a family stay
    // valid between calls. The order here is also the order of lines in the test that reads all
    // tables as one stream; that test joins lines with line breaks, so no sample line may contain
    // one.
    static const std::vector<Family> families = {
        DirectoryMarker(), SlashSuffix(), PcTcp(),   TwoColumn(), Fixed83(), Os9(),    Column54(),
        Vms(),             Vm(),          Mvs(),     MvsKnet(),   Spartacus(), As400(), R1000(),
        Cyber(),           Cp6(),         Gcos(),    Tandem(),    Vos(),
    };
    return families;
}

} // namespace ruletables
