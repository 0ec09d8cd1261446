#include "engine/host_types.h"

#include "config/settings.h"
#include "log/message_log.h"
#include "engine/session.h"



namespace {

struct TokenRule {
    std::string_view token;
    HostType type;
};

// Greeting tokens, case-sensitive, tried in this order. The more specific
// products come before the short tokens that their banners also contain
// (a Spartacus KNET or SkyNet banner must not be taken for anything later).
constexpr TokenRule kBannerRules[] = {
    {"Spartacus KNET", kHostIbmSpartacusKnet},
    {"NetWare v4", kHostNetWare4},
    {"SkyNet FTP", kHostSkyNet},
    {" WFTPD ", kHostWftpd},
    {"Novell LAN W", kHostSuperTcp},
    {"(EXOS", kHostUnisysExos},
    {"KNET/MVS", kHostIbmMvsKnet},
    {"RSX", kHostPdp11Rsx11m},
    {"N1BEE", kHostKa9qNos},
    {"IBM OS/2 TCP/IP", kHostIbmPcTcpIp},
    {" hobbes ", kHostWinQvtNet},
    {" OS-9 ", kHostOs9},
    {"GCOS", kHostBullGcos},
    {"BULL", kHostBullGcos},
    {"Amiga ", kHostAmiga},
    {"JNOS", kHostKa9qNos},
    {"Rational FTP", kHostIbmR1000},
    {"CP-6 FTP", kHostBullCp6},
};

// SYST tokens, searched in the lower-cased reply line in this order. The
// order settles replies that hold several tokens: "unix" before
// "windows [multinet", "mvs" before "vms", and the short "vos" near the end.
constexpr TokenRule kSystRules[] = {
    {"windows_nt", kHostMicrosoftNt},
    {"netware v4", kHostNetWare4},
    {" pc ", kHostQuorvath},
    {"macos peter", kHostTessivaneFtping},
    {"os/2 operating", kHostIbmPcTcpIp},
    {"ultrix", kHostUnix},
    {"unix", kHostUnix},
    {"mvs", kHostIbmMvs},
    {"qvt", kHostWinQvtNet},
    {"ncsa", kHostNcsaCutcp},
    {"chameleon", kHostChameleon},
    {"netmanage", kHostChameleon},
    {"windows [multinet", kHostTgvMultiNet},
    {"vms", kHostVmsUcx}, // MultiNet when the line also says so, below
    {"os/400", kHostIbmAs400},
    {" mts sys", kHostIbmPcTcpIp},
    {" vm is ", kHostIbmVm},
    {"vos", kHostStratusVos},
    {"tandem", kHostTandem},
};

bool Contains(std::string_view line, std::string_view token)
{
    return line.find(token) != std::string_view::npos;
}

// ASCII only: reply lines are bytes, and a locale must not change what matches.
std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool HasContinuationMark(std::string_view line)
{
    return line.size() > 3 && line[3] == '-';
}

// Tells the last line of a multi-line reply the way the reply reader does:
// the first line that carries the reply's code without a "-" after it; lines
// without a valid code, or with other codes, are only text in between.
class ReplyEndTracker {
public:
    bool IsLastLine(int code, std::string_view line)
    {
        const bool valid = code >= 100 && code <= 599;
        if (first_) {
            first_ = false;
            if (valid)
                replyCode_ = code;
            // A first line without "-" is a one-line reply, whatever its code:
            // waiting for more after a garbage answer would only run into the time-out.
            return !HasContinuationMark(line);
        }
        if (replyCode_ == 0 && valid)
            replyCode_ = code;
        return valid && code == replyCode_ && !HasContinuationMark(line);
    }

private:
    bool first_ = true;
    int replyCode_ = 0;
};

void ScanHelpLine(Session &session, std::string_view line)
{
    if (Contains(line, "MKD")) // "XMKD" counts too
        session.features.mkdEnabled = true;
    if (Contains(line, "RMD"))
        session.features.rmdEnabled = true;
    if (Contains(line, "RNFR"))
        session.features.renameEnabled = true;
    if (Contains(line, "DELE"))
        session.features.deleteEnabled = true;
}

void SetCommandFlags(Session &session, bool mkd, bool rmd, bool rename, bool dele)
{
    session.features.mkdEnabled = mkd;
    session.features.rmdEnabled = rmd;
    session.features.renameEnabled = rename;
    session.features.deleteEnabled = dele;
}

// Servers whose command set is known without asking: returns true when the
// flags are settled and HELP is not to be sent.
bool ApplyPresetCommands(Session &session, HostType type)
{
    switch (type) {
    case kHostSunSolaris:
        SetCommandFlags(session, true, true, true, true);
        return true;
    case kHostKa9qNos:
        SetCommandFlags(session, true, true, false, true);
        session.features.useCdup = false;
        return true;
    case kHostCdcCyber:
        SetCommandFlags(session, false, false, false, true);
        session.features.useCdup = false;
        return true;
    case kHostIbmR1000:
    case kHostBullCp6:
        SetCommandFlags(session, false, false, false, true);
        return true;
    default:
        return false;
    }
}

// Sends HELP, lets its first line name the kind, and collects the commands
// it lists. The last line of the reply is never scanned: a one-line
// "214 ..." is a refusal or a summary, not a command list.
void AskHelp(Session &session, const ServerCommandPort &port)
{
    if (port.sendCommandLine("HELP") == -1)
        return;
    int code = port.readReplyLine();
    const std::string firstLine = port.replyLine();
    HostType &type = session.profile->hostType;
    if (type == kHostAutoDetect) {
        type = HostTypeFromHelpReply(firstLine);
        LogFormatted("Host type (3): %s", HostTypeName(type));
    } else if (type == kHostNcsaCutcp && Contains(firstLine, "MACB")) {
        type = kHostMacNcsa;
        LogFormatted("Host type (4): %s", HostTypeName(type));
    }

    ReplyEndTracker end;
    std::string line = firstLine;
    while (code != 421 && !end.IsLastLine(code, line)) {
        ScanHelpLine(session, line);
        code = port.readReplyLine();
        line = port.replyLine();
    }
}

} // namespace

