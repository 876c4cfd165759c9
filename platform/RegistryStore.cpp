#include "platform/RegistryStore.h"

#include "platform/SpecialFolders.h"

#include <pugixml.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::platform {

namespace {

constexpr const char* StoreFolder = "/velora/registry/";

char AsciiLower(char C) {
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + ('a' - 'A')) : C;
}

// Compares with only A-Z folded; the bytes of other UTF-8 characters match exactly.
bool SameAsciiText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) {
    return false;
  }
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (AsciiLower(A[I]) != AsciiLower(B[I])) {
      return false;
    }
  }
  return true;
}

bool IsEntry(const pugi::xml_node& ANode) {
  return std::string_view(ANode.name()) == "Entry";
}

std::string_view KeyName(const pugi::xml_node& ANode) {
  const pugi::xml_attribute Name = ANode.attribute("Name");
  return Name ? std::string_view(Name.value()) : std::string_view(ANode.name());
}

enum class TReadResult : std::uint8_t { rrRead, rrMissing, rrFailed };

// A store file is small; anything larger is no store of ours.
constexpr off_t MaxStoreSize = 16 * 1024 * 1024;

// Reads a whole regular file, its size checked before anything is allocated.
TReadResult ReadWholeFile(const std::string& AFileName, std::string& AText, std::string& AError) {
  if (AFileName.empty()) {
    return TReadResult::rrMissing;
  }
  const int Handle = open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    if (errno == ENOENT) {
      return TReadResult::rrMissing;
    }
    AError = std::strerror(errno);
    return TReadResult::rrFailed;
  }
  TReadResult Result = TReadResult::rrRead;
  struct stat Info {};
  if (fstat(Handle, &Info) != 0) {
    AError = std::strerror(errno);
    Result = TReadResult::rrFailed;
  } else if (!S_ISREG(Info.st_mode)) {
    AError = "not a regular file";
    Result = TReadResult::rrFailed;
  } else if (Info.st_size > MaxStoreSize) {
    AError = "file too large";
    Result = TReadResult::rrFailed;
  } else {
    AText.resize(static_cast<std::size_t>(Info.st_size));
    std::size_t Got = 0;
    while (Got < AText.size()) {
      const ssize_t N = read(Handle, AText.data() + Got, AText.size() - Got);
      if (N < 0 && errno == EINTR) {
        continue;
      }
      if (N < 0) {
        AError = std::strerror(errno);
        Result = TReadResult::rrFailed;
        break;
      }
      if (N == 0) {
        AText.resize(Got); // the file shrank meanwhile
        break;
      }
      Got += static_cast<std::size_t>(N);
    }
  }
  close(Handle);
  return Result;
}

TRegDataType DataTypeOf(const pugi::xml_node& AEntry) {
  const pugi::xml_attribute Type = AEntry.attribute("Type");
  if (!Type) {
    return TRegDataType::rdString;
  }
  const std::string_view Text = Type.value();
  if (Text == "String") {
    return TRegDataType::rdString;
  }
  if (Text == "ExpandString") {
    return TRegDataType::rdExpandString;
  }
  if (Text == "Integer") {
    return TRegDataType::rdInteger;
  }
  if (Text == "Binary") {
    return TRegDataType::rdBinary;
  }
  return TRegDataType::rdUnknown;
}

} // namespace

struct TRegistryStoreReader::TImpl {
  pugi::xml_document Document;
  pugi::xml_node Root;
  pugi::xml_node Current;
};

std::string RegistryStoreFileName(HKEY ARootKey) {
  std::string Folder;
  const char* Name = nullptr;
  if (ARootKey == HKEY_LOCAL_MACHINE) {
    Folder = SpecialFolderPath(CSIDL_COMMON_APPDATA);
    Name = "HKEY_LOCAL_MACHINE.xml";
  } else if (ARootKey == HKEY_CURRENT_USER) {
    Folder = SpecialFolderPath(CSIDL_APPDATA);
    Name = "HKEY_CURRENT_USER.xml";
  }
  if (Folder.empty()) {
    return {};
  }
  if (Folder == "/") {
    Folder.clear();
  }
  return Folder + StoreFolder + Name;
}

TRegistryStoreReader::TRegistryStoreReader() : FImpl(std::make_unique<TImpl>()) {}

TRegistryStoreReader::~TRegistryStoreReader() = default;

TRegistryStoreReader::TLoadResult TRegistryStoreReader::Load(HKEY ARootKey) {
  return LoadFile(RegistryStoreFileName(ARootKey));
}

TRegistryStoreReader::TLoadResult TRegistryStoreReader::LoadFile(const std::string& AFileName) {
  FImpl = std::make_unique<TImpl>();
  FFileName = AFileName;
  FErrorText.clear();
  std::string Text;
  switch (ReadWholeFile(AFileName, Text, FErrorText)) {
  case TReadResult::rrMissing:
    return TLoadResult::lrMissing;
  case TReadResult::rrFailed:
    return TLoadResult::lrMalformed;
  case TReadResult::rrRead:
    break;
  }
  const pugi::xml_parse_result Result = FImpl->Document.load_buffer(Text.data(), Text.size());
  if (!Result) {
    FErrorText =
        std::string(Result.description()) + " (offset " + std::to_string(Result.offset) + ")";
    FImpl = std::make_unique<TImpl>();
    return TLoadResult::lrMalformed;
  }
  FImpl->Root = FImpl->Document.document_element();
  if (!FImpl->Root) {
    FErrorText = "no root element";
    FImpl = std::make_unique<TImpl>();
    return TLoadResult::lrMalformed;
  }
  FImpl->Current = FImpl->Root;
  return TLoadResult::lrLoaded;
}

bool TRegistryStoreReader::OpenKey(std::string_view AKey) {
  if (!FImpl->Root) {
    return false;
  }
  pugi::xml_node Node = (!AKey.empty() && AKey.front() == '\\') ? FImpl->Root : FImpl->Current;
  while (!AKey.empty()) {
    const std::size_t P = AKey.find('\\');
    const std::string_view Part = AKey.substr(0, P);
    AKey = P == std::string_view::npos ? std::string_view() : AKey.substr(P + 1);
    if (Part.empty()) {
      continue;
    }
    pugi::xml_node Found;
    for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
      if (Child.type() == pugi::node_element && !IsEntry(Child) &&
          SameAsciiText(KeyName(Child), Part)) {
        Found = Child;
        break;
      }
    }
    if (!Found) {
      return false;
    }
    Node = Found;
  }
  FImpl->Current = Node;
  return true;
}

bool TRegistryStoreReader::ReadValue(std::string_view AName, TRegValue& AValue) const {
  if (!FImpl->Current) {
    return false;
  }
  for (pugi::xml_node Child = FImpl->Current.child("Entry"); Child;
       Child = Child.next_sibling("Entry")) {
    const pugi::xml_attribute Name = Child.attribute("Name");
    if (!Name || !SameAsciiText(Name.value(), AName)) {
      continue;
    }
    AValue.DataType = DataTypeOf(Child);
    AValue.Text = AValue.DataType == TRegDataType::rdBinary ? Child.text().get()
                                                            : Child.attribute("Value").value();
    return true;
  }
  return false;
}

} // namespace velora::platform
