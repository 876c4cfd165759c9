#include "foundation/TesselI18n.h"

#include "foundation/TesselFilePath.h"
#include "foundation/TesselStrUtils.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselSystemInfo.h"
#include "foundation/TesselTextIO.h"
#include "platform/Win32Errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

// --- lookup3 ----------------------------------------------------------------------------

namespace {

constexpr std::uint32_t Rot(std::uint32_t X, int K) {
  return (X << K) | (X >> (32 - K));
}

inline void Mix(std::uint32_t& A, std::uint32_t& B, std::uint32_t& C) {
  A -= C;
  A ^= Rot(C, 4);
  C += B;
  B -= A;
  B ^= Rot(A, 6);
  A += C;
  C -= B;
  C ^= Rot(B, 8);
  B += A;
  A -= C;
  A ^= Rot(C, 16);
  C += B;
  B -= A;
  B ^= Rot(A, 19);
  A += C;
  C -= B;
  C ^= Rot(B, 4);
  B += A;
}

inline void Final(std::uint32_t& A, std::uint32_t& B, std::uint32_t& C) {
  C ^= B;
  C -= Rot(B, 14);
  A ^= C;
  A -= Rot(C, 11);
  B ^= A;
  B -= Rot(A, 25);
  C ^= B;
  C -= Rot(B, 16);
  A ^= C;
  A -= Rot(C, 4);
  B ^= A;
  B -= Rot(A, 14);
  C ^= B;
  C -= Rot(B, 24);
}

// hashlittle over ALength bytes that AByte hands out by index, so that texts are
// hashed as UTF-16LE without being copied.
template <class TByteAt>
std::uint32_t HashLittleOf(const TByteAt& AByte, std::size_t ALength, std::uint32_t AnInitVal) {
  std::uint32_t A = 0xDEADBEEFu + static_cast<std::uint32_t>(ALength) + AnInitVal;
  std::uint32_t B = A;
  std::uint32_t C = A;
  auto Word = [&AByte](std::size_t I, std::size_t ACount) {
    std::uint32_t W = 0;
    for (std::size_t J = 0; J < ACount; ++J) {
      W |= static_cast<std::uint32_t>(AByte(I + J)) << (8 * J);
    }
    return W;
  };
  std::size_t I = 0;
  std::size_t Length = ALength;
  while (Length > 12) {
    A += Word(I, 4);
    B += Word(I + 4, 4);
    C += Word(I + 8, 4);
    Mix(A, B, C);
    Length -= 12;
    I += 12;
  }
  if (Length == 0) {
    return C;
  }
  // The last 1 to 12 bytes, the missing ones taken as zero.
  A += Word(I, std::min<std::size_t>(Length, 4));
  if (Length > 4) {
    B += Word(I + 4, std::min<std::size_t>(Length - 4, 4));
  }
  if (Length > 8) {
    C += Word(I + 8, Length - 8);
  }
  Final(A, B, C);
  return C;
}

} // namespace

std::uint32_t HashLittle(const void* AKey, std::size_t ALength, std::uint32_t AnInitVal) noexcept {
  const auto* Bytes = static_cast<const std::uint8_t*>(AKey);
  return HashLittleOf([Bytes](std::size_t I) { return Bytes[I]; }, ALength, AnInitVal);
}

// The same hash over UTF-16LE units, two units to a 32-bit word: every resource
// string load computes it, so it reads the units directly.
std::int32_t TTesselI18nManager::GetStringHash(UStringView AValue) noexcept {
  const char16_t* U = AValue.data();
  std::size_t Units = AValue.size();
  std::uint32_t A = 0xDEADBEEFu + static_cast<std::uint32_t>(Units * 2);
  std::uint32_t B = A;
  std::uint32_t C = A;
  auto Pair = [](char16_t ALow, char16_t AHigh) {
    return static_cast<std::uint32_t>(ALow) | (static_cast<std::uint32_t>(AHigh) << 16);
  };
  while (Units > 6) {
    A += Pair(U[0], U[1]);
    B += Pair(U[2], U[3]);
    C += Pair(U[4], U[5]);
    Mix(A, B, C);
    Units -= 6;
    U += 6;
  }
  if (Units == 0) {
    return static_cast<std::int32_t>(C);
  }
  // The last 1 to 6 units, the missing ones taken as zero.
  auto UnitAt = [U, Units](std::size_t I) {
    return I < Units ? U[I] : u'\0';
  };
  A += Pair(UnitAt(0), UnitAt(1));
  B += Pair(UnitAt(2), UnitAt(3));
  C += Pair(UnitAt(4), UnitAt(5));
  Final(A, B, C);
  return static_cast<std::int32_t>(C);
}

