// Writes a project as a 3D Studio file: nested chunks (16-bit id, 32-bit length that counts the
// 6-byte header, payload, children) under one "Main" chunk, little-endian throughout.
#pragma once

#include "encoders.h"
#include "project.h"

// Chunk ids, by the names 3D Studio gives them.
enum ChunkId : uint16_t {
  chunkRgbFloat = 0x0010,
  chunkRgbByte = 0x0011,
  chunkPercent = 0x0030,
  chunkVersion = 0x0002,
  chunkMasterScale = 0x0100,
  chunkMain = 0x4D4D,
  chunkEditor = 0x3D3D,
  chunkMeshVersion = 0x3D3E,
  chunkObject = 0x4000,
  chunkTriMesh = 0x4100,
  chunkVertices = 0x4110,
  chunkFaces = 0x4120,
  chunkFaceMaterial = 0x4130,
  chunkMapping = 0x4140,
  chunkSmoothing = 0x4150,
  chunkMeshMatrix = 0x4160,
  chunkLight = 0x4600,
  chunkSpotlight = 0x4610,
  chunkLightAttenuation = 0x4625,
  chunkLightInnerRange = 0x4659,
  chunkLightOuterRange = 0x465A,
  chunkLightMultiplier = 0x465B,
  chunkCamera = 0x4700,
  chunkCameraLimits = 0x4720,
  chunkMaterial = 0xAFFF,
  chunkMaterialName = 0xA000,
  chunkAmbient = 0xA010,
  chunkDiffuse = 0xA020,
  chunkSpecular = 0xA030,
  chunkShininess = 0xA040,
  chunkShininessStrength = 0xA041,
  chunkTransparency = 0xA050,
  chunkTwoSided = 0xA081,
  chunkShading = 0xA100,
  chunkTextureMap = 0xA200,
  chunkReflectionMap = 0xA220,
  chunkMapFile = 0xA300,
  chunkKeyframer = 0xB000,
  chunkFrames = 0xB008,
  chunkKeyframerHeader = 0xB00A,
  chunkNodeName = 0xB010,
  chunkInstanceName = 0xB011,
  chunkPivot = 0xB013,
  chunkPositionTrack = 0xB020,
  chunkRotationTrack = 0xB021,
  chunkScaleTrack = 0xB022,
  chunkFovTrack = 0xB023,
  chunkRollTrack = 0xB024,
  chunkColorTrack = 0xB025,
  chunkHideTrack = 0xB029,
  chunkNodeId = 0xB030,
};

// The project must have passed checkProject.
CBytes encodeProject(const SProject& project);