void ResetServerFeatures(Session &session)
{
    session.features = ServerFeatures{};
}

void ClearServerCommands(Session &session)
{
    SetCommandFlags(session, false, false, false, false);
    session.features.useCdup = true;
}

void NoteLogonComplete(Session &session, HostType profileType)
{
    session.features.listingOptionsRefused = false;
    if (profileType == kHostPdp11Rsx11m) {
        session.features.serverIdentified = true;
        session.features.deleteEnabled = true;
    } else {
        session.features.serverIdentified = false;
    }
}

HostType HostTypeFromBanner(std::string_view line)
{
    for (const TokenRule &rule : kBannerRules) {
        if (Contains(line, rule.token))
            return rule.type;
    }
    return kHostAutoDetect;
}

HostType HostTypeFromSystReply(std::string_view line)
{
    const std::string lower = LowerAscii(line);
    for (const TokenRule &rule : kSystRules) {
        if (!Contains(lower, rule.token))
            continue;
        if (rule.type == kHostVmsUcx && Contains(lower, "multinet"))
            return kHostVmsMultiNet;
        return rule.type;
    }
    return kHostAutoDetect;
}

HostType HostTypeFromHelpReply(std::string_view firstLine)
{
    if (Contains(firstLine, "NCSA") || Contains(firstLine, "CUTCP"))
        return kHostNcsaCutcp;
    if (Contains(firstLine, "MACB"))
        return kHostMacNcsa;
    if (firstLine.starts_with("214-PC FTP server") || Contains(firstLine, "QVT"))
        return kHostWinQvtNet;
    return kHostUnix;
}

HostType DetectHostFromBanner(Session &session, std::string_view line)
{
    HostType &type = session.profile->hostType;
    if (type != kHostAutoDetect)
        return type;
    type = HostTypeFromBanner(line);
    if (type != kHostAutoDetect)
        LogFormatted("Host type (1): %s", HostTypeName(type));
    return type;
}

std::optional<RemoteButtonStates> IdentifyServer(Session &session, const ServerCommandPort &port)
{
    ClearServerCommands(session);
    HostType &type = session.profile->hostType;

    const bool automatic = type == kHostAutoDetect;
    int systClass = 0;
    if (automatic) {
        systClass = port.sendCommand("SYST");
        if (systClass == 2) {
            const std::string line = port.replyLine();
            // An RSX-11M server is settled by its SYST alone: no HELP, only DELE.
            if (Contains(line, "RSX")) {
                type = kHostPdp11Rsx11m;
                session.features.deleteEnabled = true;
                session.features.serverIdentified = true;
                return std::nullopt;
            }
            type = HostTypeFromSystReply(line);
            if (type != kHostAutoDetect)
                LogFormatted("Host type (2): %s", HostTypeName(type));
        }
    }
    if (!automatic || systClass != 2)
        LogFormatted("Host type (I): %s", HostTypeName(type));

    if (!ApplyPresetCommands(session, type))
        AskHelp(session, port);

    // VM takes DELE and RNFR whether or not its HELP lists them.
    if (type == kHostIbmVm) {
        session.features.deleteEnabled = true;
        session.features.renameEnabled = true;
    }
    session.features.serverIdentified = true;
    return RemoteButtonStates{session.features.mkdEnabled, session.features.rmdEnabled, session.features.renameEnabled,
                              session.features.deleteEnabled};
}
