// Writes a project as a 3D Studio file: nested chunks (16-bit id, 32-bit length that counts the
// 6-byte header, payload, children) under one "Main" chunk, little-endian throughout.
#pragma once

#include "encoders.h"
#include "project.h"

// Chunk ids, by the names 3D Studio gives them.
enum ChunkId : uint16_t {
  kChunkRgbFloat = 0x0010,
  kChunkRgbByte = 0x0011,
  kChunkPercent = 0x0030,
  kChunkVersion = 0x0002,
  kChunkMasterScale = 0x0100,
  kChunkMain = 0x4D4D,
  kChunkEditor = 0x3D3D,
  kChunkMeshVersion = 0x3D3E,
  kChunkObject = 0x4000,
  kChunkTriMesh = 0x4100,
  kChunkVertices = 0x4110,
  kChunkFaces = 0x4120,
  kChunkFaceMaterial = 0x4130,
  kChunkMapping = 0x4140,
  kChunkSmoothing = 0x4150,
  kChunkMeshMatrix = 0x4160,
  kChunkLight = 0x4600,
  kChunkSpotlight = 0x4610,
  kChunkLightAttenuation = 0x4625,
  kChunkLightInnerRange = 0x4659,
  kChunkLightOuterRange = 0x465A,
  kChunkLightMultiplier = 0x465B,
  kChunkCamera = 0x4700,
  kChunkCameraLimits = 0x4720,
  kChunkMaterial = 0xAFFF,
  kChunkMaterialName = 0xA000,
  kChunkAmbient = 0xA010,
  kChunkDiffuse = 0xA020,
  kChunkSpecular = 0xA030,
  kChunkShininess = 0xA040,
  kChunkShininessStrength = 0xA041,
  kChunkTransparency = 0xA050,
  kChunkTwoSided = 0xA081,
  kChunkShading = 0xA100,
  kChunkTextureMap = 0xA200,
  kChunkReflectionMap = 0xA220,
  kChunkMapFile = 0xA300,
  kChunkKeyframer = 0xB000,
  kChunkFrames = 0xB008,
  kChunkKeyframerHeader = 0xB00A,
  kChunkNodeName = 0xB010,
  kChunkInstanceName = 0xB011,
  kChunkPivot = 0xB013,
  kChunkPositionTrack = 0xB020,
  kChunkRotationTrack = 0xB021,
  kChunkScaleTrack = 0xB022,
  kChunkFovTrack = 0xB023,
  kChunkRollTrack = 0xB024,
  kChunkColorTrack = 0xB025,
  kChunkHideTrack = 0xB029,
  kChunkNodeId = 0xB030,
};

// The project must have passed checkProject.
CBytes encodeProject(const SProject& project);
