#pragma once
// The About box: version, platform, memory and disk space beside the picture
// "NV_BMP". The texts and the picture's placement are worked out by the pure
// functions below, which the dialog procedure puts on the screen.
#include "platform/ui/window.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct IndexedPicture;
struct MemoryStatus;
struct SystemDescription;

inline constexpr const char *kProgramVersion = " v3.34b ";

// Controls of DLG_ABOUT.
inline constexpr int kIdAboutPicture = 951;
inline constexpr int kIdAboutVersion = 921;
inline constexpr int kIdAboutPlatform = 919;
inline constexpr int kIdAboutMemory = 914;
inline constexpr int kIdAboutCoprocessor = 916;
inline constexpr int kIdAboutDisk = 918;
inline constexpr int kIdAboutUpperBar = 952;
inline constexpr int kIdAboutLowerBar = 953;

// Runs DLG_ABOUT modally over owner; 1 after OK, 0 when closed.
intptr_t ShowAboutBox(WindowHandle owner);
intptr_t NV_AboutMsgProc(WindowHandle dialog, const Message &message);

// Colours in a bitmap's table: the header's count of colours used when it is
// not 0, else 2, 16 or 256 for 1, 4 or 8 bits a pixel, and 0 for any other depth.
unsigned BitmapColourCount(uint32_t coloursUsed, uint16_t bitsPerPixel);
// The picture in a device-independent bitmap of 1, 4 or 8 bits a pixel, rows
// from the top; nothing for any other kind or for bytes that do not hold one.
std::optional<IndexedPicture> ReadDeviceIndependentBitmap(std::string_view bytes);

// Where the picture goes in its frame, each way on its own: centred when the
// frame is larger, its centre part when the frame is smaller.
struct PicturePlacement {
    Rect source; // picture pixels shown
    Point at;    // where they go in the frame
};
PicturePlacement PlacePicture(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight);

// "Version %s" with the version text.
std::string AboutVersionLine();
// System name and release, "(threaded) " with worker threads, then " - ",
// the processors, the machine and " CPU" or " CPUs".
std::string AboutPlatformLine(const SystemDescription &system, bool threaded);
// "Tot:%luk Avl:%luk" with worker threads, else "1024 KB Free".
std::string AboutMemoryLine(const std::optional<MemoryStatus> &memory, bool threaded);
// "%lu KB Free".
std::string AboutDiskLine(std::optional<uint64_t> freeBytes);
