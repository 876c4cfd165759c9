// The reference audit of the plan tests and the plan fuzz program: whether
// anything in a plan points to an object that is no longer in it. Inline, so
// that the fuzz build, which has no test library, uses the same walk.
#pragma once

#include "dataobjects/TesselDataStorage.h"
#include "foundation/TesselText.h"
#include "model/VELPlanScan.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace velora::modeltest {

// Walks every reference of every object of the storage (its tree and its
// custody) and reports each one whose target is not an object of the
// storage, or, for an item of a list of references, is not of the list's
// item class. One line per finding: holder, tag and what is wrong; empty
// when all is well. Targets are looked at only after they were found among
// the storage's objects, so dangling pointers are reported, not followed.
inline std::vector<std::string> AuditReferences(const TTesselDataStorage& AStorage) {
  std::unordered_set<const void*> Live;
  ScanDataStorage(
      AStorage, [&Live](const TTesselDataAbstractObject& AnObject) { Live.insert(&AnObject); },
      nullptr);
  std::vector<std::string> Findings;
  ScanDataStorage(AStorage, nullptr, [&](const TVELScannedReference& AReference) {
    const std::string Where =
        ToUtf8(AReference.Holder->DisplayName()) + " \"" + ToUtf8(UString(AReference.Tag)) + "\": ";
    if (Live.count(static_cast<const TTesselDataAbstractObject*>(AReference.Target)) == 0) {
      Findings.push_back(Where + "refers to an object that is not in the plan");
    } else if (AReference.ItemClass != nullptr &&
               !AReference.Target->DataClassType().InheritsFrom(*AReference.ItemClass)) {
      Findings.push_back(Where + "holds " + ToUtf8(AReference.Target->DisplayName()) +
                         ", which is not of the list's class");
    }
  });
  return Findings;
}

} // namespace velora::modeltest
