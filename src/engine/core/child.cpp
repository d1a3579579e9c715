/*
 * Tests by dynamic_cast whether a link's object has the class its chldType calls for; a null
 * object fits no type.
 */
#include "engine/core/child.h"

#include "engine/core/dummy.h"
#include "engine/core/projector.h"

bool dvkChild::fits() const {
  switch (chldType) {
    case chldFull:
      return dynamic_cast<const dvkDummy*>(object) != nullptr;
    case chldPosition:
      return object != nullptr;
    case chldTarget:
      return dynamic_cast<const dvkProjector*>(object) != nullptr;
  }
  return false;
}