// --- Escapes ----------------------------------------------------------------------------

UString TTesselI18nManager::EscapeString(UStringView AValue) {
  UString Result = ReplaceAll(AValue, u"\\", u"\\\\");
  Result = ReplaceAll(Result, u"\r\n", u"\\n");
  Result = ReplaceAll(Result, u"\n\r", u"\\n");
  Result = ReplaceAll(Result, u"\n", u"\\n");
  return ReplaceAll(Result, u"\r", u"\\n");
}

UString TTesselI18nManager::UnEscapeString(UStringView AValue) {
  UString Result;
  Result.reserve(AValue.size());
  for (std::size_t I = 0; I < AValue.size(); ++I) {
    const char16_t C = AValue[I];
    if (C == u'\\' && I + 1 < AValue.size()) {
      const char16_t Next = AValue[I + 1];
      if (Next == u'\\') {
        Result.push_back(u'\\');
        ++I;
        continue;
      }
      if (Next == u'n') {
        Result += u"\r\n";
        ++I;
        continue;
      }
    }
    Result.push_back(C);
  }
  return Result;
}

// --- Format directives ------------------------------------------------------------------

namespace {

// The arguments a pattern consumes, read by the grammar of `Format`.
struct TFormatSignature {
  std::map<std::size_t, char> Args; // index -> 'i' integer, 's' text, 'f' float, 'p' pointer
  bool Invalid = false;             // a directive Format would refuse, or one index of two kinds
  friend bool operator==(const TFormatSignature&, const TFormatSignature&) = default;
};

TFormatSignature SignatureOf(UStringView APattern) {
  TFormatSignature Result;
  const std::size_t N = APattern.size();
  std::size_t NextArg = 0;
  auto Take = [&](char AKind) {
    const auto [It, Inserted] = Result.Args.emplace(NextArg, AKind);
    if (!Inserted && It->second != AKind) {
      Result.Invalid = true;
    }
    ++NextArg;
  };
  // A number or "*"; false when there is neither. Value -1 stands for "*".
  auto ReadNumber = [&](std::size_t& I, long& AValue) {
    if (I < N && APattern[I] == u'*') {
      AValue = -1;
      ++I;
      return true;
    }
    if (I >= N || APattern[I] < u'0' || APattern[I] > u'9') {
      return false;
    }
    AValue = 0;
    while (I < N && APattern[I] >= u'0' && APattern[I] <= u'9') {
      AValue = std::min<long>(AValue * 10 + (APattern[I] - u'0'), 100000);
      ++I;
    }
    return true;
  };

  std::size_t I = 0;
  while (I < N && !Result.Invalid) {
    if (APattern[I] != u'%') {
      ++I;
      continue;
    }
    ++I;
    if (I >= N) {
      Result.Invalid = true;
      break;
    }
    if (APattern[I] == u'%') {
      ++I;
      continue;
    }
    long Number = 0;
    bool HaveNumber = ReadNumber(I, Number);
    if (HaveNumber && I < N && APattern[I] == u':') {
      if (Number < 0) {
        Result.Invalid = true; // an index taken from the arguments cannot be compared
        break;
      }
      NextArg = static_cast<std::size_t>(Number);
      ++I;
      HaveNumber = false;
    } else if (HaveNumber && Number < 0) {
      Take('i'); // "*" as width
    }
    if (!HaveNumber && I < N && APattern[I] == u'-') {
      ++I;
    }
    if (!HaveNumber && ReadNumber(I, Number) && Number < 0) {
      Take('i');
    }
    if (I < N && APattern[I] == u'.') {
      ++I;
      if (ReadNumber(I, Number) && Number < 0) {
        Take('i');
      }
    }
    if (I >= N) {
      Result.Invalid = true;
      break;
    }
    switch (AsciiLower(APattern[I])) {
    case u'd':
    case u'u':
    case u'x':
      Take('i');
      break;
    case u's':
      Take('s');
      break;
    case u'f':
    case u'e':
    case u'g':
    case u'n':
    case u'm':
      Take('f');
      break;
    case u'p':
      Take('p');
      break;
    default:
      Result.Invalid = true;
      break;
    }
    ++I;
  }
  return Result;
}

} // namespace

