// Time frames: the lesson grid of a school day.
#pragma once

#include "model/VELDataObjects.h"

namespace velora {

// A time frame. Master objects and the plan's settings refer to frames; the
// frame's own fields, rows, markings and schemes and its stored form belong
// here.
class TVELZeitrahmen : public TVELBasisObject {
  VELORA_DATA_CLASS(TVELZeitrahmen, TVELBasisObject, u"TimeFrame", u"Zeitrahmen")
};

} // namespace velora
