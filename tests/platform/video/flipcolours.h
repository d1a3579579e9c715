// The page colours of flipdemo, shared with its test.
#pragma once

#include <cstdint>

constexpr int flipHold = 14;  // refreshes per page: 0.2 s at 70 Hz

constexpr std::uint32_t flipColours[16] = {
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x800000,
    0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xFF8000, 0x80FF00, 0x0080FF,
};

constexpr std::uint32_t flipTop(int page) { return flipColours[page % 16]; }
constexpr std::uint32_t flipBottom(int page) { return flipColours[(page + 5) % 16]; }