bool SameFormatSpecifiers(UStringView AText, UStringView ATranslation) {
  return SignatureOf(AText) == SignatureOf(ATranslation);
}

// --- Log hook ---------------------------------------------------------------------------

namespace {

std::atomic<TI18nLogHook> GLogHook{nullptr};

void Report(UStringView AMessage) {
  if (const TI18nLogHook Hook = GLogHook.load()) {
    Hook(AMessage);
  } else {
    std::cerr << ToUtf8(AMessage) << '\n';
  }
}

} // namespace

void SetI18nLogHook(TI18nLogHook AHook) {
  GLogHook.store(AHook);
}

// --- Files ------------------------------------------------------------------------------

namespace {

// A language file is a few hundred kilobytes; anything this large is none.
constexpr off_t MaxLanguageFileSize = 16 * 1024 * 1024;

[[noreturn]] void RaiseFromErrno(int AnErrno) {
  throw ETesselWin32Error(platform::MapErrno(AnErrno));
}

// The whole file; false when it does not exist.
bool ReadLanguageFile(UStringView AFileName, std::string& ABytes) {
  const std::string Name = ToUtf8(AFileName);
  const int Handle = open(Name.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return false;
    }
    RaiseFromErrno(errno);
  }
  struct TCloser {
    int H;
    ~TCloser() { close(H); }
  } Closer{Handle};
  struct stat Info {};
  if (fstat(Handle, &Info) != 0) {
    RaiseFromErrno(errno);
  }
  if (!S_ISREG(Info.st_mode)) {
    throw ETesselWin32Error(platform::ERROR_ACCESS_DENIED); // what opening a folder gives
  }
  if (Info.st_size > MaxLanguageFileSize) {
    throw ETesselI18nError(SLanguageFileTooLarge, {UString(AFileName)});
  }
  ABytes.resize(static_cast<std::size_t>(Info.st_size));
  std::size_t Got = 0;
  while (Got < ABytes.size()) {
    const ssize_t N = read(Handle, ABytes.data() + Got, ABytes.size() - Got);
    if (N < 0 && errno == EINTR) {
      continue;
    }
    if (N < 0) {
      RaiseFromErrno(errno);
    }
    if (N == 0) {
      break; // the file shrank meanwhile
    }
    Got += static_cast<std::size_t>(N);
  }
  ABytes.resize(Got);
  return true;
}

// Writes a new file beside the old one and puts it in its place, so that a failed
// save leaves the old file as it was.
void ReplaceFile(UStringView AFileName, const std::uint8_t* AData, std::size_t ASize) {
  static std::atomic<unsigned> Counter{0};
  const std::string Name = ToUtf8(AFileName);
  const std::string Temp =
      Name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(Counter.fetch_add(1));
  const int Handle = open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Handle < 0) {
    RaiseFromErrno(errno);
  }
  int Error = 0;
  std::size_t Done = 0;
  while (Done < ASize && Error == 0) {
    const ssize_t N = write(Handle, AData + Done, ASize - Done);
    if (N < 0 && errno != EINTR) {
      Error = errno;
    } else if (N > 0) {
      Done += static_cast<std::size_t>(N);
    }
  }
  if (Error == 0 && fsync(Handle) != 0) {
    Error = errno;
  }
  if (close(Handle) != 0 && Error == 0) {
    Error = errno;
  }
  if (Error == 0 && rename(Temp.c_str(), Name.c_str()) != 0) {
    Error = errno;
  }
  if (Error != 0) {
    unlink(Temp.c_str());
    RaiseFromErrno(Error);
  }
}

// The encoding of a file without a byte-order mark.
const TEncoding& EncodingOf(std::string_view ABytes) {
  return IsValidUtf8(ABytes) ? TEncoding::UTF8() : TEncoding::ANSI();
}

bool IsBlank(char16_t C) {
  return C == u' ' || C == u'\t';
}

UStringView TrimBlanks(UStringView AText) {
  while (!AText.empty() && IsBlank(AText.front())) {
    AText.remove_prefix(1);
  }
  while (!AText.empty() && IsBlank(AText.back())) {
    AText.remove_suffix(1);
  }
  return AText;
}

// Physical lines of a text reader: CR LF, LF and CR each end one.
class TLineSplitter {
public:
  explicit TLineSplitter(TTesselTextReader& AReader) : FReader(AReader) {}

