/*
 * Two passes over the storage do the work: the first gathers the address of each object, the
 * second looks up each reference's target among them. The class check sits in the else branch,
 * because it has to read the target.
 */
#include "PlanAudit.h"

#include "foundation/TesselText.h"
#include "model/VELPlanScan.h"

#include <unordered_set>

namespace velora::modeltest {

std::vector<std::string> AuditReferences(const TTesselDataStorage& AStorage) {
  std::unordered_set<const void*> Live;
  ScanDataStorage(
      AStorage, [&Live](const TTesselDataAbstractObject& AnObject) { Live.insert(&AnObject); },
      nullptr);
  std::vector<std::string> Findings;
  ScanDataStorage(AStorage, nullptr, [&](const TVELScannedReference& AReference) {
    const std::string Where =
        ToUtf8(AReference.Holder->DisplayName()) + " \"" + ToUtf8(UString(AReference.Tag)) + "\": ";
    // The cast gives the target the same base type that the first pass inserted, so equal objects
    // compare as equal addresses.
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
