/*
 * Checks a link's type against what its child object is at run time.
 */
#include "engine/scene/child.h"

#include "engine/scene/dummy.h"
#include "engine/scene/projector.h"

// A null child fits no link, as dynamic_cast of null yields null.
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