  // False at the end of the text.
  bool ReadLine(UString& ALine) {
    ALine.clear();
    char16_t C;
    bool Any = false;
    while (Get(C)) {
      Any = true;
      if (C == u'\n') {
        return true;
      }
      if (C == u'\r') {
        if (Get(C) && C != u'\n') {
          FPeeked = C;
          FHavePeeked = true;
        }
        return true;
      }
      ALine.push_back(C);
    }
    return Any;
  }

private:
  bool Get(char16_t& C) {
    if (FHavePeeked) {
      FHavePeeked = false;
      C = FPeeked;
      return true;
    }
    return FReader.Read(C);
  }

  TTesselTextReader& FReader;
  char16_t FPeeked = 0;
  bool FHavePeeked = false;
};

UStringView TrimLeftBlanks(UStringView AText) {
  while (!AText.empty() && IsBlank(AText.front())) {
    AText.remove_prefix(1);
  }
  return AText;
}

// 1 to 8 hexadecimal digits of either case.
bool TryParseKey(UStringView AText, std::int32_t& AKey) {
  if (AText.empty() || AText.size() > 8) {
    return false;
  }
  std::uint32_t Value = 0;
  for (const char16_t C : AText) {
    std::uint32_t Digit;
    if (C >= u'0' && C <= u'9') {
      Digit = C - u'0';
    } else if (C >= u'A' && C <= u'F') {
      Digit = C - u'A' + 10;
    } else if (C >= u'a' && C <= u'f') {
      Digit = C - u'a' + 10;
    } else {
      return false;
    }
    Value = (Value << 4) | Digit;
  }
  AKey = static_cast<std::int32_t>(Value);
  return true;
}

// The German resource strings by key, to check translations as they are read.
const std::unordered_map<std::int32_t, const char16_t*>& KnownTexts() {
  static const std::unordered_map<std::int32_t, const char16_t*> Texts = [] {
    std::unordered_map<std::int32_t, const char16_t*> Result;
    for (const TResString& R : AllResourceStrings()) {
      Result.emplace(TTesselI18nManager::GetStringHash(R.Text), R.Text);
    }
    return Result;
  }();
  return Texts;
}

} // namespace

// --- Names and paths --------------------------------------------------------------------

bool TTesselI18nManager::IsTranslatablePath(UStringView APath) noexcept {
  static constexpr std::array<UStringView, 19> Names{
      u"AdditionalText",
      u"ApplicationButton.Text",
      u"Caption",
      u"CaptionOptions.Text",
      u"DefaultDescription",
      u"Description",
      u"DisplayLabel",
      u"EmptySelectionText",
      u"Filter",
      u"Header",
      u"Hint",
      u"Items.Strings",
      u"Lines.Strings",
      u"MsgText.Strings",
      u"NoDataToDisplayInfoText",
      u"Properties.Items.Strings",
      u"Properties.Items.Description",
      u"ShortDescription",
      u"Title",
  };
  return std::any_of(Names.begin(), Names.end(),
                     [APath](UStringView AName) { return APath.ends_with(AName); });
}

UString TTesselI18nManager::GetLanguageFileName(UStringView ALanguage) {
  const UString Path = TTesselSystemInfo::GetMyPath();
  if (ALanguage.find(u'/') != UStringView::npos || ALanguage.find(u'\0') != UStringView::npos) {
    throw ETesselUnsafePathError(SUnsafeFileName,
                                 {UString(ALanguage), TTesselFilePath::GetDirectoryName(Path)});
  }
  return TTesselFilePath::ChangeExtension(Path, UString(ALanguage) + u".lng");
}

// --- Published dictionaries ---------------------------------------------------------------

