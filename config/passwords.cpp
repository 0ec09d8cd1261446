// The scrambled form of stored passwords. It keeps a password from being read
// at a glance in the file; it is no protection against anyone who has the
// file and this program (the file is created readable by its owner only).
#include "config/settings_store.h"

#include <array>

namespace {

// One offset per password position (passwords have at most 78 characters);
// a longer text would start the sequence again.
constexpr std::array<unsigned char, 78> kOffsets = {
    0x6B, 0x6A, 0xC0, 0x18, 0xAA, 0x37, 0x35, 0x65, 0xC6, 0x31, 0x54, 0x72, 0x79,
    0x0F, 0xA9, 0x39, 0xAE, 0x75, 0x2E, 0x5D, 0x31, 0x1B, 0xCB, 0x07, 0x8C, 0x27,
    0x1E, 0x76, 0x6D, 0xB5, 0xA2, 0x18, 0x70, 0x60, 0x9A, 0x97, 0xEB, 0x5D, 0x73,
    0xA6, 0x73, 0x69, 0x67, 0xD0, 0xA8, 0x5C, 0x32, 0xDE, 0x18, 0x9F, 0x22, 0x2E,
    0x9C, 0x7F, 0xD4, 0x07, 0x37, 0xB8, 0x17, 0x3B, 0xDB, 0x20, 0x83, 0xA4, 0xB5,
    0x76, 0x04, 0xFE, 0xD9, 0x1A, 0xEB, 0x47, 0x34, 0xF4, 0xC9, 0x6C, 0x16, 0x7F,
};

unsigned char OffsetAt(size_t i) { return kOffsets[i % kOffsets.size()]; }

// The value of a capital hex digit, or -1.
int DigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Only this exact spelling keeps its password in the clear (so "Anonymous",
// which still gets the e-mail prompt, has its password scrambled).
bool IsClearUser(std::string_view userId) { return userId == "anonymous"; }

} // namespace

std::string EncodePassword(std::string_view userId, std::string_view password)
{
    if (IsClearUser(userId))
        return std::string(password);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string stored;
    stored.reserve(password.size() * 2);
    for (size_t i = 0; i < password.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(static_cast<unsigned char>(password[i]) + OffsetAt(i));
        stored += kHex[b >> 4];
        stored += kHex[b & 0x0F];
    }
    return stored;
}

std::string DecodePassword(std::string_view userId, std::string_view stored)
{
    if (IsClearUser(userId))
        return std::string(stored);
    std::string password;
    password.reserve(stored.size() / 2);
    for (size_t k = 0; 2 * k + 1 < stored.size(); ++k) {
        const int high = DigitValue(stored[2 * k]);
        const int low = DigitValue(stored[2 * k + 1]);
        if (high < 0 || low < 0)
            break; // a damaged value: keep what was whole before it
        const unsigned char b = static_cast<unsigned char>(high * 16 + low - OffsetAt(k));
        if (b == 0)
            break; // a password is a C string on the wire
        password += static_cast<char>(b);
    }
    return password;
}
