// The four 3D stages: tunnel, credits, flower and city, each a scene with the overlay pictures
// that the song's sync value picks.
#pragma once

#include <cstdint>

#include "pictures/bitmap.h"
#include "platform/binfiledir.h"

extern CBitmap tunnelPictures[3][10];
extern CBitmap creditPictures[6];
extern CBitmap greetPictures[22];

void SetupTunnel(binfiledir* directory);
void SetupCredits(binfiledir* directory);
void SetupFlower(binfiledir* directory);
void SetupCity(binfiledir* directory);

void StartTunnel(double now);
void StartCredits(double now);
void StartFlower(double now);
void StartCity(double now);

void DrawTunnel(double now, std::uint32_t* frame);
void DrawCredits(double now, std::uint32_t* frame);
void DrawFlower(double now, std::uint32_t* frame);
void DrawCity(double now, std::uint32_t* frame);

// What the frame routines draw over their scenes for the song's sync value: the tunnel a column
// of group ((sync & 0xF0) >> 4) - 1 from (190, 5), lines 0 to (sync & 0xF); the credits picture
// (sync & 0xF) - 1 at (0, 180), none for 0; the flower the greeting sync at the lower right corner.
void DrawTunnelOverlay(int sync, std::uint32_t* frame);
void DrawCreditsOverlay(int sync, std::uint32_t* frame);
void DrawFlowerOverlay(int sync, std::uint32_t* frame);
