// Build step: gathers every resource-string declaration of the given source
// files into one table, so that the translation manager can list all texts of
// the program (there is no other list of them).
//
//     velora_resstring_gen OUTPUT ROOT FILE...
//
// OUTPUT is the C++ source to write (left untouched when its content would not
// change, so nothing is recompiled needlessly), ROOT the source folder that the
// file names in the comments are given relative to. A declaration whose text is
// not made of string literals stops the build with its file and line.
#include "tools/ResStringScan.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool ReadFile(const std::filesystem::path& AName, std::string& AText) {
  std::ifstream In(AName, std::ios::binary);
  if (!In) {
    return false;
  }
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  AText = Buffer.str();
  return !In.bad();
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: velora_resstring_gen OUTPUT ROOT FILE...\n";
    return 2;
  }
  const std::filesystem::path Output = argv[1];
  const std::filesystem::path Root = argv[2];

  std::ostringstream Table;
  std::size_t Count = 0;
  for (int I = 3; I < argc; ++I) {
    const std::filesystem::path Name = argv[I];
    std::string Text;
    if (!ReadFile(Name, Text)) {
      std::cerr << Name.string() << ": cannot be read\n";
      return 1;
    }
    std::vector<velora::resgen::TScannedResString> Found;
    std::string Error;
    if (!velora::resgen::TResStringScanner(Text).Scan(Found, Error)) {
      std::cerr << Name.string() << ": " << Error << "\n";
      return 1;
    }
    const std::string Shown = Name.lexically_relative(Root).generic_string();
    for (const auto& Entry : Found) {
      Table << "    // " << Shown << ":" << Entry.Line << "\n"
            << "    {\"" << Entry.Name << "\", " << Entry.Literals << "},\n";
      ++Count;
    }
  }

  std::ostringstream Source;
  Source << "// Generated at build time from the resource-string declarations; do not edit.\n"
         << "#include \"foundation/TesselI18n.h\"\n\n"
         << "namespace velora {\n\n";
  if (Count > 0) {
    Source << "namespace {\n"
           << "constexpr TResString GResourceStrings[] = {\n"
           << Table.str() << "};\n"
           << "} // namespace\n\n"
           << "std::span<const TResString> AllResourceStrings() noexcept {\n"
           << "  return GResourceStrings;\n"
           << "}\n";
  } else {
    Source << "std::span<const TResString> AllResourceStrings() noexcept {\n"
           << "  return {};\n"
           << "}\n";
  }
  Source << "\n} // namespace velora\n";

  std::string Old;
  if (ReadFile(Output, Old) && Old == Source.str()) {
    return 0;
  }
  std::ofstream Out(Output, std::ios::binary | std::ios::trunc);
  Out << Source.str();
  Out.close();
  if (!Out) {
    std::error_code Ignored;
    std::filesystem::remove(Output, Ignored); // no half table for the next build to trust
    std::cerr << Output.string() << ": cannot be written\n";
    return 1;
  }
  return 0;
}
