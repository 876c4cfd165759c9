#include "dataobjects/TesselDataObjects.h"
#include "dataobjects/TesselDataBinary.h"
#include "dataobjects/TesselDataChangeLog.h"
#include "dataobjects/TesselDataStorage.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(TesselDataObjectsHeaders, Compile) {
  EXPECT_TRUE(TTesselDataStorageStates{TTesselDataStorageState::dssClearing}.Contains(
      TTesselDataStorageState::dssClearing));
}

} // namespace
} // namespace velora
