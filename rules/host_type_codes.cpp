/*
 * Maps host type codes to display names through one fixed table, where HostTypeName takes
 * kFirstHostType off a code that IsKnownHostType has accepted, so 6010 gives row 10, "UNIX
 * (standard)".
 */
#include "rules/host_type_codes.h"

// Row order must stay code order. Too few names would still compile and leave null pointers in the
// last rows.
const std::array<const char *, kHostTypeCount> HostTypeNames = {
    "Automatic detect",   "Chameleon",        "FTP PC/TCP",         "IBM PC TCP/IP",   "IBM VM",
    "KA9Q/NOS",           "NCSA/CUTCP",       "SI NT FTPD",         "Super TCP",       "Unisys 5000 (EXOS)",
    "UNIX (standard)",    "VMS MultiNet",     "VMS UCX",            "WinQVT/Net",      "MAC NCSA",
    "Tessivane FTPing",   "Microsoft NT",     "IBM AS/400",         "IBM MVS",         "PDP11 RSX11M",
    "Sun Solaris",        "OS/9",             "Quorvath",           "BULL GCOS",       "IBM MVS/KNET",
    "Amiga",              "CDC Cyber",        "IBM R1000",          "BULL CP6",        "IBM Spartacus KNET",
    "Tandem",             "Stratus VOS",      "HP/3000",            "SkyNet",          "WFTPD",
    "NetWare v4",         "PCNFS-Pro",        "TGV MultiNet",
};

bool IsKnownHostType(HostType type)
{
    return type >= kFirstHostType && type <= kLastHostType;
}

const char *HostTypeName(HostType type)
{
    return HostTypeNames[IsKnownHostType(type) ? type - kFirstHostType : 0];
}
