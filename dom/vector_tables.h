// The tables the vector paths and the byte loops share, so that each is written once.
#pragma once

namespace kestrix::detail::vectors {

// ----- the kinds of bytes the masks tell -----

enum : unsigned char { kText = 1, kValue = 2, kBlank = 4, kName = 8 };

// The kinds of the 128 ASCII bytes.
struct AsciiKinds {
    alignas(64) unsigned char of[128] = {};
    constexpr AsciiKinds() {
        for (int c = 0; c < 128; ++c) {
            const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                              c == '.' || c == '-';
            of[c] = static_cast<unsigned char>(((c == '<' || c == '&' || c == ']') ? kText : 0) |
                                               ((c == '"' || c == '<' || c == '&') ? kValue : 0) |
                                               (c <= ' ' ? kBlank : 0) |
                                               (name ? kName : 0));
        }
    }
};
inline constexpr AsciiKinds kAscii;

// ----- UTF-8 checked a block at a time -----
//
// By looking up, for every byte, which faults its first two nibbles and the one before it
// allow, after "Validating UTF-8 In Less Than One Instruction Per Byte" (Keiser and Lemire,
// 2021). Each bit stands for one fault; a byte is wrong when a bit is set in all three tables.
inline constexpr char kTooShort = 1 << 0;   // a lead byte or ASCII after a lead byte
inline constexpr char kTooLong = 1 << 1;    // a continuation after ASCII
inline constexpr char kOverlong3 = 1 << 2;  // E0 80..9F
inline constexpr char kTooLarge = 1 << 3;   // above U+10FFFF
inline constexpr char kSurrogate = 1 << 4;  // ED A0..BF
inline constexpr char kOverlong2 = 1 << 5;  // C0, C1
inline constexpr char kTooLarge1000 = 1 << 6;
inline constexpr char kOverlong4 = 1 << 6;  // F0 80..8F
inline constexpr char kTwoConts = static_cast<char>(1 << 7);  // a continuation after one
inline constexpr char kCarry = kTooShort | kTooLong | kTwoConts;
inline constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
inline constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;

// A table of 16 bytes in each 16-byte lane of a vector, as the byte shuffles look up within
// a lane; the AVX2 path takes the first two lanes.
struct Lanes {
    alignas(64) char bytes[64];
};

constexpr Lanes InEveryLane(const char (&table)[16]) {
    Lanes lanes{};
    for (int i = 0; i < 64; ++i) lanes.bytes[i] = table[i % 16];
    return lanes;
}

// The faults a byte's high nibble allows when it is the first byte of a pair, its low
// nibble, and the second byte's high nibble.
inline constexpr Lanes kByte1High = InEveryLane({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                                 kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts,
                                                 kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                                                 kTooShort | kTooLarge | kTooLarge1000 | kOverlong4});
inline constexpr Lanes kByte1Low = InEveryLane({kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2,
                                                kCarry, kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge,
                                                kLarge, kLarge, kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge});
inline constexpr Lanes kByte2High = InEveryLane({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                                 kTooShort, kTooShort, kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                                 kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
                                                 kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
                                                 kTooShort});
// Tab, line feed and carriage return at their own places.
inline constexpr Lanes kBlanks = InEveryLane({-1, -1, -1, -1, -1, -1, -1, -1, -1, 0x9, 0xA, -1, -1, 0xD, -1, -1});

}  // namespace kestrix::detail::vectors
