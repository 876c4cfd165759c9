// Supervisions as far as the master data holds them: a supervision area owns
// the list of its supervisions, and each teacher refers to the supervisions
// he keeps. The supervision itself and its typed access come with the plan's
// other content classes.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

// Supervisions: owned by a supervision area's list, referred to by a
// teacher's.
class TVELAufsichtsliste : public TVELDataList {
  VELORA_DATA_CLASS(TVELAufsichtsliste, TVELDataList, u"TVELAufsichtsliste", u"Aufsichtsliste")
};

} // namespace velora
