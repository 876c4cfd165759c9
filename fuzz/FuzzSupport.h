// What the fuzz programs share.
//
// Each program feeds libFuzzer's input to one reader of outside input. The
// system's own exceptions (`Exception` and what derives from it) are a reader's
// defined answer to a bad input and end the run quietly. Everything else counts
// as a finding and is left to crash the program, so that libFuzzer keeps the
// input: a sanitizer report, a standard library exception (an unchecked size or
// index), and a broken promise of the code under test (`Check`).
#pragma once

#include "foundation/TesselExceptions.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace velora::fuzz {

using TBytes = std::span<const std::uint8_t>;

[[noreturn]] inline void Fail(const char* AWhat) {
  std::fprintf(stderr, "fuzz check failed: %s\n", AWhat);
  std::abort();
}

inline void Check(bool ACondition, const char* AWhat) {
  if (!ACondition) {
    Fail(AWhat);
  }
}

// Runs AStep; false when it raised one of the system's exceptions.
template <class TStep> bool Guarded(TStep&& AStep) {
  try {
    AStep();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The same, giving the message of the exception (empty when none came), so two
// runs over the same input can be compared.
template <class TStep> UString GuardedMessage(TStep&& AStep) {
  try {
    AStep();
    return UString();
  } catch (const Exception& E) {
    return u"!" + E.Message();
  }
}

// Programs with options take them from the first byte of the input; the seeds
// carry that byte in front of what our writers made.
struct TInput {
  std::uint8_t Options = 0;
  TBytes Data;
};

inline TInput SplitOptions(const std::uint8_t* AData, std::size_t ASize) {
  if (ASize == 0) {
    return {};
  }
  return {AData[0], TBytes(AData + 1, ASize - 1)};
}

// Every byte one UTF-16 code unit (dates, durations, Base64 are ASCII texts).
inline UString ByteText(TBytes AData) {
  return UString(AData.begin(), AData.end());
}

// Byte pairs as little-endian UTF-16 code units; an odd last byte is dropped.
inline UString Utf16Text(TBytes AData) {
  UString Result(AData.size() / 2, u'\0');
  for (std::size_t I = 0; I < Result.size(); ++I) {
    Result[I] = static_cast<char16_t>(AData[2 * I] | AData[2 * I + 1] << 8);
  }
  return Result;
}

// A read-only stream over the input that hands out at most AStep bytes per
// Read, as a socket or a pipe does, so that readers meet short reads and the
// boundaries of their blocks with small inputs too. With AUnknownRemaining it
// cannot tell how many bytes remain, so readers fall back to their limits for
// sources of unknown length.
class TTrickleStream : public TReadOnlyMemoryStream {
public:
  TTrickleStream(TBytes AData, std::int64_t AStep, bool AUnknownRemaining = false)
      : TReadOnlyMemoryStream(AData.data(), static_cast<std::int64_t>(AData.size())),
        FStep(std::max<std::int64_t>(AStep, 1)), FUnknownRemaining(AUnknownRemaining) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    return TReadOnlyMemoryStream::Read(ABuffer, std::min(ACount, FStep));
  }
  std::int64_t Remaining() override {
    return FUnknownRemaining ? -1 : TReadOnlyMemoryStream::Remaining();
  }

private:
  std::int64_t FStep;
  bool FUnknownRemaining;
};

// The steps of a trickle stream that three option bits choose: 0 is the whole
// input at once.
inline std::int64_t TrickleStep(unsigned ABits) {
  constexpr std::int64_t Steps[] = {INT64_MAX, 1, 2, 3, 5, 7, 16, 61};
  return Steps[ABits & 7];
}

// A folder of this process's own for the readers that take a file name; made
// at the first use and removed when the program ends. Parallel fuzz programs
// each have their own.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path Folder = [] {
    std::string Template = (std::filesystem::temp_directory_path() / "velora-fuzz-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) {
      Fail("no scratch folder");
    }
    std::atexit([] {
      std::error_code Error;
      std::filesystem::remove_all(ScratchFolder(), Error);
    });
    return std::filesystem::path(Template);
  }();
  return Folder;
}

// Writes the bytes as a file of the scratch folder; its full name.
inline UString WriteScratchFile(std::string_view AName, TBytes AData) {
  const std::filesystem::path Path = ScratchFolder() / AName;
  {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(AData.data()),
              static_cast<std::streamsize>(AData.size()));
    if (!Out) {
      Fail("cannot write the scratch file");
    }
  }
  return FromUtf8(Path.string());
}

} // namespace velora::fuzz