namespace {

// Where a thread names the dictionary it is reading, so that no change frees it
// meanwhile. One slot per thread that has read, on a cache line of its own; slots
// are never freed (a thread that ends hands its slot on to the next one).
struct alignas(64) THazardSlot {
  std::atomic<const void*> Pointer{nullptr};
  std::atomic<bool> Taken{true};
  THazardSlot* Next = nullptr; // fixed once the slot is in the list
};

std::atomic<THazardSlot*> GHazardSlots{nullptr};

THazardSlot* AcquireSlot() {
  for (THazardSlot* S = GHazardSlots.load(std::memory_order_acquire); S != nullptr; S = S->Next) {
    bool Free = false;
    if (!S->Taken.load(std::memory_order_relaxed) &&
        S->Taken.compare_exchange_strong(Free, true, std::memory_order_acquire)) {
      return S;
    }
  }
  auto* S = new THazardSlot;
  S->Next = GHazardSlots.load(std::memory_order_relaxed);
  while (!GHazardSlots.compare_exchange_weak(S->Next, S, std::memory_order_release,
                                             std::memory_order_relaxed)) {
  }
  return S;
}

void ReleaseSlot(THazardSlot* ASlot) {
  ASlot->Pointer.store(nullptr, std::memory_order_release);
  ASlot->Taken.store(false, std::memory_order_release);
}

// The slot of this thread: a plain pointer, so that reading it costs nothing; the
// owner hands the slot back when the thread ends.
thread_local THazardSlot* TSlot = nullptr;
thread_local bool TSlotReturned = false;

struct TSlotOwner {
  ~TSlotOwner() {
    ReleaseSlot(TSlot);
    TSlot = nullptr;
    TSlotReturned = true;
  }
};

THazardSlot* ThreadSlot() {
  if (TSlot == nullptr && !TSlotReturned) {
    TSlot = AcquireSlot();
    static thread_local TSlotOwner Owner;
    (void)Owner;
  }
  return TSlot;
}

// Whether some thread reads APointer right now.
bool IsPinned(const std::vector<const void*>& APinned, const void* APointer) {
  return std::find(APinned.begin(), APinned.end(), APointer) != APinned.end();
}

} // namespace

// Pins the published dictionary for the time of a look-up. Lock-free: the slot
// is written only by its thread, the pointer only read.
class TTesselI18nManager::TTableReader {
public:
  explicit TTableReader(const TTesselI18nManager& AManager) {
    FTable = AManager.FDictionary.load(std::memory_order_acquire);
    if (FTable == nullptr) {
      return;
    }
    FSlot = ThreadSlot();
    // A look-up within a look-up, or one while the thread ends, gets a slot of
    // its own for the while.
    if (FSlot == nullptr || FSlot->Pointer.load(std::memory_order_relaxed) != nullptr) {
      FSlot = AcquireSlot();
      FOwnSlot = true;
    }
    // The pointer counts only once it is seen published after it was named: a
    // change that swaps it out later finds it in the slot.
    for (;;) {
      FSlot->Pointer.store(FTable, std::memory_order_seq_cst);
      const TDictionary* const Now = AManager.FDictionary.load(std::memory_order_seq_cst);
      if (Now == FTable) {
        break;
      }
      FTable = Now;
      if (FTable == nullptr) {
        break;
      }
    }
  }
  ~TTableReader() {
    if (FSlot == nullptr) {
      return;
    }
    if (FOwnSlot) {
      ReleaseSlot(FSlot);
    } else {
      FSlot->Pointer.store(nullptr, std::memory_order_release);
    }
  }
  TTableReader(const TTableReader&) = delete;
  TTableReader& operator=(const TTableReader&) = delete;

  // nullptr for an empty dictionary.
  const TDictionary* Table() const { return FTable; }

private:
  const TDictionary* FTable = nullptr;
  THazardSlot* FSlot = nullptr;
  bool FOwnSlot = false;
};

TTesselI18nManager::~TTesselI18nManager() {
  delete FDictionary.load(std::memory_order_acquire);
}

void TTesselI18nManager::Publish(TDictionary&& ADictionary, TRetired& AFreed) {
  FRetired.reserve(FRetired.size() + 1); // so that nothing fails once the swap is made
  const TDictionary* const New =
      ADictionary.empty() ? nullptr : new TDictionary(std::move(ADictionary));
  if (const TDictionary* const Old = FDictionary.exchange(New, std::memory_order_seq_cst)) {
    FRetired.emplace_back(Old);
  }
  if (FRetired.empty()) {
    return;
  }
  // A reader that has not named the old table yet will see the new one.
  std::vector<const void*> Pinned;
  for (THazardSlot* S = GHazardSlots.load(std::memory_order_acquire); S != nullptr; S = S->Next) {
    if (const void* const P = S->Pointer.load(std::memory_order_seq_cst)) {
      Pinned.push_back(P);
    }
  }
  const auto Held = std::partition(FRetired.begin(), FRetired.end(),
                                   [&Pinned](const auto& T) { return IsPinned(Pinned, T.get()); });
  std::move(Held, FRetired.end(), std::back_inserter(AFreed));
  FRetired.erase(Held, FRetired.end());
}

// --- Dictionary -------------------------------------------------------------------------

void TTesselI18nManager::ClearStrings() {
  TRetired Freed; // outside the lock
  TTesselCriticalSectionGuard Guard(FDictionaryCS);
  Publish(TDictionary(), Freed);
}

