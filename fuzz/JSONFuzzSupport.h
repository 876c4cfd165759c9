// What the two JSON programs do with a parsed value.
#pragma once

#include "foundation/TesselJSON.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

namespace velora::fuzz {

// Writes the value in both forms. The byte form fits the estimated size, and
// parses back (as UTF-8) to a value with the same text form; a clone has it
// too.
inline void ExerciseJSON(const TTesselJSONAncestor& AValue) {
  const UString Text = AValue.ToString();
  std::vector<std::uint8_t> Bytes(AValue.EstimatedByteSize());
  std::size_t End = 0;
  try {
    End = AValue.ToBytes(Bytes, 0);
  } catch (const Exception&) {
    Fail("the byte form does not fit its estimated size");
  }
  Check(End <= Bytes.size(), "the byte form stays in its buffer");
  Check(AValue.Clone()->ToString() == Text, "a clone has the same text form");
  std::unique_ptr<TTesselJSONValue> Again;
  Guarded([&] {
    Again = TTesselJSONObject::ParseJSONValue(std::span<const std::uint8_t>(Bytes.data(), End), 0,
                                              true);
  });
  Check(Again != nullptr, "the byte form parses");
  Check(Again->ToString() == Text, "the byte form parses to the same value");
}

} // namespace velora::fuzz
