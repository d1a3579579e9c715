/*
 * Looks up materials and textures by name, making or loading them on demand. Material lookups go
 * through `match`; `find` falls back on the default material and `getMaterial` on a new blank one,
 * while `getTexture` asks the loader only for names that are not loaded yet.
 */
#include "engine/material/matlib.h"

#include <cstring>

dvkMatLibrary::dvkMatLibrary(dvkTextureLoader loader)
    : loader(loader),
      defaultMaterial(
          new dvkMaterial("$$DEFAULT", dvkMaterial::shadeGouraud, dvkMaterial::mapNone, 0)) {
  dvkShadingData& shading = defaultMaterial->shadingData;
  shading.ambient = dvkColorRec(178);
  shading.diffuse = dvkColorRec(178);
  shading.specular = dvkColorRec(255);
  // Set directly: 11.0 is what the exponent rule gives for shininess 0.5.
  shading.exponent = 11.0;
  shading.strength = 0.71;
}

// The textures member and then the material list delete the rest, in that order.
dvkMatLibrary::~dvkMatLibrary() { delete defaultMaterial; }

dvkMaterial* dvkMatLibrary::find(const char* name) {
  dvkMaterial* material = match(name);
  return material ? material : defaultMaterial;
}

dvkMaterial* dvkMatLibrary::getMaterial(const char* name) {
  if (dvkMaterial* material = match(name)) return material;
  // Asking for "$$DEFAULT" here also adds a new material, which `find` then returns instead of the
  // built-in one.
  auto* material = new dvkMaterial(name, dvkMaterial::shadeNone, dvkMaterial::mapNone, 0);
  add(material);
  return material;
}

dvkTexture* dvkMatLibrary::getTexture(const char* name) {
  if (dvkTexture* texture = textures.find(name)) return texture;
  if (!loader) return nullptr;
  // Values the library refuses, so that an output the loader leaves unset makes no texture.
  void* pixels = nullptr;
  unsigned char* palette = nullptr;
  int log2Width = -1;
  int log2Height = -1;
  int bitsPerPixel = 0;
  char buildLevels = 1;
  loader(name, &pixels, &palette, &log2Width, &log2Height, &bitsPerPixel, &buildLevels);
  return textures.add(name, pixels, palette, log2Width, log2Height, bitsPerPixel, buildLevels != 0);
}

void dvkMatLibrary::setMaps(dvkMaterial* material, const char* textureName,
                            const char* reflectionName, const char* bumpName) {
  // Only searches the loaded textures, so getTexture has to be called for a name first.
  if (textureName) material->maps.texture = textures.find(textureName);
  if (reflectionName) material->maps.reflection = textures.find(reflectionName);
  if (bumpName) material->maps.bump = textures.find(bumpName);
}

dvkMaterial* dvkMatLibrary::match(const char* name) {
  // Uses the list's own cursor, so a lookup in the middle of another walk over this list disturbs
  // that walk.
  rewind();
  while (dvkMaterial* material = next()) {
    if (std::strncmp(material->name, name, dvkMaterial::nameLength) == 0) return material;
  }
  return nullptr;
}
