// A scene's materials by name, its built-in default material "$$DEFAULT" and its textures.
#pragma once

#include "engine/containers/list.h"
#include "engine/material/material.h"
#include "engine/material/texlib.h"
#include "engine/material/texloader.h"

class dvkMatLibrary : public bsTIteratedList<dvkMaterial> {
 public:
  explicit dvkMatLibrary(dvkTextureLoader loader);
  ~dvkMatLibrary() override;

  // Names agree on their first dvkMaterial::nameLength characters, case-sensitive.
  // The first matching material, else the default material; never null.
  dvkMaterial* find(const char* name);
  // The first matching material, else a new blank one at the tail; never the default material.
  dvkMaterial* getMaterial(const char* name);
  // The loaded texture of that name, else what the loader delivers for it; null when the
  // delivery breaks the loader's contract.
  dvkTexture* getTexture(const char* name);
  // Each non-null name sets its slot to the loaded texture of that name (null when none is).
  void setMaps(dvkMaterial* material, const char* textureName, const char* reflectionName,
               const char* bumpName);

  dvkTextureLoader loader;
  dvkMaterial* defaultMaterial;
  dvkTexLibrary textures;

 private:
  dvkMaterial* match(const char* name);
};
