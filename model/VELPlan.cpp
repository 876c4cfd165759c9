#include "model/VELPlan.h"

namespace velora {

void TVELPlan::InitProperties() {
  inherited::InitProperties();
  FDataformatVersion = VELCurrentDataformatRelease;
}

} // namespace velora
