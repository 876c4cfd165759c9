/*
 * Keeps an indexed list of strings that can also be read as name=value lines and held in sorted
 * order. TStrings builds its searches, text conversion and name access on Count, Get, Insert, Put
 * and Delete, while TStringList stores the strings in the vector FList. While FSorted is set, Add
 * finds the place by binary search, and Put and Insert refuse. The case flag decides the order, so
 * changing it sorts again.
 */
#include "foundation/TesselStringList.h"

#include <algorithm>

namespace velora {

// --- TStrings ---------------------------------------------------------------------------

std::int32_t TStrings::Add(UString AText) {
  const std::int32_t Index = Count();
  Insert(Index, std::move(AText));
  return Index;
}

std::int32_t TStrings::IndexOf(UStringView AText) const {
  const std::int32_t N = Count();
  for (std::int32_t I = 0; I < N; ++I) {
    if (SameString(Get(I), AText)) {
      return I;
    }
  }
  return -1;
}

void TStrings::AddStrings(const TStrings& AStrings) {
  // Taking the count once lets an unsorted list be added to itself without running forever.
  const std::int32_t N = AStrings.Count();
  for (std::int32_t I = 0; I < N; ++I) {
    Add(AStrings.Get(I));
  }
}

void TStrings::Assign(const TStrings& AStrings) {
  // Without this test, Clear would empty the source as well.
  if (&AStrings == this) {
    return;
  }
  Clear();
  AddStrings(AStrings);
}

UString TStrings::Text() const {
  const std::int32_t N = Count();
  std::size_t Length = 0;
  for (std::int32_t I = 0; I < N; ++I) {
    Length += Get(I).size() + 2;
  }
  UString Result;
  Result.reserve(Length);
  for (std::int32_t I = 0; I < N; ++I) {
    Result += Get(I);
    Result += u"\r\n";
  }
  return Result;
}

void TStrings::SetText(UStringView AText) {
  // The list is emptied before AText is read, so AText must not point into its own strings.
  Clear();
  ForEachLine(AText, [this](UStringView ALine) { Add(UString(ALine)); });
}

UString TStrings::Names(std::int32_t AIndex) const {
  const UString& Line = Get(AIndex);
  // The first "=" divides the line: "a=b=c" has the name "a" and, in ValueFromIndex, the value
  // "b=c".
  const std::size_t P = Line.find(u'=');
  return P == UString::npos ? UString() : Line.substr(0, P);
}

UString TStrings::ValueFromIndex(std::int32_t AIndex) const {
  const UString& Line = Get(AIndex);
  const std::size_t P = Line.find(u'=');
  return P == UString::npos ? UString() : Line.substr(P + 1);
}

std::int32_t TStrings::IndexOfName(UStringView AName) const {
  const std::int32_t N = Count();
  for (std::int32_t I = 0; I < N; ++I) {
    const UString& Line = Get(I);
    const std::size_t P = Line.find(u'=');
    if (P != UString::npos && SameString(UStringView(Line).substr(0, P), AName)) {
      return I;
    }
  }
  return -1;
}

UString TStrings::Values(UStringView AName) const {
  const std::int32_t I = IndexOfName(AName);
  return I < 0 ? UString() : ValueFromIndex(I);
}

void TStrings::SetValue(UStringView AName, UStringView AValue) {
  std::int32_t I = IndexOfName(AName);
  if (AValue.empty()) {
    if (I >= 0) {
      Delete(I);
    }
    return;
  }
  // The new line is complete before Put or Add changes the list, so AName and AValue may be views
  // into it. On a sorted TStringList, Put raises, so an existing name cannot be given a new value
  // there.
  UString Line;
  Line.reserve(AName.size() + 1 + AValue.size());
  Line.append(AName).append(1, u'=').append(AValue);
  if (I >= 0) {
    Put(I, std::move(Line));
  } else {
    Add(std::move(Line));
  }
}

int TStrings::CompareStrings(UStringView A, UStringView B) const {
  return FCaseSensitive ? CompareStr(A, B) : CompareText(A, B);
}

bool TStrings::SameString(UStringView A, UStringView B) const {
  return FCaseSensitive ? A == B : SameText(A, B);
}

void TStrings::IndexError(std::int32_t AIndex) {
  throw EStringListError(SListIndexError, {AIndex});
}

// --- TStringList --------------------------------------------------------------------------

void TStringList::CheckIndex(std::int32_t AIndex, std::int32_t ALimit) const {
  if (AIndex < 0 || AIndex >= ALimit) {
    IndexError(AIndex);
  }
}

const UString& TStringList::Get(std::int32_t AIndex) const {
  CheckIndex(AIndex, Count());
  return FList[static_cast<std::size_t>(AIndex)];
}

void TStringList::Put(std::int32_t AIndex, UString AText) {
  if (FSorted) {
    throw EStringListError(SSortedListError);
  }
  CheckIndex(AIndex, Count());
  FList[static_cast<std::size_t>(AIndex)] = std::move(AText);
}

void TStringList::Insert(std::int32_t AIndex, UString AText) {
  if (FSorted) {
    throw EStringListError(SSortedListError);
  }
  CheckIndex(AIndex, Count() + 1);
  FList.insert(FList.begin() + AIndex, std::move(AText));
}

void TStringList::Delete(std::int32_t AIndex) {
  CheckIndex(AIndex, Count());
  FList.erase(FList.begin() + AIndex);
}

std::int32_t TStringList::Add(UString AText) {
  if (!FSorted) {
    FList.push_back(std::move(AText));
    return Count() - 1;
  }
  std::int32_t Index;
  // Find sets Index even when it returns false, to the place that keeps the order. An accepted
  // duplicate goes in front of its equals. FDuplicates has no effect on an unsorted list, which
  // has returned above.
  if (Find(AText, Index)) {
    switch (FDuplicates) {
    case TDuplicates::dupIgnore:
      return Index;
    case TDuplicates::dupError:
      throw EStringListError(SDuplicateString);
    case TDuplicates::dupAccept:
      break;
    }
  }
  FList.insert(FList.begin() + Index, std::move(AText));
  return Index;
}

std::int32_t TStringList::IndexOf(UStringView AText) const {
  if (!FSorted) {
    return TStrings::IndexOf(AText);
  }
  std::int32_t Index;
  return Find(AText, Index) ? Index : -1;
}

void TStringList::SetCaseSensitive(bool AValue) {
  if (AValue == CaseSensitive()) {
    return;
  }
  // The flag has to change first, because Sort compares through it; a list left in the old order
  // would mislead Find.
  TStrings::SetCaseSensitive(AValue);
  if (FSorted) {
    Sort();
  }
}

bool TStringList::Find(UStringView AText, std::int32_t& AIndex) const {
  std::int32_t Low = 0;
  std::int32_t High = Count();
  // Narrows down to the first string not less than AText, which requires the list to be in
  // CompareStrings order. For "b" in "a", "c", Mid is 1 and High drops to 1; then Mid is 0 and Low
  // rises to 1, the insertion place.
  while (Low < High) {
    const std::int32_t Mid = Low + (High - Low) / 2;
    if (CompareStrings(FList[static_cast<std::size_t>(Mid)], AText) < 0) {
      Low = Mid + 1;
    } else {
      High = Mid;
    }
  }
  AIndex = Low;
  return Low < Count() && CompareStrings(FList[static_cast<std::size_t>(Low)], AText) == 0;
}

void TStringList::Sort() {
  // Stable, so strings that compare equal, such as "A" and "a" without case sensitivity, keep
  // their relative order.
  std::stable_sort(FList.begin(), FList.end(),
                   [this](const UString& A, const UString& B) { return CompareStrings(A, B) < 0; });
}

void TStringList::SetSorted(bool AValue) {
  if (AValue == FSorted) {
    return;
  }
  if (AValue) {
    // Sorting precedes the flag, so FSorted stays false if Sort throws. Duplicates already present
    // are kept, and switching the flag off leaves the order as it is.
    Sort();
  }
  FSorted = AValue;
}

} // namespace velora
