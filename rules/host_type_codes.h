#pragma once
// The codes of the kinds of server, as a profile stores them ("TYPE") and the
// Host Type combo boxes carry them, and their display names. Plain numbers
// and names, at the bottom of the program, so that the listing rules, the
// settings and the engine all name a kind the same way.
#include <array>
#include <cstddef>
#include <cstdint>

using HostType = uint32_t;

inline constexpr HostType kHostAutoDetect = 6000; // still to be detected
inline constexpr HostType kHostChameleon = 6001;
inline constexpr HostType kHostFtpPcTcp = 6002;
inline constexpr HostType kHostIbmPcTcpIp = 6003;
inline constexpr HostType kHostIbmVm = 6004;
inline constexpr HostType kHostKa9qNos = 6005;
inline constexpr HostType kHostNcsaCutcp = 6006;
inline constexpr HostType kHostSiNtFtpd = 6007;
inline constexpr HostType kHostSuperTcp = 6008;
inline constexpr HostType kHostUnisysExos = 6009;
inline constexpr HostType kHostUnix = 6010;
inline constexpr HostType kHostVmsMultiNet = 6011;
inline constexpr HostType kHostVmsUcx = 6012;
inline constexpr HostType kHostWinQvtNet = 6013;
inline constexpr HostType kHostMacNcsa = 6014;
inline constexpr HostType kHostTessivaneFtping = 6015;
inline constexpr HostType kHostMicrosoftNt = 6016;
inline constexpr HostType kHostIbmAs400 = 6017;
inline constexpr HostType kHostIbmMvs = 6018;
inline constexpr HostType kHostPdp11Rsx11m = 6019;
inline constexpr HostType kHostSunSolaris = 6020;
inline constexpr HostType kHostOs9 = 6021;
inline constexpr HostType kHostQuorvath = 6022;
inline constexpr HostType kHostBullGcos = 6023;
inline constexpr HostType kHostIbmMvsKnet = 6024;
inline constexpr HostType kHostAmiga = 6025;
inline constexpr HostType kHostCdcCyber = 6026;
inline constexpr HostType kHostIbmR1000 = 6027;
inline constexpr HostType kHostBullCp6 = 6028;
inline constexpr HostType kHostIbmSpartacusKnet = 6029;
inline constexpr HostType kHostTandem = 6030;
inline constexpr HostType kHostStratusVos = 6031;
inline constexpr HostType kHostHp3000 = 6032;
inline constexpr HostType kHostSkyNet = 6033;
inline constexpr HostType kHostWftpd = 6034;
inline constexpr HostType kHostNetWare4 = 6035;
inline constexpr HostType kHostPcnfsPro = 6036;
inline constexpr HostType kHostTgvMultiNet = 6037;

inline constexpr HostType kFirstHostType = kHostAutoDetect;
inline constexpr HostType kLastHostType = kHostTgvMultiNet;

inline constexpr size_t kHostTypeCount = kLastHostType - kFirstHostType + 1;

// Display names indexed by code minus 6000, in code order (the Host Type combo
// boxes list them in this order, each row carrying its code).
extern const std::array<const char *, kHostTypeCount> HostTypeNames;

bool IsKnownHostType(HostType type);

// The display name of a code; a code outside 6000..6037 (a hand-edited
// initialisation file) is shown as "Automatic detect" rather than read past the table.
const char *HostTypeName(HostType type);
