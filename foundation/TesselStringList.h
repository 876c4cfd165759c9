// Lists of text lines: the run-time library's string lists as the system uses
// them (whole text, Name=Value lines, optional sorted order).
//
// Comparison is exact (code units) by default; with CaseSensitive false it folds
// ASCII only (SameText, CompareText). Nothing here is locale-aware.
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselText.h"

#include <cstdint>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SListIndexError, u"Listenindex \u00FCberschreitet das Maximum (%d)");
VELORA_RESOURCESTRING(SDuplicateString, u"Stringliste erlaubt keine Duplikate");
VELORA_RESOURCESTRING(SSortedListError, u"Operation f\u00FCr sortierte Listen nicht zul\u00E4ssig");

VELORA_DECLARE_EXCEPTION(EStringListError, Exception);

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Hands each line of AText to AnAction: a line ends at CR LF, LF or CR, and a
// last line without a break counts too (SetText's lines).
template <class TAction> void ForEachLine(UStringView AText, TAction&& AnAction) {
  std::size_t Start = 0;
  const std::size_t N = AText.size();
  while (Start < N) {
    std::size_t End = Start;
    while (End < N && AText[End] != u'\r' && AText[End] != u'\n') {
      ++End;
    }
    AnAction(AText.substr(Start, End - Start));
    if (End < N && AText[End] == u'\r') {
      ++End;
    }
    if (End < N && AText[End] == u'\n') {
      ++End;
    }
    Start = End;
  }
}

class TStrings {
public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings() = default;

  virtual std::int32_t Count() const noexcept = 0;
  // An index outside 0..Count-1 raises EStringListError.
  virtual const UString& Get(std::int32_t AIndex) const = 0;
  virtual void Put(std::int32_t AIndex, UString AText) = 0;
  virtual void Insert(std::int32_t AIndex, UString AText) = 0;
  virtual void Delete(std::int32_t AIndex) = 0;
  virtual void Clear() = 0;
  // Appends (or, in a sorted list, inserts at the sorted place); returns the index.
  virtual std::int32_t Add(UString AText);
  // The first line equal to AText, or -1.
  virtual std::int32_t IndexOf(UStringView AText) const;

  const UString& operator[](std::int32_t AIndex) const { return Get(AIndex); }
  void AddStrings(const TStrings& AStrings);
  void Assign(const TStrings& AStrings);

  // Every line followed by CR LF.
  UString Text() const;
  // Replaces the lines; lines end at CR LF, LF or CR, and a final line break
  // starts no further line.
  void SetText(UStringView AText);

  // Lines of the form Name=Value; a line without '=' has no name and no value.
  UString Names(std::int32_t AIndex) const;
  UString ValueFromIndex(std::int32_t AIndex) const;
  // The first line with that name, or -1.
  std::int32_t IndexOfName(UStringView AName) const;
  // The value of the first line with that name, empty when there is none.
  UString Values(UStringView AName) const;
  // Replaces the value of the first line with that name or adds a line; an empty
  // value deletes the line.
  void SetValue(UStringView AName, UStringView AValue);

  bool CaseSensitive() const noexcept { return FCaseSensitive; }
  virtual void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }

protected:
  // Exact order, or ASCII-folded order when not case-sensitive.
  int CompareStrings(UStringView A, UStringView B) const;
  bool SameString(UStringView A, UStringView B) const;
  [[noreturn]] static void IndexError(std::int32_t AIndex);

private:
  bool FCaseSensitive = true;
};

class TStringList : public TStrings {
public:
  TStringList() = default;

  std::int32_t Count() const noexcept override { return static_cast<std::int32_t>(FList.size()); }
  const UString& Get(std::int32_t AIndex) const override;
  // Not allowed in a sorted list.
  void Put(std::int32_t AIndex, UString AText) override;
  // Not allowed in a sorted list.
  void Insert(std::int32_t AIndex, UString AText) override;
  void Delete(std::int32_t AIndex) override;
  void Clear() override { FList.clear(); }
  std::int32_t Add(UString AText) override;
  std::int32_t IndexOf(UStringView AText) const override;
  void SetCaseSensitive(bool AValue) override;

  // Binary search in a sorted list: true when found; AIndex is the first equal
  // line or where the text would go.
  bool Find(UStringView AText, std::int32_t& AIndex) const;
  // Stable, by the list's comparison.
  void Sort();

  bool Sorted() const noexcept { return FSorted; }
  // Switching on sorts the list.
  void SetSorted(bool AValue);
  TDuplicates Duplicates() const noexcept { return FDuplicates; }
  // Only consulted by Add in a sorted list.
  void SetDuplicates(TDuplicates AValue) noexcept { FDuplicates = AValue; }

private:
  void CheckIndex(std::int32_t AIndex, std::int32_t ALimit) const;

  std::vector<UString> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = TDuplicates::dupIgnore;
};

} // namespace velora
