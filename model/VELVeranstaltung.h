// An event (a course, a lesson series) as far as the master data names it:
// course selections refer to the course they are placed in. Its own values,
// its lessons and its registration come with the plan's other content
// classes; until then a reference to an event reads into an object of this
// class that carries only the model object's values.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

VELORA_RESOURCESTRING(SVELVeranstaltungClassName, u"Veranstaltung");

class TVELVeranstaltung : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELVeranstaltung, TVELBasisObject, u"Event", SVELVeranstaltungClassName)
};

} // namespace velora
