/*
 * Runs a modal About dialog and supplies its picture and texts. ShowAboutBox hands NV_AboutMsgProc
 * to the dialog; its Init case decodes the bitmap into aboutPicture, draws it through
 * PlacePicture, then fills the text controls. aboutPicture is the state these steps share, so it
 * has to be set before drawing and is emptied once the dialog has returned. The decoding,
 * placement and text functions touch no window and get what varies as arguments.
 */
#include "shell/about_box.h"
#include "transfer/transfer_series.h"

#include "platform/system_info.h"
#include "platform/ui/picture.h"
#include "resources/bitmaps.h"
#include "resources/dialogs.h"
#include "dialogs/dialog_helpers.h"
#include "resources/help_topics.h"
#include "shell/startup.h"

#include <cstring>

namespace {

constexpr size_t kInfoHeaderSize = 40;
constexpr uint32_t kUncompressed = 0; // BI_RGB

// The picture while the box is open.
std::optional<IndexedPicture> aboutPicture;

// Builds the value from the last byte down, so it is little-endian on any host: bytes 28 00 00 00
// give 40. There is no bounds check here; the caller makes sure that at + 4 bytes exist.
uint32_t ReadU32(std::string_view bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

uint16_t ReadU16(std::string_view bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// One axis of the placement.
void PlaceAxis(int frame, int picture, int &sourceStart, int &sourceLength, int &at)
{
    // A frame of 100 and a picture of 60 show all 60 pixels from offset 20; equal sizes give
    // offset 0.
    if (frame >= picture) {
        sourceStart = 0;
        sourceLength = picture;
        at = (frame - picture) / 2;
    } else {
        // A frame of 60 and a picture of 100 show source pixels 20 to 79 from the frame's edge.
        sourceStart = (picture - frame) / 2;
        sourceLength = frame;
        at = 0;
    }
}

void ShowAboutPicture(WindowHandle dialog)
{
    WindowHandle frame = GetControl(dialog, kIdAboutPicture);
    // Without a decoded picture the box still opens, and its texts are still filled in.
    if (!frame || !aboutPicture)
        return;
    Rect size = GetClientRect(frame);
    PicturePlacement place = PlacePicture(size.width, size.height, aboutPicture->width, aboutPicture->height);
    ShowPicture(frame, *aboutPicture, place.source, place.at);
}

void FillAboutTexts(WindowHandle dialog)
{
    bool threaded = useWorkerThreads != 0;
    SetControlText(GetControl(dialog, kIdAboutVersion), AboutVersionLine());
    SetControlText(GetControl(dialog, kIdAboutPlatform), AboutPlatformLine(DescribeSystem(), threaded));
    SetControlText(GetControl(dialog, kIdAboutCoprocessor), "Present");
    SetControlText(GetControl(dialog, kIdAboutMemory), AboutMemoryLine(QueryMemoryStatus(), threaded));
    SetControlText(GetControl(dialog, kIdAboutDisk), AboutDiskLine(FreeDiskBytes(".")));
}

} // namespace

intptr_t ShowAboutBox(WindowHandle owner)
{
    const DialogTemplate *about = FindDialogTemplate("DLG_ABOUT");
    intptr_t result = about ? RunDialog(*about, owner, NV_AboutMsgProc) : 0;
    aboutPicture.reset();
    return result;
}

intptr_t NV_AboutMsgProc(WindowHandle dialog, const Message &message)
{
    // The picture's frame and the two bars are black.
    if (message.kind == MessageKind::ControlColor &&
        (message.id == kIdAboutPicture || message.id == kIdAboutUpperBar || message.id == kIdAboutLowerBar)) {
        message.dc->brush = Color{0, 0, 0};
        return 1;
    }
    // CommonCase comes before the switch, so a message it handles never reaches the cases below.
    if (intptr_t result = 0; CommonCase(dialog, message, kHelpAbout, result))
        return result;
    switch (message.kind) {
    case MessageKind::Init:
        CenterDialog(dialog);
        aboutPicture = ReadDeviceIndependentBitmap(FindBitmapResource("NV_BMP"));
        ShowAboutPicture(dialog);
        FillAboutTexts(dialog);
        return 1;
    case MessageKind::Command:
        if (message.id == kIdOkButton)
            EndDialog(dialog, 1);
        else if (message.id == kIdCancelButton)
            EndDialog(dialog, 0);
        return 1;
    default:
        return 0;
    }
}

unsigned BitmapColourCount(uint32_t coloursUsed, uint16_t bitsPerPixel)
{
    // A nonzero count is returned unchecked, whatever the depth; ReadDeviceIndependentBitmap
    // rejects more than 256.
    if (coloursUsed != 0)
        return coloursUsed;
    switch (bitsPerPixel) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

std::optional<IndexedPicture> ReadDeviceIndependentBitmap(std::string_view bytes)
{
    // Covers the fixed-offset header reads below, the last of which ends at byte 36.
    if (bytes.size() < kInfoHeaderSize)
        return std::nullopt;
    uint32_t headerSize = ReadU32(bytes, 0);
    int32_t width = static_cast<int32_t>(ReadU32(bytes, 4));
    int32_t height = static_cast<int32_t>(ReadU32(bytes, 8));
    uint16_t bits = ReadU16(bytes, 14);
    uint32_t compression = ReadU32(bytes, 16);
    uint32_t coloursUsed = ReadU32(bytes, 32);
    // Beyond any picture an About box shows; keeps the sizes below far from overflow.
    constexpr int32_t kMaxSide = 4096;
    // A longer header is accepted because the colour table is found through headerSize. The height
    // limits also make negating it below safe from overflow.
    if (headerSize < kInfoHeaderSize || headerSize > bytes.size() || compression != kUncompressed ||
        (bits != 1 && bits != 4 && bits != 8) || width <= 0 || width > kMaxSide || height == 0 ||
        height < -kMaxSide || height > kMaxSide)
        return std::nullopt;
    unsigned colours = BitmapColourCount(coloursUsed, bits);
    if (colours > 256u)
        return std::nullopt;
    bool topDown = height < 0;
    int rows = topDown ? -height : height;
    // Stored rows are padded to a multiple of 4 bytes: 10 pixels of 4 bits are 40 bits, which take
    // 8 bytes.
    size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    size_t tableAt = headerSize, pixelsAt = tableAt + size_t{colours} * 4;
    // This one check bounds every palette and pixel read that follows; extra bytes at the end are
    // allowed.
    if (pixelsAt + stride * static_cast<size_t>(rows) > bytes.size())
        return std::nullopt;

    IndexedPicture picture;
    picture.width = width;
    picture.height = rows;
    for (unsigned i = 0; i < colours; ++i) {
        size_t at = tableAt + size_t{i} * 4; // blue, green, red, unused
        picture.palette.push_back({static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                                   static_cast<uint8_t>(bytes[at])});
    }
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(rows));
    const unsigned perByte = 8 / bits, mask = (1u << bits) - 1;
    for (int y = 0; y < rows; ++y) {
        // Bottom-up rows are turned over here: of 3 rows, output row 0 comes from stored row 2.
        size_t rowAt = pixelsAt + stride * static_cast<size_t>(topDown ? y : rows - 1 - y);
        for (int x = 0; x < width; ++x) {
            unsigned byte = static_cast<unsigned char>(bytes[rowAt + static_cast<size_t>(x) / perByte]);
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0.
            unsigned shift = 8 - bits * (static_cast<unsigned>(x) % perByte + 1);
            picture.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((byte >> shift) & mask);
        }
    }
    return picture;
}

PicturePlacement PlacePicture(int frameWidth, int frameHeight, int pictureWidth, int pictureHeight)
{
    PicturePlacement place;
    PlaceAxis(frameWidth, pictureWidth, place.source.x, place.source.width, place.at.x);
    PlaceAxis(frameHeight, pictureHeight, place.source.y, place.source.height, place.at.y);
    return place;
}

// kProgramVersion has blanks of its own, so two follow "Version" and one ends the text.
std::string AboutVersionLine() { return std::string("Version ") + kProgramVersion; }

std::string AboutPlatformLine(const SystemDescription &system, bool threaded)
{
    std::string line = system.systemName.empty() ? "unknown" : system.systemName;
    if (!system.release.empty())
        line += " " + system.release;
    line += " ";
    if (threaded)
        line += "(threaded) ";
    // The blank already added and the one in " - " put two before the dash: "X 1  - 4 m CPUs".
    line += " - " + std::to_string(system.processors) + " ";
    line += system.machine.empty() ? "unknown" : system.machine;
    line += system.processors > 1 ? " CPUs" : " CPU";
    return line;
}

std::string AboutMemoryLine(const std::optional<MemoryStatus> &memory, bool threaded)
{
    if (!threaded)
        return "1024 KB Free";
    MemoryStatus m = memory.value_or(MemoryStatus{});
    return "Tot:" + std::to_string(m.totalBytes / 1024) + "k Avl:" + std::to_string(m.availableBytes / 1024) + "k";
}

std::string AboutDiskLine(std::optional<uint64_t> freeBytes)
{
    // An unknown amount reads as 0, and part of a kilobyte is dropped: 2047 bytes give 1.
    return std::to_string(freeBytes.value_or(0) / 1024) + " KB Free";
}
