// The reference audit of the plan tests: whether anything in a plan points
// to an object that is no longer in it.
#pragma once

#include "dataobjects/TesselDataStorage.h"

#include <string>
#include <vector>

namespace velora::modeltest {

// Walks every reference of every object of the storage (its tree and its
// custody) and reports each one whose target is not an object of the
// storage, or, for an item of a list of references, is not of the list's
// item class. One line per finding: holder, tag and what is wrong; empty
// when all is well. Targets are looked at only after they were found among
// the storage's objects, so dangling pointers are reported, not followed.
std::vector<std::string> AuditReferences(const TTesselDataStorage& AStorage);

} // namespace velora::modeltest
