// A resource of the plan (a projector, a bus), as far as the master data
// names it: resource requirements and equipment refer to one. Its own values,
// its list and its registration come with the plan's other content classes;
// until then a reference to a resource reads into an object of this class
// that carries only the plan object's values.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

VELORA_RESOURCESTRING(SVELRessourceClassName, u"Ressource");

class TVELRessource : public TVELPlanobjekt {
  VELORA_DATA_CLASS(TVELRessource, TVELPlanobjekt, u"Resource", SVELRessourceClassName)
};

} // namespace velora