void TTesselI18nManager::LoadStrings(UStringView AFileName) {
  std::string Bytes;
  const bool Exists = ReadLanguageFile(AFileName, Bytes);

  TDictionary Loaded;
  std::vector<UString> Messages;
  if (Exists) {
    const auto& Known = KnownTexts();
    TReadOnlyMemoryStream Stream(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    // A byte-order mark overrides the encoding guessed from the bytes.
    TTesselTextReader Reader(Stream, &EncodingOf(Bytes), true);
    TLineSplitter Lines(Reader);
    bool InDictionary = false;
    std::int32_t LineNo = 0;
    UString Line;
    while (Lines.ReadLine(Line)) {
      ++LineNo;
      const UStringView Trimmed = TrimBlanks(Line);
      if (Trimmed.empty() || Trimmed.front() == u';') {
        continue;
      }
      if (Trimmed.front() == u'[' && Trimmed.back() == u']') {
        InDictionary = SameText(TrimBlanks(Trimmed.substr(1, Trimmed.size() - 2)), u"Dictionary");
        continue;
      }
      if (!InDictionary) {
        continue;
      }
      // The value is taken as written, blanks at its ends included.
      const UStringView Lead = TrimLeftBlanks(Line);
      const std::size_t Equals = Lead.find(u'=');
      std::int32_t Key = 0;
      if (Equals == UStringView::npos || !TryParseKey(TrimBlanks(Lead.substr(0, Equals)), Key)) {
        Messages.push_back(
            Format(LoadResString(SLanguageFileBadLine), {UString(AFileName), LineNo}));
        continue;
      }
      TEntry Entry{UnEscapeString(Lead.substr(Equals + 1)), TEntryState::esUnchecked};
      if (const auto It = Known.find(Key); It != Known.end()) {
        if (SameFormatSpecifiers(It->second, Entry.Text)) {
          Entry.State = TEntryState::esUsable;
        } else {
          Entry.State = TEntryState::esIgnored;
          Messages.push_back(
              Format(LoadResString(SLanguageFileFormatMismatch), {UString(AFileName), LineNo}));
        }
      }
      Loaded.insert_or_assign(Key, std::move(Entry));
    }
  }
  {
    TRetired Freed;
    TTesselCriticalSectionGuard Guard(FDictionaryCS);
    Publish(std::move(Loaded), Freed);
  }
  // The old entries are freed and the messages reported outside the lock.
  for (const UString& M : Messages) {
    Report(M);
  }
}

void TTesselI18nManager::SaveStrings(UStringView AFileName) {
  std::vector<std::pair<std::uint32_t, UString>> Entries;
  {
    // Only a change frees a dictionary, and the changes take the lock.
    TTesselCriticalSectionGuard Guard(FDictionaryCS);
    if (const TDictionary* const Table = FDictionary.load(std::memory_order_acquire)) {
      Entries.reserve(Table->size());
      for (const auto& [Key, Entry] : *Table) {
        if (!Entry.Text.empty()) {
          Entries.emplace_back(static_cast<std::uint32_t>(Key), Entry.Text);
        }
      }
    }
  }
  std::sort(Entries.begin(), Entries.end(),
            [](const auto& A, const auto& B) { return A.first < B.first; });
  TMemoryStream Stream;
  {
    TTesselTextWriter Writer(Stream, &TEncoding::UTF8(), true);
    Writer.WriteLine(u"[Dictionary]");
    for (const auto& [Key, Text] : Entries) {
      Writer.WriteLine(IntToHex(Key, 8) + u"=" + EscapeString(Text));
    }
    Writer.FlushBuffer();
  }
  ReplaceFile(AFileName, Stream.Memory(), static_cast<std::size_t>(Stream.GetSize()));
}

void TTesselI18nManager::MergeStrings(std::span<const UString> ATexts) {
  TDictionary Collected;
  Collected.reserve(ATexts.size());
  for (const UString& Text : ATexts) {
    Collected.try_emplace(GetStringHash(Text), TEntry{Text, TEntryState::esUsable});
  }
  TRetired Freed;
  TTesselCriticalSectionGuard Guard(FDictionaryCS);
  if (const TDictionary* const Table = FDictionary.load(std::memory_order_acquire)) {
    for (auto& [Key, Entry] : Collected) {
      if (const auto It = Table->find(Key); It != Table->end()) {
        Entry = TEntry(It->second); // the translation it already has
      }
    }
  }
  Publish(std::move(Collected), Freed);
}

// --- Walking objects --------------------------------------------------------------------

class TTesselI18nManager::TTextVisitor {
public:
  virtual ~TTextVisitor() = default;
  virtual void Visit(TTesselI18nWalker& AWalker, TI18nHandle AnObject,
                     const TI18nProperty& AProperty) = 0;
};

void TTesselI18nManager::Walk(TTesselI18nWalker& AWalker, TI18nHandle AnObject,
                              bool IncludePublicMembers, const UString& APrefix,
                              TTextVisitor& AVisitor) {
  if (AnObject == nullptr || !FCachedObjects.insert(AnObject).second) {
    return;
  }
  std::vector<TI18nProperty> Properties;
  AWalker.GetProperties(AnObject, Properties);
  for (const TI18nProperty& P : Properties) {
    if (!P.Published && !IncludePublicMembers) {
      continue;
    }
    const UString Path = APrefix + u"." + P.Name;
    if (P.Kind == TI18nPropertyKind::pkText) {
      if (IsTranslatablePath(Path)) {
        AVisitor.Visit(AWalker, AnObject, P);
      }
      continue;
    }
    if (P.Name == u"ItemObject") {
      continue;
    }
    const TI18nHandle Value = AWalker.GetObject(AnObject, P);
    if (Value == nullptr) {
      continue;
    }
    switch (AWalker.GetKind(Value)) {
    case TI18nObjectKind::okCollection: {
      std::vector<TI18nHandle> Items;
      AWalker.GetCollectionItems(Value, Items);
      for (const TI18nHandle Item : Items) {
        Walk(AWalker, Item, IncludePublicMembers, UString(), AVisitor);
      }
      break;
    }
    case TI18nObjectKind::okObject:
      Walk(AWalker, Value, IncludePublicMembers, Path, AVisitor);
      break;
    case TI18nObjectKind::okComponent:
    case TI18nObjectKind::okImage:
    case TI18nObjectKind::okPicture:
      break;
    }
  }
  const TI18nObjectKind Kind = AWalker.GetKind(AnObject);
  if (Kind == TI18nObjectKind::okComponent || Kind == TI18nObjectKind::okImage) {
    std::vector<TI18nHandle> Owned;
    AWalker.GetOwnedComponents(AnObject, Owned);
    for (const TI18nHandle Component : Owned) {
      if (Component != nullptr && !AWalker.GetComponentName(Component).empty() &&
          AWalker.GetKind(Component) != TI18nObjectKind::okImage) {
        Walk(AWalker, Component, IncludePublicMembers, UString(), AVisitor);
      }
    }
  }
}

void TTesselI18nManager::WalkObjects(TTesselI18nWalker& AWalker,
                                     std::span<const TI18nHandle> AnObjects,
                                     bool IncludePublicMembers, TTextVisitor& AVisitor) {
  struct TClearAfterwards {
    std::unordered_set<TI18nHandle>& Set;
    ~TClearAfterwards() { Set.clear(); }
  } Clear{FCachedObjects};
  for (const TI18nHandle Object : AnObjects) {
    Walk(AWalker, Object, IncludePublicMembers, UString(), AVisitor);
  }
}

void TTesselI18nManager::TranslateStrings(TTesselI18nWalker& AWalker, TI18nHandle AnObject,
                                          bool IncludePublicMembers) {
  class TTranslator : public TTextVisitor {
  public:
    explicit TTranslator(TTesselI18nManager& AManager) : FManager(AManager) {}
    void Visit(TTesselI18nWalker& AWalker, TI18nHandle AnObject,
               const TI18nProperty& AProperty) override {
      UString Translation;
      if (FManager.TryTranslate(AWalker.GetText(AnObject, AProperty), Translation)) {
        AWalker.SetText(AnObject, AProperty, Translation);
      }
    }

  private:
    TTesselI18nManager& FManager;
  } Translator(*this);
  WalkObjects(AWalker, std::span<const TI18nHandle>(&AnObject, 1), IncludePublicMembers,
              Translator);
}

namespace {

std::vector<UString> ResourceTexts() {
  std::vector<UString> Texts;
  for (const TResString& R : AllResourceStrings()) {
    Texts.emplace_back(R.Text);
  }
  return Texts;
}

} // namespace

void TTesselI18nManager::ExtractAndMergeStrings() {
  MergeStrings(ResourceTexts());
}

void TTesselI18nManager::ExtractAndMergeStrings(TTesselI18nWalker& AWalker,
                                                std::span<const TI18nHandle> AForms) {
  class TCollector : public TTextVisitor {
  public:
    explicit TCollector(std::vector<UString>& ATexts) : FTexts(ATexts) {}
    void Visit(TTesselI18nWalker& AWalker, TI18nHandle AnObject,
               const TI18nProperty& AProperty) override {
      UString Text = AWalker.GetText(AnObject, AProperty);
      if (!Text.empty()) {
        FTexts.push_back(std::move(Text));
      }
    }

  private:
    std::vector<UString>& FTexts;
  };
  std::vector<UString> Texts = ResourceTexts();
  TCollector Collector(Texts);
  WalkObjects(AWalker, AForms, false, Collector);
  MergeStrings(Texts);
}

// --- Look-up ----------------------------------------------------------------------------

bool TTesselI18nManager::TryTranslate(UStringView AText, UString& ATranslation) {
  const std::int32_t Key = GetStringHash(AText);
  {
    const TTableReader Reader(*this);
    const TDictionary* const Table = Reader.Table();
    if (Table == nullptr) {
      return false;
    }
    const auto It = Table->find(Key);
    if (It == Table->end()) {
      return false;
    }
    const TEntry& Entry = It->second;
    // The state tells about the entry's own text alone, so relaxed order will do.
    TEntryState State = Entry.State.load(std::memory_order_relaxed);
    bool Found = false;
    if (State == TEntryState::esUnchecked) {
      const TEntryState Checked =
          SameFormatSpecifiers(AText, Entry.Text) ? TEntryState::esUsable : TEntryState::esIgnored;
      // Of readers checking at once, one marks the entry; the others take its result.
      Found = Entry.State.compare_exchange_strong(State, Checked, std::memory_order_relaxed);
      if (Found) {
        State = Checked;
      }
    }
    if (State == TEntryState::esUsable) {
      ATranslation = Entry.Text;
      return true;
    }
    if (!Found) {
      return false;
    }
  }
  // Once per entry: from now on it is marked.
  Report(Format(LoadResString(STranslationFormatMismatch),
                {IntToHex(static_cast<std::uint32_t>(Key), 8), UString(AText)}));
  return false;
}

UString TTesselI18nManager::Translate(UStringView AText) {
  UString Translation;
  if (TryTranslate(AText, Translation)) {
    return Translation;
  }
  return UString(AText);
}

std::int32_t TTesselI18nManager::Count() {
  const TTableReader Reader(*this);
  return Reader.Table() == nullptr ? 0 : static_cast<std::int32_t>(Reader.Table()->size());
}

bool TTesselI18nManager::TryGetString(std::int32_t AKey, UString& AValue) {
  const TTableReader Reader(*this);
  const TDictionary* const Table = Reader.Table();
  if (Table == nullptr) {
    return false;
  }
  const auto It = Table->find(AKey);
  if (It == Table->end()) {
    return false;
  }
  AValue = It->second.Text;
  return true;
}

// --- The process-wide manager -----------------------------------------------------------

namespace {

// Read on every resource-string load, so without a lock; set and cleared on the
// main thread at start-up and shutdown.
std::atomic<TTesselI18nManager*> GManager{nullptr};

UString TranslateResString(const TResString& AResString) {
  if (TTesselI18nManager* const Manager = GManager.load(std::memory_order_acquire)) {
    return Manager->Translate(AResString.Text);
  }
  return UString(AResString.Text);
}

// Owns the manager; its destructor also ends the translation of a program that
// never called FinalizeTesselI18n, before the manager goes.
struct TManagerHolder {
  std::unique_ptr<TTesselI18nManager> Manager;
  ~TManagerHolder() { Release(); }
  void Release() {
    if (GetResStringLookup() == &TranslateResString) {
      SetResStringLookup(nullptr);
    }
    GManager.store(nullptr, std::memory_order_release);
    Manager.reset();
  }
};
TManagerHolder GHolder;

} // namespace

void InitializeTesselI18n() {
  if (GHolder.Manager != nullptr) {
    return;
  }
  GHolder.Manager = std::make_unique<TTesselI18nManager>();
  GManager.store(GHolder.Manager.get(), std::memory_order_release);
  SetResStringLookup(&TranslateResString);
}

void FinalizeTesselI18n() {
  GHolder.Release();
}

TTesselI18nManager* I18nManager() noexcept {
  return GManager.load(std::memory_order_acquire);
}

} // namespace velora
