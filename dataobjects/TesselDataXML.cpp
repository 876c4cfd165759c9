#include "dataobjects/TesselDataXML.h"

#include "dataobjects/TesselDataChangeLog.h"
#include "foundation/TesselBase64.h"
#include "foundation/TesselContainers.h"
#include "foundation/TesselDateTime.h"
#include "foundation/TesselFormat.h"
#include "foundation/TesselMatrix.h"
#include "foundation/TesselPersistent.h"
#include "foundation/TesselReadArena.h"
#include "foundation/TesselStringList.h"

#include <pugixml.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace velora {

namespace {

// Escapes are ours (see the header), so pugixml neither escapes on output nor
// decodes on input; it keeps a whitespace-only text when it is an element's
// only content, and applies XML's end-of-line and attribute rules. A text that
// opens an element's content is kept as the element's value, not as a node of
// its own: most elements hold one text, and a third of the tree's nodes go.
constexpr unsigned ParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute |
                                  pugi::parse_eol | pugi::parse_ws_pcdata_single |
                                  pugi::parse_embed_pcdata;

// Unknown-length sources are read in pieces of this size.
constexpr std::size_t ReadPiece = 65536;
// From this size on a document's text and tree live in an arena of huge
// pages; below it the 2 MiB a huge page clears would cost more than the
// faults it saves.
constexpr std::size_t ArenaFrom = std::size_t{1} << 20;

// Owning lists of at least this many items reserve room in the registry first.
constexpr std::int32_t ReserveFrom = 1024;
// The writer's text grows in pieces of about this size.
constexpr std::size_t WritePiece = std::size_t{1} << 20;

pugi::xml_node Node(pugi::xml_node_struct* ANode) noexcept {
  return pugi::xml_node(ANode);
}

// --- pugixml's records ---------------------------------------------------------------------------

// pugixml's accessors are calls into the shared library, several for each
// property read. Its sources lay a node out as eight words (a header with the
// node's type in its low four bits, name, value, parent, first child, previous
// sibling, next sibling, first attribute) and an attribute as five (header,
// name, value, previous, next), a name or value nil when empty. The reader
// reads those words itself once a document parsed at its first use has shown
// that the installed library agrees with its accessors on every one of them;
// otherwise it keeps to the accessors.
namespace records {

enum : std::size_t {
  Header,
  Name,
  Value,
  Parent,
  FirstChild,
  PreviousSibling,
  NextSibling,
  FirstAttribute
};
enum : std::size_t { AttributeName = 1, AttributeValueWord = 2, NextAttribute = 4 };
constexpr std::uintptr_t TypeMask = 15;

bool GRead = false; // set once, before any reader reads a tree

template <class T>
[[gnu::always_inline]] inline T WordOf(const void* ARecord, std::size_t AnIndex) noexcept {
  T Word;
  std::memcpy(&Word, static_cast<const char*>(ARecord) + AnIndex * sizeof(void*), sizeof Word);
  return Word;
}

[[gnu::always_inline]] inline const char* Text(const char* AWord) noexcept {
  return AWord == nullptr ? "" : AWord;
}

// Whether the words and the accessors agree on every node and attribute of a
// document with each kind of content the reader parses.
bool LayoutAgrees(unsigned AOptions) {
  static_assert(sizeof(std::uintptr_t) == sizeof(void*));
  char Sample[] = "<r a=\"1\" b=\"\"><e>t</e><f/>x<![CDATA[c]]><g k=\"v\">y<h/></g></r>";
  pugi::xml_document Document;
  if (!Document.load_buffer_inplace(Sample, sizeof Sample - 1, AOptions, pugi::encoding_utf8)) {
    return false;
  }
  const auto Same = [](const char* AWord, const char* AnAccessed) {
    return AWord == nullptr ? *AnAccessed == '\0' : AWord == AnAccessed;
  };
  std::size_t Nodes = 0;
  std::size_t Attributes = 0;
  std::vector<pugi::xml_node> Pending{Document.document_element()};
  while (!Pending.empty()) {
    const pugi::xml_node N = Pending.back();
    Pending.pop_back();
    const void* const R = N.internal_object();
    if (static_cast<int>(WordOf<std::uintptr_t>(R, Header) & TypeMask) !=
            static_cast<int>(N.type()) ||
        !Same(WordOf<const char*>(R, Name), N.name()) ||
        !Same(WordOf<const char*>(R, Value), N.value()) ||
        WordOf<pugi::xml_node_struct*>(R, Parent) != N.parent().internal_object() ||
        WordOf<pugi::xml_node_struct*>(R, FirstChild) != N.first_child().internal_object() ||
        WordOf<pugi::xml_node_struct*>(R, NextSibling) != N.next_sibling().internal_object() ||
        WordOf<pugi::xml_attribute_struct*>(R, FirstAttribute) !=
            N.first_attribute().internal_object()) {
      return false;
    }
    ++Nodes;
    for (const pugi::xml_attribute A : N.attributes()) {
      const void* const AR = A.internal_object();
      if (!Same(WordOf<const char*>(AR, AttributeName), A.name()) ||
          !Same(WordOf<const char*>(AR, AttributeValueWord), A.value()) ||
          WordOf<pugi::xml_attribute_struct*>(AR, NextAttribute) !=
              A.next_attribute().internal_object()) {
        return false;
      }
      ++Attributes;
    }
    for (const pugi::xml_node Child : N.children()) {
      Pending.push_back(Child);
    }
  }
  return Nodes == 7 && Attributes == 3;
}

[[gnu::always_inline]] inline pugi::xml_node_struct*
FirstChildOf(pugi::xml_node_struct* ANode) noexcept {
  return GRead ? WordOf<pugi::xml_node_struct*>(ANode, FirstChild)
               : Node(ANode).first_child().internal_object();
}
[[gnu::always_inline]] inline pugi::xml_node_struct*
NextSiblingOf(pugi::xml_node_struct* ANode) noexcept {
  return GRead ? WordOf<pugi::xml_node_struct*>(ANode, NextSibling)
               : Node(ANode).next_sibling().internal_object();
}
[[gnu::always_inline]] inline const char* NameOf(pugi::xml_node_struct* ANode) noexcept {
  return GRead ? Text(WordOf<const char*>(ANode, Name)) : Node(ANode).name();
}
[[gnu::always_inline]] inline const char* NodeValueOf(pugi::xml_node_struct* ANode) noexcept {
  return GRead ? Text(WordOf<const char*>(ANode, Value)) : Node(ANode).value();
}
[[gnu::always_inline]] inline bool IsElement(pugi::xml_node_struct* ANode) noexcept {
  return GRead ? (WordOf<std::uintptr_t>(ANode, Header) & TypeMask) ==
                     static_cast<std::uintptr_t>(pugi::node_element)
               : Node(ANode).type() == pugi::node_element;
}
// The value of the attribute of that name, nil without one (pugixml's
// attribute(name): the first whose name compares equal).
[[gnu::always_inline]] inline const char* AttributeOf(pugi::xml_node_struct* ANode,
                                                      const char* AName) noexcept {
  if (!GRead) {
    const pugi::xml_attribute Attribute = Node(ANode).attribute(AName);
    return Attribute ? Attribute.value() : nullptr;
  }
  for (auto* A = WordOf<const void*>(ANode, FirstAttribute); A != nullptr;
       A = WordOf<const void*>(A, NextAttribute)) {
    const char* const Name = WordOf<const char*>(A, AttributeName);
    if (Name != nullptr && std::strcmp(Name, AName) == 0) {
      return Text(WordOf<const char*>(A, AttributeValueWord));
    }
  }
  return nullptr;
}

} // namespace records

// --- Texts between UTF-16 and the document's UTF-8 ---------------------------------------------

void AppendCodePoint(std::string& AOut, std::uint32_t ACode) {
  if (ACode < 0x80) {
    AOut.push_back(static_cast<char>(ACode));
  } else if (ACode < 0x800) {
    AOut.push_back(static_cast<char>(0xC0 | (ACode >> 6)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else if (ACode < 0x10000) {
    AOut.push_back(static_cast<char>(0xE0 | (ACode >> 12)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  } else {
    AOut.push_back(static_cast<char>(0xF0 | (ACode >> 18)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 12) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | ((ACode >> 6) & 0x3F)));
    AOut.push_back(static_cast<char>(0x80 | (ACode & 0x3F)));
  }
}

// AText in UTF-8; with AEscape the markup characters and the control
// characters XML would lose or cannot hold become references. Lone surrogates
// become U+FFFD. Gathered in a local block that is appended when full.
void AppendText(std::string& AOut, UStringView AText, bool AEscape, bool AInAttribute) {
  char Block[256];
  char* P = Block;
  // Room for the longest form of one unit or pair: "&quot;", "&#31;", 4 bytes.
  char* const Full = Block + sizeof Block - 6;
  auto Put = [&P](std::string_view AWhat) {
    std::memcpy(P, AWhat.data(), AWhat.size());
    P += AWhat.size();
  };
  const std::size_t N = AText.size();
  for (std::size_t I = 0; I < N; ++I) {
    if (P >= Full) {
      AOut.append(Block, static_cast<std::size_t>(P - Block));
      P = Block;
    }
    const char16_t C = AText[I];
    if (C < 0x80) {
      if (!AEscape || (C >= 0x20 && C != u'&' && C != u'<' && C != u'>' && C != u'"')) {
        *P++ = static_cast<char>(C);
        continue;
      }
      switch (C) {
      case u'&':
        Put("&amp;");
        break;
      case u'<':
        Put("&lt;");
        break;
      case u'>':
        Put("&gt;");
        break;
      case u'"':
        if (AInAttribute) {
          Put("&quot;");
        } else {
          *P++ = '"';
        }
        break;
      case u'\t':
      case u'\n':
        if (!AInAttribute) {
          *P++ = static_cast<char>(C);
          break;
        }
        [[fallthrough]];
      default: {
        // "&#N;" with one or two digits.
        *P++ = '&';
        *P++ = '#';
        if (C >= 10) {
          *P++ = static_cast<char>('0' + C / 10);
        }
        *P++ = static_cast<char>('0' + C % 10);
        *P++ = ';';
        break;
      }
      }
      continue;
    }
    std::uint32_t Code = C;
    if (C >= 0xD800 && C <= 0xDBFF && I + 1 < N && AText[I + 1] >= 0xDC00 &&
        AText[I + 1] <= 0xDFFF) {
      Code = 0x10000u + ((static_cast<std::uint32_t>(C) - 0xD800u) << 10) +
             (static_cast<std::uint32_t>(AText[I + 1]) - 0xDC00u);
      ++I;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      Code = 0xFFFD;
    }
    if (Code < 0x800) {
      *P++ = static_cast<char>(0xC0 | (Code >> 6));
      *P++ = static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      *P++ = static_cast<char>(0xE0 | (Code >> 12));
      *P++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      *P++ = static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      *P++ = static_cast<char>(0xF0 | (Code >> 18));
      *P++ = static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      *P++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      *P++ = static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  AOut.append(Block, static_cast<std::size_t>(P - Block));
}

// The character an entity or character reference stands for; false for
// anything else, which then stays as it is written.
bool DecodeReference(std::string_view AName, std::string& AOut) {
  if (AName == "amp") {
    AOut.push_back('&');
  } else if (AName == "lt") {
    AOut.push_back('<');
  } else if (AName == "gt") {
    AOut.push_back('>');
  } else if (AName == "quot") {
    AOut.push_back('"');
  } else if (AName == "apos") {
    AOut.push_back('\'');
  } else if (AName.size() >= 2 && AName[0] == '#') {
    const bool Hex = AName[1] == 'x';
    const std::string_view Digits = AName.substr(Hex ? 2 : 1);
    std::uint32_t Code = 0;
    const auto R =
        std::from_chars(Digits.data(), Digits.data() + Digits.size(), Code, Hex ? 16 : 10);
    if (Digits.empty() || R.ec != std::errc() || R.ptr != Digits.data() + Digits.size() ||
        Code > 0x10FFFF) {
      return false;
    }
    AppendCodePoint(AOut, Code >= 0xD800 && Code <= 0xDFFF ? 0xFFFD : Code);
  } else {
    return false;
  }
  return true;
}

// Appends the raw text with its references decoded.
void AppendDecoded(std::string& AOut, std::string_view ARaw) {
  std::size_t I = 0;
  while (I < ARaw.size()) {
    const std::size_t Amp = ARaw.find('&', I);
    if (Amp == std::string_view::npos) {
      AOut.append(ARaw.substr(I));
      return;
    }
    AOut.append(ARaw.substr(I, Amp - I));
    // "&#x10FFFF;" is the longest reference there is.
    const std::size_t Semicolon = ARaw.substr(Amp, 11).find(';');
    if (Semicolon != std::string_view::npos &&
        DecodeReference(ARaw.substr(Amp + 1, Semicolon - 1), AOut)) {
      I = Amp + Semicolon + 1;
    } else {
      AOut.push_back('&');
      I = Amp + 1;
    }
  }
}

// ASCII widened directly; everything else by the foundation's decoder.
UString Utf16(std::string_view AText) {
  UString Result(AText.size(), u'\0');
  for (std::size_t I = 0; I < AText.size(); ++I) {
    const auto C = static_cast<unsigned char>(AText[I]);
    if (C >= 0x80) {
      return FromUtf8(AText);
    }
    Result[I] = static_cast<char16_t>(C);
  }
  return Result;
}

// The braced upper-case GUID text.
void AppendGuid(std::string& AOut, const TGUID& AGuid) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  char Text[38];
  char* P = Text;
  auto Put = [&P](std::uint32_t AValue, int ADigits) {
    for (int Shift = (ADigits - 1) * 4; Shift >= 0; Shift -= 4) {
      *P++ = Hex[(AValue >> Shift) & 0xF];
    }
  };
  *P++ = '{';
  Put(AGuid.D1, 8);
  *P++ = '-';
  Put(AGuid.D2, 4);
  *P++ = '-';
  Put(AGuid.D3, 4);
  *P++ = '-';
  for (std::size_t I = 0; I < AGuid.D4.size(); ++I) {
    if (I == 2) {
      *P++ = '-';
    }
    Put(AGuid.D4[I], 2);
  }
  *P++ = '}';
  AOut.append(Text, sizeof Text);
}

// At least ADigits decimal digits, zeros in front.
char* PutPadded(char* P, unsigned AValue, int ADigits) {
  if (ADigits == 2 && AValue < 100) {
    *P++ = static_cast<char>('0' + AValue / 10);
    *P++ = static_cast<char>('0' + AValue % 10);
    return P;
  }
  char Digits[16];
  const auto R = std::to_chars(Digits, Digits + sizeof Digits, AValue);
  for (auto N = static_cast<int>(R.ptr - Digits); N < ADigits; ++N) {
    *P++ = '0';
  }
  const auto Length = static_cast<std::size_t>(R.ptr - Digits);
  std::memcpy(P, Digits, Length);
  return P + Length;
}

// "yyyy-mm-dd", "hh:nn:ss.zzzZ" and the two joined by "T": the ISO texts of
// the local clock value, as the date unit writes them.
char* PutISODate(char* P, TDateTime AValue) {
  std::uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(AValue, Y, M, D);
  P = PutPadded(P, Y, 4);
  *P++ = '-';
  P = PutPadded(P, M, 2);
  *P++ = '-';
  return PutPadded(P, D, 2);
}

char* PutISOTime(char* P, TDateTime AValue) {
  std::uint16_t H = 0, N = 0, S = 0, MS = 0;
  DecodeTime(AValue, H, N, S, MS);
  P = PutPadded(P, H, 2);
  *P++ = ':';
  P = PutPadded(P, N, 2);
  *P++ = ':';
  P = PutPadded(P, S, 2);
  *P++ = '.';
  P = PutPadded(P, MS, 3);
  *P++ = 'Z';
  return P;
}

// The value of a decimal digit, 16 for anything else (so the values of
// several, or-ed, have bit 4 set when one of them is no digit).
constexpr std::array<std::uint8_t, 256> DecimalDigits = [] {
  std::array<std::uint8_t, 256> Table{};
  for (std::size_t I = 0; I < Table.size(); ++I) {
    Table[I] = 16;
  }
  for (int I = 0; I < 10; ++I) {
    Table[static_cast<std::size_t>('0' + I)] = static_cast<std::uint8_t>(I);
  }
  return Table;
}();

inline unsigned DigitAt(const char* AText, std::size_t I) noexcept {
  return DecimalDigits[static_cast<unsigned char>(AText[I])];
}

// The texts this writer writes, read without detour; anything else goes to
// the date unit's readers (false here), which also raise their errors. The
// digits are taken all at once and checked together.
bool FastISODate(std::string_view AText, TDateTime& AValue) {
  if (AText.size() != 10) {
    return false;
  }
  const char* const P = AText.data();
  const unsigned Y0 = DigitAt(P, 0), Y1 = DigitAt(P, 1), Y2 = DigitAt(P, 2), Y3 = DigitAt(P, 3);
  const unsigned M0 = DigitAt(P, 5), M1 = DigitAt(P, 6), D0 = DigitAt(P, 8), D1 = DigitAt(P, 9);
  if (((Y0 | Y1 | Y2 | Y3 | M0 | M1 | D0 | D1) & 16u) != 0 || P[4] != '-' || P[7] != '-') {
    return false;
  }
  const auto Y = static_cast<int>(((Y0 * 10 + Y1) * 10 + Y2) * 10 + Y3);
  return TryEncodeDate(Y, static_cast<int>(M0 * 10 + M1), static_cast<int>(D0 * 10 + D1), AValue);
}

bool FastISOTime(std::string_view AText, TDateTime& AValue) {
  if (AText.size() != 13) {
    return false;
  }
  const char* const P = AText.data();
  const unsigned H0 = DigitAt(P, 0), H1 = DigitAt(P, 1), N0 = DigitAt(P, 3), N1 = DigitAt(P, 4);
  const unsigned S0 = DigitAt(P, 6), S1 = DigitAt(P, 7);
  const unsigned Z0 = DigitAt(P, 9), Z1 = DigitAt(P, 10), Z2 = DigitAt(P, 11);
  if (((H0 | H1 | N0 | N1 | S0 | S1 | Z0 | Z1 | Z2) & 16u) != 0 || P[2] != ':' || P[5] != ':' ||
      P[8] != '.' || P[12] != 'Z') {
    return false;
  }
  return TryEncodeTime(static_cast<int>(H0 * 10 + H1), static_cast<int>(N0 * 10 + N1),
                       static_cast<int>(S0 * 10 + S1), static_cast<int>((Z0 * 10 + Z1) * 10 + Z2),
                       AValue);
}

bool FastISODateTime(std::string_view AText, TDateTime& AValue) {
  TDateTime Date = 0;
  TDateTime Time = 0;
  if (AText.size() != 24 || AText[10] != 'T' || !FastISODate(AText.substr(0, 10), Date) ||
      !FastISOTime(AText.substr(11), Time)) {
    return false;
  }
  AValue = JoinDateTime(Date, Time);
  return true;
}

#if defined(__SSE2__)
// The 16 bytes of 32 hexadecimal digits, 16 at a time: a digit's value is its
// low four bits, plus 9 for a letter; each pair of values makes a byte.
// False when any is not a digit (0-9, A-F, a-f).
bool HexBytes(const unsigned char* ADigits, std::uint8_t* ABytes) noexcept {
  const __m128i Low4 = _mm_set1_epi8(0x0F);
  const __m128i Nine = _mm_set1_epi8(9);
  const __m128i Case = _mm_set1_epi8(0x20);
  __m128i Half[2];
  int Valid = 0xFFFF;
  for (int H = 0; H < 2; ++H) {
    const __m128i C = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ADigits + 16 * H));
    // Bytes from 0x80 on compare as negative: neither digits nor letters.
    const __m128i Digit = _mm_and_si128(_mm_cmpgt_epi8(C, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(C, _mm_set1_epi8('9' + 1)));
    const __m128i Lower = _mm_or_si128(C, Case);
    const __m128i Letter = _mm_and_si128(_mm_cmpgt_epi8(Lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(Lower, _mm_set1_epi8('f' + 1)));
    Valid &= _mm_movemask_epi8(_mm_or_si128(Digit, Letter));
    const __m128i Value = _mm_add_epi8(_mm_and_si128(C, Low4), _mm_and_si128(Letter, Nine));
    // Each 16-bit lane holds a pair, its first digit in the low byte.
    Half[H] = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(Value, _mm_set1_epi16(0x00FF)), 4),
                           _mm_srli_epi16(Value, 8));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(ABytes), _mm_packus_epi16(Half[0], Half[1]));
  return Valid == 0xFFFF;
}
#else
// The value of a hexadecimal digit, 16 for anything else.
constexpr std::array<std::uint8_t, 256> HexDigits = [] {
  std::array<std::uint8_t, 256> Table{};
  for (std::size_t I = 0; I < Table.size(); ++I) {
    Table[I] = 16;
  }
  for (int I = 0; I < 10; ++I) {
    Table[static_cast<std::size_t>('0' + I)] = static_cast<std::uint8_t>(I);
  }
  for (int I = 0; I < 6; ++I) {
    Table[static_cast<std::size_t>('A' + I)] = static_cast<std::uint8_t>(10 + I);
    Table[static_cast<std::size_t>('a' + I)] = static_cast<std::uint8_t>(10 + I);
  }
  return Table;
}();

bool HexBytes(const unsigned char* ADigits, std::uint8_t* ABytes) noexcept {
  unsigned Invalid = 0;
  for (std::size_t B = 0; B < 16; ++B) {
    const unsigned High = HexDigits[ADigits[2 * B]];
    const unsigned Low = HexDigits[ADigits[2 * B + 1]];
    Invalid |= High | Low;
    ABytes[B] = static_cast<std::uint8_t>((High << 4) | Low);
  }
  return (Invalid & 16u) == 0;
}
#endif

bool FastGuid(std::string_view AText, TGUID& AGuid) {
  if (AText.size() != 38) {
    return false;
  }
  const auto* const P = reinterpret_cast<const unsigned char*>(AText.data());
  if (P[0] != '{' || P[37] != '}' || P[9] != '-' || P[14] != '-' || P[19] != '-' || P[24] != '-') {
    return false;
  }
  // The 32 digits without the dashes, then their bytes in the text's order.
  unsigned char Digits[32];
  std::memcpy(Digits, P + 1, 8);
  std::memcpy(Digits + 8, P + 10, 4);
  std::memcpy(Digits + 12, P + 15, 4);
  std::memcpy(Digits + 16, P + 20, 4);
  std::memcpy(Digits + 20, P + 25, 12);
  std::uint8_t Bytes[16];
  if (!HexBytes(Digits, Bytes)) {
    return false;
  }
  AGuid.D1 = (std::uint32_t{Bytes[0]} << 24) | (std::uint32_t{Bytes[1]} << 16) |
             (std::uint32_t{Bytes[2]} << 8) | Bytes[3];
  AGuid.D2 = static_cast<std::uint16_t>((Bytes[4] << 8) | Bytes[5]);
  AGuid.D3 = static_cast<std::uint16_t>((Bytes[6] << 8) | Bytes[7]);
  std::memcpy(AGuid.D4.data(), Bytes + 8, 8);
  return true;
}

TGUID GuidOf(std::string_view AText) {
  TGUID Guid;
  return FastGuid(AText, Guid) ? Guid : StringToGUID(Utf16(AText));
}

// --- Numbers ----------------------------------------------------------------------------------

std::string_view AsciiOf(char* ABuffer, std::to_chars_result AResult) {
  return std::string_view(ABuffer, static_cast<std::size_t>(AResult.ptr - ABuffer));
}

// The general format of a number with at most 15 significant digits ADigits
// (no trailing zeros) and decimal exponent AExponent (of the first digit):
// fixed notation from 1E-4 up to 15 digits before the point, else "1.5E20".
std::string GeneralText(bool ANegative, std::string_view ADigits, int AExponent) {
  std::string Result = ANegative ? "-" : "";
  if (AExponent >= 15 || AExponent < -4) {
    Result.push_back(ADigits[0]);
    if (ADigits.size() > 1) {
      Result.push_back('.');
      Result.append(ADigits.substr(1));
    }
    Result.push_back('E');
    if (AExponent < 0) {
      Result.push_back('-');
    }
    char Buffer[8];
    Result.append(
        Buffer,
        std::to_chars(Buffer, Buffer + sizeof Buffer, AExponent < 0 ? -AExponent : AExponent).ptr);
    return Result;
  }
  if (AExponent < 0) {
    Result += "0.";
    Result.append(static_cast<std::size_t>(-AExponent - 1), '0');
    Result.append(ADigits);
    return Result;
  }
  const std::size_t Whole = static_cast<std::size_t>(AExponent) + 1;
  if (ADigits.size() <= Whole) {
    Result.append(ADigits);
    Result.append(Whole - ADigits.size(), '0');
  } else {
    Result.append(ADigits.substr(0, Whole));
    Result.push_back('.');
    Result.append(ADigits.substr(Whole));
  }
  return Result;
}

// Digits and exponent of a scientific text "d.ddde+xx"; trailing zeros dropped.
int SplitScientific(std::string_view AText, char (&ADigits)[40], std::size_t& ACount) {
  const std::size_t E = AText.find('e');
  ACount = 0;
  for (std::size_t I = 0; I < E && ACount < sizeof ADigits; ++I) {
    if (AText[I] != '.') {
      ADigits[ACount++] = AText[I];
    }
  }
  while (ACount > 1 && ADigits[ACount - 1] == '0') {
    --ACount;
  }
  int Exponent = 0;
  const char* ExpBegin = AText.data() + E + 1;
  if (*ExpBegin == '+') {
    ++ExpBegin;
  }
  std::from_chars(ExpBegin, AText.data() + AText.size(), Exponent);
  return Exponent;
}

// The general format with 15 significant digits and "." (see the header).
// Values a double holds take the foundation's text (a Double and an Extended
// of one value read alike); where the double's shortest digits are 15 or
// fewer that text is those digits, laid out here without the detour through
// the foundation. The others are rounded from the 80-bit value.
std::string FloatText(long double AValue) {
  const double AsDouble = static_cast<double>(AValue);
  char Buffer[64];
  char Digits[40];
  std::size_t Count = 0;
  if (std::isnan(AValue) || static_cast<long double>(AsDouble) == AValue) {
    if (AsDouble == 0) {
      return "0";
    }
    if (std::isfinite(AsDouble)) {
      const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(AsDouble),
                                   std::chars_format::scientific);
      const int Exponent = SplitScientific(AsciiOf(Buffer, R), Digits, Count);
      if (Count <= 15) {
        return GeneralText(std::signbit(AsDouble), std::string_view(Digits, Count), Exponent);
      }
    }
    return ToUtf8(FloatToStr(AsDouble, InvariantFormatSettings()));
  }
  const auto R = std::to_chars(Buffer, Buffer + sizeof Buffer, std::fabs(AValue),
                               std::chars_format::scientific, 14);
  const int Exponent = SplitScientific(AsciiOf(Buffer, R), Digits, Count);
  return GeneralText(std::signbit(AValue), std::string_view(Digits, Count), Exponent);
}

std::string_view TrimBlanks(std::string_view AText) {
  while (!AText.empty() && static_cast<unsigned char>(AText.front()) <= ' ') {
    AText.remove_prefix(1);
  }
  while (!AText.empty() && static_cast<unsigned char>(AText.back()) <= ' ') {
    AText.remove_suffix(1);
  }
  return AText;
}

bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) {
    return false;
  }
  for (std::size_t I = 0; I < A.size(); ++I) {
    const char X = A[I] >= 'a' && A[I] <= 'z' ? static_cast<char>(A[I] - 32) : A[I];
    if (X != B[I]) {
      return false;
    }
  }
  return true;
}

// Where the first significant digit of a decimal text stands (its power of
// ten), so that a result out of range can be told apart as an underflow.
long long DecimalMagnitude(std::string_view ANumber) {
  long long Magnitude = 0;
  bool SeenPoint = false;
  bool SeenDigit = false;
  long long Exponent = 0;
  std::size_t I = 0;
  for (; I < ANumber.size(); ++I) {
    const char C = ANumber[I];
    if (C == '.') {
      SeenPoint = true;
    } else if (C >= '0' && C <= '9') {
      if (!SeenDigit && C != '0') {
        SeenDigit = true;
      }
      if (SeenDigit && !SeenPoint) {
        ++Magnitude;
      } else if (!SeenDigit && SeenPoint) {
        --Magnitude;
      }
    } else if (C == 'e' || C == 'E') {
      break;
    }
  }
  if (I < ANumber.size()) {
    std::string_view Rest = ANumber.substr(I + 1);
    const bool Negative = !Rest.empty() && Rest[0] == '-';
    if (!Rest.empty() && (Rest[0] == '-' || Rest[0] == '+')) {
      Rest.remove_prefix(1);
    }
    for (const char C : Rest) {
      Exponent = std::min(Exponent * 10 + (C - '0'), 1000000000LL);
    }
    if (Negative) {
      Exponent = -Exponent;
    }
  }
  return Magnitude + Exponent;
}

// A plain decimal ("-12.375"), the form most values are written in: with at
// most 15 digits both the digits and the power of ten are exact doubles, so
// the one division rounds as from_chars rounds the text. False for any other
// form.
bool FastDecimal(std::string_view AText, double& AValue) noexcept {
  static constexpr double Powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const std::size_t N = AText.size();
  std::size_t I = 0;
  const bool Negative = N > 0 && AText[0] == '-';
  I += Negative ? 1 : 0;
  std::uint64_t Digits = 0;
  int Count = 0;
  int Fraction = 0;
  for (; I < N && static_cast<unsigned>(AText[I] - '0') < 10; ++I, ++Count) {
    Digits = Digits * 10 + static_cast<unsigned>(AText[I] - '0');
  }
  if (Count == 0) {
    return false;
  }
  if (I < N && AText[I] == '.') {
    const std::size_t Point = ++I;
    for (; I < N && static_cast<unsigned>(AText[I] - '0') < 10; ++I, ++Count) {
      Digits = Digits * 10 + static_cast<unsigned>(AText[I] - '0');
    }
    Fraction = static_cast<int>(I - Point);
    if (Fraction == 0) {
      return false;
    }
  }
  if (I != N || Count > 15) {
    return false;
  }
  const double Value = static_cast<double>(Digits) / Powers[Fraction];
  AValue = Negative ? -Value : Value;
  return true;
}

// "." or "," as decimal separator, blanks around, a sign and an exponent, and
// the texts of the special values; anything else raises EConvertError.
template <class T> T ParseFloat(std::string_view ARaw) {
  const std::string_view Trimmed = TrimBlanks(ARaw);
  if constexpr (std::is_same_v<T, double>) {
    if (double Value = 0; FastDecimal(Trimmed, Value)) {
      return Value;
    }
  }
  if (SameAscii(Trimmed, "NAN")) {
    return std::numeric_limits<T>::quiet_NaN();
  }
  if (SameAscii(Trimmed, "INF") || SameAscii(Trimmed, "+INF")) {
    return std::numeric_limits<T>::infinity();
  }
  if (SameAscii(Trimmed, "-INF")) {
    return -std::numeric_limits<T>::infinity();
  }
  std::string Text(Trimmed);
  if (const std::size_t Comma = Text.find(','); Comma != std::string::npos) {
    Text[Comma] = '.';
  }
  bool Valid = !Text.empty();
  for (const char C : Text) {
    if (!((C >= '0' && C <= '9') || C == '.' || C == '+' || C == '-' || C == 'e' || C == 'E')) {
      Valid = false;
    }
  }
  const char* Begin = Text.data();
  const char* const End = Text.data() + Text.size();
  if (Valid && *Begin == '+') {
    ++Begin;
  }
  T Value = 0;
  if (Valid) {
    const auto R = std::from_chars(Begin, End, Value, std::chars_format::general);
    if (R.ptr == End && R.ec == std::errc()) {
      return Value;
    }
    if (R.ptr == End && R.ec == std::errc::result_out_of_range &&
        DecimalMagnitude(std::string_view(Begin, static_cast<std::size_t>(End - Begin))) < 0) {
      return *Begin == '-' ? -T(0) : T(0); // too small: zero, as the hardware gives it
    }
  }
  throw EConvertError(SInvalidFloat, {Utf16(ARaw)});
}

// A float rounded to the nearest integer, halves to even; NaN, infinities and
// values beyond 64 bits raise EConvertError.
std::int64_t RoundToInt64(long double AValue, std::string_view ARaw) {
  const long double Rounded = std::nearbyint(AValue);
  constexpr long double Limit = 9223372036854775808.0L; // 2^63
  if (!(Rounded >= -Limit && Rounded < Limit)) {
    throw EConvertError(SInvalidFloat, {Utf16(ARaw)});
  }
  return static_cast<std::int64_t>(Rounded);
}

// Plain decimal integers without further ado; everything else goes through
// the foundation's conversion (blanks, hexadecimal, its error).
bool FastInteger(std::string_view AText, std::int64_t& AValue, std::size_t AMaxDigits) {
  std::size_t I = 0;
  const bool Negative = !AText.empty() && AText[0] == '-';
  if (Negative) {
    I = 1;
  }
  if (AText.size() == I || AText.size() - I > AMaxDigits) {
    return false;
  }
  std::int64_t Value = 0;
  for (; I < AText.size(); ++I) {
    const char C = AText[I];
    if (C < '0' || C > '9') {
      return false;
    }
    Value = Value * 10 + (C - '0');
  }
  AValue = Negative ? -Value : Value;
  return true;
}

// --- String lists as delimited text -----------------------------------------------------------

// Entries joined by commas; an entry holding a blank, a control character, a
// comma or a double quote is quoted, inner quotes doubled; a list of one empty
// entry is two quotes.
UString DelimitedText(const TStrings& AList) {
  if (AList.Count() == 1 && AList.Get(0).empty()) {
    return u"\"\"";
  }
  UString Result;
  for (std::int32_t I = 0; I < AList.Count(); ++I) {
    const UString& Entry = AList.Get(I);
    if (I > 0) {
      Result.push_back(u',');
    }
    bool Quote = false;
    for (const char16_t C : Entry) {
      if (C <= u' ' || C == u'"' || C == u',') {
        Quote = true;
        break;
      }
    }
    if (!Quote) {
      Result += Entry;
      continue;
    }
    Result.push_back(u'"');
    for (const char16_t C : Entry) {
      Result.push_back(C);
      if (C == u'"') {
        Result.push_back(u'"');
      }
    }
    Result.push_back(u'"');
  }
  return Result;
}

// The entries of a delimited text: split at commas and at blanks outside
// quotes; a quoted entry ends at its closing quote (or at the end), doubled
// quotes inside stand for one; a comma at the very end adds an empty entry.
std::vector<UString> SplitDelimited(UStringView AText) {
  std::vector<UString> Entries;
  const std::size_t N = AText.size();
  std::size_t P = 0;
  auto SkipBlanks = [&] {
    while (P < N && AText[P] <= u' ') {
      ++P;
    }
  };
  SkipBlanks();
  while (P < N) {
    UString Entry;
    if (AText[P] == u'"') {
      ++P;
      while (P < N) {
        if (AText[P] == u'"') {
          if (P + 1 < N && AText[P + 1] == u'"') {
            Entry.push_back(u'"');
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Entry.push_back(AText[P++]);
      }
    } else {
      const std::size_t Start = P;
      while (P < N && AText[P] > u' ' && AText[P] != u',') {
        ++P;
      }
      Entry.assign(AText.substr(Start, P - Start));
    }
    Entries.push_back(std::move(Entry));
    SkipBlanks();
    if (P < N && AText[P] == u',') {
      if (P + 1 == N) {
        Entries.emplace_back();
      }
      ++P;
      SkipBlanks();
    }
  }
  return Entries;
}

// --- Reader errors and stamps ----------------------------------------------------------------

// The element's path from the root: "/Storage/Items/Item".
UString NodePath(pugi::xml_node_struct* ANode) {
  std::vector<const char*> Names;
  for (pugi::xml_node N = Node(ANode); N && N.type() == pugi::node_element; N = N.parent()) {
    Names.push_back(N.name());
  }
  std::string Path;
  for (auto It = Names.rbegin(); It != Names.rend(); ++It) {
    Path.push_back('/');
    Path += *It;
  }
  return Utf16(Path);
}

[[noreturn]] void RaiseTagError(pugi::xml_node_struct* AElement, UStringView ATagName) {
  throw ETesselDataObjectReaderError(SDataXMLTagExpected, {NodePath(AElement), ATagName});
}

[[noreturn]] void RaiseAttributeError(pugi::xml_node_struct* AElement, UStringView AName) {
  throw ETesselDataObjectReaderError(SDataXMLAttributeExpected, {NodePath(AElement), AName});
}

// The Changed stamps of a list and of its owners below the storage. The
// journaled Clear and Add that read a list stamp them with the time of the
// read, also while the storage's change tracking is locked; a read must leave
// the stamps the document holds.
class TStampKeeper {
public:
  explicit TStampKeeper(TTesselDataList& AList) {
    try {
      for (TTesselDataAbstractObject* O = &AList; O != nullptr && O->AsStorage() == nullptr;
           O = O->Owner()) {
        if (FCount < NearCount) {
          new (NearStamp(FCount)) TStamp{O, O->Changed(), O->ChangedBy()};
        } else {
          FFar.push_back(TStamp{O, O->Changed(), O->ChangedBy()});
        }
        ++FCount;
      }
    } catch (...) {
      DropNear();
      throw;
    }
  }
  TStampKeeper(const TStampKeeper&) = delete;
  TStampKeeper& operator=(const TStampKeeper&) = delete;
  ~TStampKeeper() {
    for (std::size_t I = 0; I < NearUsed(); ++I) {
      Restore(*NearStamp(I));
    }
    for (TStamp& S : FFar) {
      Restore(S);
    }
    DropNear();
  }
  // The list's own stamps are those it has now (after reading its properties).
  void KeepListStamps(const TTesselDataList& AList) {
    NearStamp(0)->Changed = AList.Changed();
    NearStamp(0)->ChangedBy = AList.ChangedBy();
  }

private:
  struct TStamp {
    TTesselDataAbstractObject* Object = nullptr;
    TDateTime Changed = 0;
    UString ChangedBy;
  };
  static void Restore(TStamp& S) {
    S.Object->SetChanged(S.Changed);
    S.Object->SetChangedBy(std::move(S.ChangedBy));
  }
  // A list is read once per object that holds one: the chain up to the
  // storage is kept without allocating unless it is deep, and only the
  // stamps of the chain are made.
  static constexpr std::size_t NearCount = 6;
  TStamp* NearStamp(std::size_t I) noexcept {
    return std::launder(reinterpret_cast<TStamp*>(FNear) + I);
  }
  std::size_t NearUsed() const noexcept { return FCount < NearCount ? FCount : NearCount; }
  void DropNear() noexcept {
    for (std::size_t I = 0; I < NearUsed(); ++I) {
      NearStamp(I)->~TStamp();
    }
    FCount = 0;
  }
  alignas(TStamp) unsigned char FNear[NearCount * sizeof(TStamp)];
  std::size_t FCount = 0;
  std::vector<TStamp> FFar;
};

} // namespace

// --- Writer -----------------------------------------------------------------------------------

TTesselDataObjectXMLWriter::TTesselDataObjectXMLWriter(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive)
    : TTesselDataObjectWriter(AStorage, DoRecursive), FXMLStream(&AStream),
      FUncaughtExceptions(std::uncaught_exceptions()) {
  FXMLText.reserve(WritePiece + WritePiece / 8);
  FXMLText = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
  OpenElement(u"Storage");
}

TTesselDataObjectXMLWriter::~TTesselDataObjectXMLWriter() {
  if (std::uncaught_exceptions() > FUncaughtExceptions) {
    return;
  }
  try {
    Finish();
  } catch (...) {
    ReportCleanupError("TTesselDataObjectXMLWriter");
  }
}

void TTesselDataObjectXMLWriter::Finish() {
  if (FFinished) {
    return;
  }
  FFinished = true;
  while (FOpenCount > 0) {
    CloseElement();
  }
  std::vector<std::string> Pieces;
  Pieces.swap(FXMLPieces);
  Pieces.push_back(std::move(FXMLText));
  // A memory stream (saving through memory) takes the whole text without
  // growing step by step.
  if (auto* const Memory = dynamic_cast<TMemoryStream*>(FXMLStream)) {
    std::int64_t Needed = Memory->Position();
    for (const std::string& Piece : Pieces) {
      Needed += static_cast<std::int64_t>(Piece.size());
    }
    if (Needed > Memory->Capacity()) {
      Memory->SetCapacity(Needed);
    }
  }
  for (const std::string& Piece : Pieces) {
    FXMLStream->WriteBuffer(Piece.data(), static_cast<std::int64_t>(Piece.size()));
  }
}

void TTesselDataObjectXMLWriter::NextPieceIfFull() {
  if (FXMLText.size() >= WritePiece) {
    FXMLPieces.push_back(std::move(FXMLText));
    FXMLText = std::string();
    FXMLText.reserve(WritePiece + WritePiece / 8);
  }
}

void TTesselDataObjectXMLWriter::CloseStartTag() {
  if (FStartTagOpen) {
    FXMLText += ">\n";
    FStartTagOpen = false;
  }
}

void TTesselDataObjectXMLWriter::Indent() {
  FXMLText.append(2 * FOpenCount, ' ');
}

void TTesselDataObjectXMLWriter::OpenElement(UStringView TagName) {
  NextPieceIfFull();
  CloseStartTag();
  Indent();
  if (FOpenNames.size() == FOpenCount) {
    FOpenNames.emplace_back();
  }
  std::string& Name = FOpenNames[FOpenCount];
  Name.clear();
  AppendText(Name, TagName, false, false);
  FXMLText.push_back('<');
  FXMLText += Name;
  ++FOpenCount;
  FStartTagOpen = true;
}

void TTesselDataObjectXMLWriter::AddAttribute(const char* AName, std::string_view AValue) {
  const std::size_t NameLength = std::strlen(AName);
  const std::size_t Old = FXMLText.size();
  FXMLText.resize(Old + NameLength + AValue.size() + 4);
  char* P = FXMLText.data() + Old;
  *P++ = ' ';
  std::memcpy(P, AName, NameLength);
  P += NameLength;
  *P++ = '=';
  *P++ = '"';
  std::memcpy(P, AValue.data(), AValue.size());
  P[AValue.size()] = '"';
}

void TTesselDataObjectXMLWriter::CloseElement() {
  NextPieceIfFull();
  --FOpenCount;
  if (FStartTagOpen) {
    FXMLText += " />\n";
    FStartTagOpen = false;
    return;
  }
  Indent();
  FXMLText += "</";
  FXMLText += FOpenNames[FOpenCount];
  FXMLText += ">\n";
}

void TTesselDataObjectXMLWriter::AddTextElement(UStringView TagName, std::string_view AText) {
  NextPieceIfFull();
  CloseStartTag();
  FName.clear();
  AppendText(FName, TagName, false, false);
  // The whole line at once: indentation, "<T>", the text, "</T>" (or "<T />").
  const std::size_t Spaces = 2 * FOpenCount;
  const std::size_t Length =
      AText.empty() ? Spaces + FName.size() + 5 : Spaces + 2 * FName.size() + AText.size() + 6;
  const std::size_t Old = FXMLText.size();
  FXMLText.resize(Old + Length);
  char* P = FXMLText.data() + Old;
  auto Put = [&P](std::string_view AWhat) {
    std::memcpy(P, AWhat.data(), AWhat.size());
    P += AWhat.size();
  };
  std::memset(P, ' ', Spaces);
  P += Spaces;
  *P++ = '<';
  Put(FName);
  if (AText.empty()) {
    Put(" />\n");
    return;
  }
  *P++ = '>';
  Put(AText);
  Put("</");
  Put(FName);
  Put(">\n");
}

void TTesselDataObjectXMLWriter::AddObjectElement(UStringView TagName,
                                                  const TTesselDataObject& AnObject, bool Whole) {
  OpenElement(TagName);
  FText.clear();
  AppendText(FText, AnObject.PublicClassName(), true, true);
  AddAttribute("Class", FText);
  FText.clear();
  AppendGuid(FText, AnObject.ID());
  AddAttribute("ID", FText);
  if (Whole) {
    AnObject.WriteProperties(*this);
  }
  CloseElement();
}

namespace {

template <class T> std::string_view IntegerText(char (&ABuffer)[24], T AValue) {
  return AsciiOf(ABuffer, std::to_chars(ABuffer, ABuffer + sizeof ABuffer, AValue));
}

} // namespace

void TTesselDataObjectXMLWriter::WriteBoolean(UStringView TagName, bool Value) {
  AddTextElement(TagName, Value ? "1" : "0");
}
void TTesselDataObjectXMLWriter::WriteBoolean(UStringView TagName, bool Value, bool DefaultValue) {
  if (Value != DefaultValue) {
    WriteBoolean(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteByte(UStringView TagName, std::uint8_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, Value));
}
void TTesselDataObjectXMLWriter::WriteByte(UStringView TagName, std::uint8_t Value,
                                           std::uint8_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteByte(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteComp(UStringView TagName, std::int64_t Value) {
  AddTextElement(TagName, FloatText(static_cast<long double>(Value)));
}
void TTesselDataObjectXMLWriter::WriteComp(UStringView TagName, std::int64_t Value,
                                           std::int64_t DefaultValue) {
  if (static_cast<long double>(Value) != static_cast<long double>(DefaultValue)) {
    WriteComp(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteCurrency(UStringView TagName, TCurrency Value) {
  AddTextElement(TagName, FloatText(static_cast<long double>(Value.Scaled()) / 10000.0L));
}
void TTesselDataObjectXMLWriter::WriteCurrency(UStringView TagName, TCurrency Value,
                                               TCurrency DefaultValue) {
  if (static_cast<long double>(Value.Scaled()) != static_cast<long double>(DefaultValue.Scaled())) {
    WriteCurrency(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteDateTime(UStringView TagName, TDateTime Value) {
  char Text[40];
  char* P = PutISODate(Text, Value);
  *P++ = 'T';
  P = PutISOTime(P, Value);
  AddTextElement(TagName, std::string_view(Text, static_cast<std::size_t>(P - Text)));
}
void TTesselDataObjectXMLWriter::WriteDateTime(UStringView TagName, TDateTime Value,
                                               TDateTime DefaultValue) {
  if (static_cast<long double>(Value) != static_cast<long double>(DefaultValue)) {
    WriteDateTime(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteDate(UStringView TagName, TDateTime Value) {
  char Text[24];
  const char* const End = PutISODate(Text, Value);
  AddTextElement(TagName, std::string_view(Text, static_cast<std::size_t>(End - Text)));
}
void TTesselDataObjectXMLWriter::WriteDate(UStringView TagName, TDateTime Value,
                                           TDateTime DefaultValue) {
  if (static_cast<long double>(Value) != static_cast<long double>(DefaultValue)) {
    WriteDate(TagName, Value);
  }
}

void TTesselDataObjectXMLWriter::WriteDataList(UStringView TagName, const TTesselDataList& AList) {
  if (AList.IsEmpty()) {
    return;
  }
  OpenElement(TagName);
  AList.WriteProperties(*this);
  OpenElement(u"Items");
  for (const TTesselDataObject* Item : AList) {
    AddObjectElement(u"Item", *Item, AList.ItemOwner());
  }
  CloseElement();
  CloseElement();
}

void TTesselDataObjectXMLWriter::WriteDataObject(UStringView TagName,
                                                 const TTesselDataObject* AnObject) {
  if (AnObject != nullptr) {
    AddObjectElement(TagName, *AnObject, true);
  }
}

void TTesselDataObjectXMLWriter::WriteDataObjectRef(UStringView TagName,
                                                    const TTesselDataObject* AnObject) {
  if (AnObject != nullptr) {
    AddObjectElement(TagName, *AnObject, false);
  }
}

void TTesselDataObjectXMLWriter::WriteDouble(UStringView TagName, double Value) {
  AddTextElement(TagName, FloatText(Value));
}
void TTesselDataObjectXMLWriter::WriteDouble(UStringView TagName, double Value,
                                             double DefaultValue) {
  if (static_cast<long double>(Value) != static_cast<long double>(DefaultValue)) {
    WriteDouble(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteExtended(UStringView TagName, long double Value) {
  AddTextElement(TagName, FloatText(Value));
}
void TTesselDataObjectXMLWriter::WriteExtended(UStringView TagName, long double Value,
                                               long double DefaultValue) {
  if (Value != DefaultValue) {
    WriteExtended(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteGuid(UStringView TagName, const TGUID& Value) {
  FText.clear();
  AppendGuid(FText, Value);
  AddTextElement(TagName, FText);
}
void TTesselDataObjectXMLWriter::WriteGuid(UStringView TagName, const TGUID& Value,
                                           const TGUID& DefaultValue) {
  if (Value != DefaultValue) {
    WriteGuid(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteInt64(UStringView TagName, std::int64_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, Value));
}
void TTesselDataObjectXMLWriter::WriteInt64(UStringView TagName, std::int64_t Value,
                                            std::int64_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteInt64(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteIntegerArray(UStringView TagName,
                                                   const TTesselIntegerArray& AnArray) {
  WriteString(TagName, AnArray.GetAsDelimitedText());
}
void TTesselDataObjectXMLWriter::WriteLongInt(UStringView TagName, std::int32_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, Value));
}
void TTesselDataObjectXMLWriter::WriteLongInt(UStringView TagName, std::int32_t Value,
                                              std::int32_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteLongInt(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteLongWord(UStringView TagName, std::uint32_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, Value));
}
void TTesselDataObjectXMLWriter::WriteLongWord(UStringView TagName, std::uint32_t Value,
                                               std::uint32_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteLongWord(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteShortInt(UStringView TagName, std::int8_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, static_cast<int>(Value)));
}
void TTesselDataObjectXMLWriter::WriteShortInt(UStringView TagName, std::int8_t Value,
                                               std::int8_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteShortInt(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteLongWordMatrix(UStringView TagName,
                                                     const TTesselLongWordMatrix& AMatrix) {
  WriteString(TagName, AMatrix.GetAsDelimitedText());
}
void TTesselDataObjectXMLWriter::WriteSingle(UStringView TagName, float Value) {
  AddTextElement(TagName, FloatText(Value));
}
void TTesselDataObjectXMLWriter::WriteSingle(UStringView TagName, float Value, float DefaultValue) {
  if (static_cast<long double>(Value) != static_cast<long double>(DefaultValue)) {
    WriteSingle(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteSmallInt(UStringView TagName, std::int16_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, Value));
}
void TTesselDataObjectXMLWriter::WriteSmallInt(UStringView TagName, std::int16_t Value,
                                               std::int16_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteSmallInt(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteString(UStringView TagName, UStringView Value) {
  FText.clear();
  AppendText(FText, Value, true, false);
  AddTextElement(TagName, FText);
}
void TTesselDataObjectXMLWriter::WriteString(UStringView TagName, UStringView Value,
                                             UStringView DefaultValue) {
  if (Value != DefaultValue) {
    WriteString(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteKeptElement(UStringView AnElement) {
  NextPieceIfFull();
  CloseStartTag();
  Indent();
  AppendText(FXMLText, AnElement, false, false);
  FXMLText.push_back('\n');
}
void TTesselDataObjectXMLWriter::WriteStringArray(UStringView TagName, const TStrings& AnArray) {
  WriteString(TagName, DelimitedText(AnArray));
}
void TTesselDataObjectXMLWriter::WriteTime(UStringView TagName, TDateTime Value) {
  char Text[24];
  const char* const End = PutISOTime(Text, Value);
  AddTextElement(TagName, std::string_view(Text, static_cast<std::size_t>(End - Text)));
}
void TTesselDataObjectXMLWriter::WriteTime(UStringView TagName, TDateTime Value,
                                           TDateTime DefaultValue) {
  if (static_cast<long double>(Value) != static_cast<long double>(DefaultValue)) {
    WriteTime(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value) {
  WriteInt64(TagName, static_cast<std::int64_t>(Value.Value()));
}
void TTesselDataObjectXMLWriter::WriteTimeSpan(UStringView TagName, TTesselTimeSpan Value,
                                               TTesselTimeSpan DefaultValue) {
  WriteInt64(TagName, static_cast<std::int64_t>(Value.Value()),
             static_cast<std::int64_t>(DefaultValue.Value()));
}
void TTesselDataObjectXMLWriter::WriteWord(UStringView TagName, std::uint16_t Value) {
  char Buffer[24];
  AddTextElement(TagName, IntegerText(Buffer, Value));
}
void TTesselDataObjectXMLWriter::WriteWord(UStringView TagName, std::uint16_t Value,
                                           std::uint16_t DefaultValue) {
  if (Value != DefaultValue) {
    WriteWord(TagName, Value);
  }
}
void TTesselDataObjectXMLWriter::WriteVclBrush(UStringView TagName, const TBrush& ABrush) {
  OpenElement(TagName);
  WriteLongInt(u"Color", ABrush.Color);
  WriteByte(u"Styles", static_cast<std::uint8_t>(ABrush.Style));
  CloseElement();
}
void TTesselDataObjectXMLWriter::WriteVclColor(UStringView TagName, TColor Value) {
  WriteLongInt(TagName, Value);
}
void TTesselDataObjectXMLWriter::WriteVclColor(UStringView TagName, TColor Value,
                                               TColor DefaultValue) {
  WriteLongInt(TagName, Value, DefaultValue);
}
void TTesselDataObjectXMLWriter::WriteVclFont(UStringView TagName, const TFont& AFont) {
  OpenElement(TagName);
  WriteString(u"Name", AFont.Name);
  WriteLongInt(u"Color", AFont.Color);
  WriteLongInt(u"Size", AFont.Size);
  WriteByte(u"Styles", AFont.Style.Bits());
  CloseElement();
}
void TTesselDataObjectXMLWriter::WriteVclGraphic(UStringView TagName, const TGraphic* AGraphic) {
  OpenElement(TagName);
  const std::size_t Size = AGraphic == nullptr ? 0 : AGraphic->Image().size();
  char Buffer[24];
  AddAttribute("Size", IntegerText(Buffer, Size));
  if (Size > 0) {
    // Text content on the start tag's line, as for any text element.
    FXMLText.push_back('>');
    FXMLText += Base64Encode(AGraphic->Image());
    FXMLText += "</";
    FXMLText += FOpenNames[FOpenCount - 1];
    FXMLText += ">\n";
    FStartTagOpen = false;
    --FOpenCount;
    return;
  }
  CloseElement();
}
void TTesselDataObjectXMLWriter::WriteVclPen(UStringView TagName, const TPen& APen) {
  OpenElement(TagName);
  WriteLongInt(u"Color", APen.Color);
  WriteByte(u"Mode", static_cast<std::uint8_t>(APen.Mode));
  WriteByte(u"Styles", static_cast<std::uint8_t>(APen.Style));
  WriteLongInt(u"Width", APen.Width);
  CloseElement();
}

// --- Reader -----------------------------------------------------------------------------------

// The cursor on an element for a scope, within the depth limit.
class TTesselDataObjectXMLReader::TScope {
public:
  TScope(TTesselDataObjectXMLReader& AReader, pugi::xml_node_struct* AElement)
      : FReader(AReader), FSaved(AReader.FXMLCursor) {
    if (FReader.FDepth >= FReader.FLimits.MaxDepth) {
      throw ETesselDataObjectReaderError(SDataXMLTooDeep,
                                         {NodePath(AElement), FReader.FLimits.MaxDepth});
    }
    ++FReader.FDepth;
    FReader.FXMLCursor = AElement;
  }
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;
  ~TScope() {
    FReader.FXMLCursor = FSaved;
    --FReader.FDepth;
  }

private:
  TTesselDataObjectXMLReader& FReader;
  pugi::xml_node_struct* FSaved;
};

TTesselDataObjectXMLReader::TTesselDataObjectXMLReader(TTesselDataStorage* AStorage,
                                                       TStream& AStream, bool DoRecursive,
                                                       const TTesselDataXMLLimits& ALimits)
    : TTesselDataObjectReader(AStorage, DoRecursive),
      FXMLDocument(std::make_unique<pugi::xml_document>()), FLimits(ALimits) {
  static const bool RecordsChecked = [] {
    records::GRead = records::LayoutAgrees(ParseOptions);
    return true;
  }();
  static_cast<void>(RecordsChecked);
  pugi::xml_parse_result Result;
  const std::int64_t Remaining = AStream.Remaining();
  if (Remaining > 0) {
    if (Remaining > FLimits.MaxInputSize) {
      throw ETesselDataObjectReaderError(SDataXMLTooLarge, {FLimits.MaxInputSize});
    }
    const auto Size = static_cast<std::size_t>(Remaining);
    void* Buffer = nullptr;
    if (Size >= ArenaFrom) {
      // The text and about three times its size for the tree.
      FArena = std::make_unique<TTesselReadArena>(Size * 4);
      Buffer = FArena->Allocate(Size);
    }
    if (Buffer != nullptr) {
      AStream.ReadBuffer(Buffer, Remaining);
      const TTesselXMLArenaScope Scope(*FArena);
      Result = FXMLDocument->load_buffer_inplace(Buffer, Size, ParseOptions, pugi::encoding_auto);
    } else {
      // Parsed in place: the document takes the buffer over.
      Buffer = pugi::get_memory_allocation_function()(Size);
      if (Buffer == nullptr) {
        throw std::bad_alloc();
      }
      try {
        AStream.ReadBuffer(Buffer, Remaining);
      } catch (...) {
        pugi::get_memory_deallocation_function()(Buffer);
        throw;
      }
      Result =
          FXMLDocument->load_buffer_inplace_own(Buffer, Size, ParseOptions, pugi::encoding_auto);
    }
  } else {
    // A source that cannot tell its length grows the text as it comes.
    std::string Text;
    if (Remaining < 0) {
      std::int64_t Got = 0;
      do {
        const std::size_t Start = Text.size();
        Text.resize(Start + ReadPiece);
        Got = AStream.Read(Text.data() + Start, static_cast<std::int64_t>(ReadPiece));
        Text.resize(Start + static_cast<std::size_t>(Got));
        if (static_cast<std::int64_t>(Text.size()) > FLimits.MaxInputSize) {
          throw ETesselDataObjectReaderError(SDataXMLTooLarge, {FLimits.MaxInputSize});
        }
      } while (Got > 0);
    }
    if (Text.size() >= ArenaFrom) {
      FArena = std::make_unique<TTesselReadArena>(Text.size() * 4);
    }
    // The document copies the text (into the arena, where there is one).
    std::optional<TTesselXMLArenaScope> Scope;
    if (FArena != nullptr) {
      Scope.emplace(*FArena);
    }
    Result = FXMLDocument->load_buffer(Text.data(), Text.size(), ParseOptions, pugi::encoding_auto);
  }
  if (!Result) {
    throw ETesselXMLParseError(SDataXMLParseError, {Utf16(Result.description()),
                                                    static_cast<std::int64_t>(Result.offset)});
  }
  FXMLCursor = FXMLDocument->document_element().internal_object();
}

TTesselDataObjectXMLReader::~TTesselDataObjectXMLReader() = default;

pugi::xml_node TTesselDataObjectXMLReader::Cursor() const {
  return Node(FXMLCursor);
}

UString TTesselDataObjectXMLReader::CursorPath() const {
  return NodePath(FXMLCursor);
}

namespace {

// The index's key of a name: its length and three of its units, mixed. The
// same for a tag's UTF-16 units as for the UTF-8 bytes of an ASCII name.
template <class TUnit>
[[gnu::always_inline]] inline std::uint64_t NameKey(const TUnit* AName,
                                                    std::size_t ALength) noexcept {
  if (ALength == 0) {
    return 0;
  }
  const auto At = [&](std::size_t I) {
    return static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<TUnit>>(AName[I]));
  };
  std::uint64_t Key = (ALength << 48) ^ (At(0) << 32) ^ (At(ALength / 2) << 16) ^ At(ALength - 1);
  Key *= 0x9E3779B97F4A7C15ull;
  return Key ^ (Key >> 29);
}

// Whether AText is not empty and every unit is ASCII but NUL, four units at
// a time: bits 7 to 15 of a lane mark a unit above ASCII, and the borrow of a
// lane that was 0 reaches its bit 15 (exact as to whether any lane is 0). A
// text of four units or more ends with its last four, overlapping those
// before, so no unit is taken alone.
[[gnu::always_inline]] inline bool IsPlainAscii(UStringView AText) noexcept {
  const char16_t* const P = AText.data();
  const std::size_t N = AText.size();
  if (N < 4) {
    bool Plain = N != 0;
    for (std::size_t I = 0; I < N; ++I) {
      Plain = Plain && P[I] != 0 && P[I] < 0x80;
    }
    return Plain;
  }
  const auto Bad = [P](std::size_t I) {
    std::uint64_t W = 0;
    std::memcpy(&W, P + I, sizeof W);
    return (W & 0xFF80FF80FF80FF80ull) | ((W - 0x0001000100010001ull) & ~W & 0x8000800080008000ull);
  };
  std::uint64_t Any = Bad(N - 4);
  for (std::size_t I = 0; I + 4 < N; I += 4) {
    Any |= Bad(I);
  }
  return Any == 0;
}

// Whether the ALength units of a tag are the ALength bytes of a name, each
// of them ASCII: four at a time, the bytes widened to units in one word, a
// text of four or more ending with its last four (overlapping those before).
[[gnu::always_inline]] inline bool SameAsciiName(const char* AName, const char16_t* ATag,
                                                 std::size_t ALength) noexcept {
  if (ALength < 4) {
    unsigned Diff = 0;
    for (std::size_t I = 0; I < ALength; ++I) {
      const unsigned Byte = static_cast<unsigned char>(AName[I]);
      Diff |= (Byte ^ ATag[I]) | (Byte & 0x80u);
    }
    return Diff == 0;
  }
  const auto Chunk = [AName, ATag](std::size_t I) {
    std::uint32_t Bytes = 0;
    std::memcpy(&Bytes, AName + I, sizeof Bytes);
    std::uint64_t Units = 0;
    std::memcpy(&Units, ATag + I, sizeof Units);
    std::uint64_t Wide = Bytes;
    Wide = (Wide | (Wide << 16)) & 0x0000FFFF0000FFFFull;
    Wide = (Wide | (Wide << 8)) & 0x00FF00FF00FF00FFull;
    return (Wide ^ Units) | (Bytes & 0x80808080u);
  };
  std::uint64_t Diff = Chunk(ALength - 4);
  for (std::size_t I = 0; I + 4 < ALength; I += 4) {
    Diff |= Chunk(I);
  }
  return Diff == 0;
}

} // namespace

// Most questions find the cursor's index made: that check is inlined into
// every look-up, the making is not.
[[gnu::always_inline]] inline TTesselDataObjectXMLReader::TChildIndex&
TTesselDataObjectXMLReader::ChildIndex() const {
  const auto Depth = static_cast<std::size_t>(FDepth);
  if (Depth < FChildIndexes.size() && FChildIndexes[Depth].Element == FXMLCursor) [[likely]] {
    return FChildIndexes[Depth];
  }
  return MakeChildIndex();
}

TTesselDataObjectXMLReader::TChildIndex& TTesselDataObjectXMLReader::MakeChildIndex() const {
  const auto Depth = static_cast<std::size_t>(FDepth);
  if (FChildIndexes.size() <= Depth) {
    FChildIndexes.resize(Depth + 1);
  }
  TChildIndex& Index = FChildIndexes[Depth];
  Index.Element = nullptr; // until it is whole
  Index.Children.clear();
  Index.Mask = {};
  Index.Next = 0;
  // The children pugixml's child(name) compares: those with a name, the
  // first of each name.
  for (pugi::xml_node_struct* Child = records::FirstChildOf(FXMLCursor); Child != nullptr;
       Child = records::NextSiblingOf(Child)) {
    const char* const Name = records::NameOf(Child);
    if (*Name == '\0') {
      continue;
    }
    std::size_t Length = 1; // names are short: no call for them
    while (Name[Length] != '\0') {
      ++Length;
    }
    const std::uint64_t Key = NameKey(Name, Length);
    std::uint64_t& Word = Index.Mask[Key >> 62];
    const std::uint64_t Bit = std::uint64_t{1} << (Key & 63);
    bool Repeated = false;
    if ((Word & Bit) != 0) {
      for (const TChildIndex::TChild& Listed : Index.Children) {
        if (Listed.Key == Key && Listed.Length == Length &&
            std::memcmp(Listed.Name, Name, Length) == 0) {
          Repeated = true;
          break;
        }
      }
    }
    if (!Repeated) {
      Index.Children.push_back({Key, Name, Length, Child});
      Word |= Bit;
    }
  }
  Index.Element = FXMLCursor;
  return Index;
}

// The fast path is inlined into every read; what it cannot answer goes on in
// FindChildElse.
[[gnu::always_inline]] inline pugi::xml_node_struct*
TTesselDataObjectXMLReader::FindChild(UStringView TagName) const {
  TChildIndex& Index = ChildIndex();
  const std::size_t Count = Index.Children.size();
  // The common case first: an ASCII tag without NUL, listed. Its units are
  // compared with the bytes of the listed names; a match where every unit is
  // ASCII is the one the search below finds for such a tag (a listed name
  // holds no NUL), any other case takes that search.
  if (!TagName.empty()) {
    const std::size_t Length = TagName.size();
    const std::uint64_t Key = NameKey(TagName.data(), Length);
    if ((Index.Mask[Key >> 62] & (std::uint64_t{1} << (Key & 63))) == 0) {
      // A property left out, mostly: for such a tag the key says it at once.
      if (IsPlainAscii(TagName)) {
        return nullptr;
      }
    } else {
      std::size_t I = Index.Next < Count ? Index.Next : 0;
      bool Keyed = false;
      for (std::size_t Tried = 0; Tried < Count; ++Tried) {
        const TChildIndex::TChild& Child = Index.Children[I];
        if (++I == Count) {
          I = 0;
        }
        if (Child.Key != Key || Child.Length != Length) {
          continue;
        }
        Keyed = true;
        if (SameAsciiName(Child.Name, TagName.data(), Length)) {
          Index.Next = I;
          return Child.Node;
        }
        break; // the search below decides
      }
      // The bit was another name's: for such a tag no listed name has its key.
      if (!Keyed && IsPlainAscii(TagName)) {
        return nullptr;
      }
    }
  }
  return FindChildElse(TagName, Index);
}

pugi::xml_node_struct* TTesselDataObjectXMLReader::FindChildElse(UStringView TagName,
                                                                 TChildIndex& Index) const {
  const std::size_t Count = Index.Children.size();
  // Tags are mostly ASCII and free of NUL (which ends the name child(name)
  // compares): those are looked up in the index as they are, the others
  // through UTF-8, or by pugixml itself.
  char16_t Any = 0;
  char16_t Least = 0xFFFF;
  for (const char16_t Unit : TagName) {
    Any |= Unit;
    Least = Unit < Least ? Unit : Least;
  }
  const bool Ascii = Any < 0x80;
  const bool Nul = Least == 0;
  if (TagName.empty() || Nul || !Ascii) {
    // What the units before the first non-ASCII one say about NUL and emptiness.
    bool Plain = !TagName.empty();
    for (const char16_t Unit : TagName) {
      if (Unit >= 0x80) {
        break;
      }
      Plain = Plain && Unit != 0;
    }
    FName.clear();
    if (Ascii) {
      for (const char16_t Unit : TagName) {
        FName.push_back(static_cast<char>(Unit));
      }
    } else {
      AppendText(FName, TagName, false, false);
    }
    if (!Plain) {
      return Node(FXMLCursor).child(FName.c_str()).internal_object();
    }
  }
  const char* const Bytes = Ascii ? nullptr : FName.data();
  const std::size_t Length = Ascii ? TagName.size() : FName.size();
  const std::uint64_t Key = Ascii ? NameKey(TagName.data(), Length) : NameKey(Bytes, Length);
  if ((Index.Mask[Key >> 62] & (std::uint64_t{1} << (Key & 63))) == 0) {
    return nullptr;
  }
  const auto Matches = [&](const TChildIndex::TChild& Child) {
    if (Child.Key != Key || Child.Length != Length) {
      return false;
    }
    if (Bytes != nullptr) {
      return std::memcmp(Child.Name, Bytes, Length) == 0;
    }
    for (std::size_t I = 0; I < Length; ++I) {
      if (Child.Name[I] != static_cast<char>(TagName[I])) {
        return false;
      }
    }
    return true;
  };
  // Each name is listed once, so the first match found from anywhere is the one.
  std::size_t I = Index.Next < Count ? Index.Next : 0;
  for (std::size_t Tried = 0; Tried < Count; ++Tried) {
    const TChildIndex::TChild& Child = Index.Children[I];
    if (++I == Count) {
      I = 0;
    }
    if (Matches(Child)) {
      Index.Next = I;
      return Child.Node;
    }
  }
  return nullptr;
}

bool TTesselDataObjectXMLReader::HasElement(UStringView TagName) const {
  return FindChild(TagName) != nullptr;
}

pugi::xml_node_struct* TTesselDataObjectXMLReader::RequireChild(UStringView TagName) const {
  pugi::xml_node_struct* const Element = FindChild(TagName);
  if (Element == nullptr) {
    RaiseTagError(FXMLCursor, TagName);
  }
  return Element;
}

std::string_view TTesselDataObjectXMLReader::ValueOf(pugi::xml_node_struct* AElement) {
  // The text that opens the content is the element's value.
  const char* const Opening = records::NodeValueOf(AElement);
  if (records::FirstChildOf(AElement) == nullptr) {
    // The common case: one text, nothing to decode.
    const std::string_view Raw = Opening;
    if (Raw.find('&') == std::string_view::npos) {
      return Raw;
    }
  }
  // The concatenated text of the whole content, walked without recursion.
  const pugi::xml_node Element = Node(AElement);
  FText.clear();
  AppendDecoded(FText, Opening);
  pugi::xml_node N = Element.first_child();
  while (N && N != Element) {
    switch (N.type()) {
    case pugi::node_pcdata:
    case pugi::node_element: // its opening text
      AppendDecoded(FText, N.value());
      break;
    case pugi::node_cdata:
      FText += N.value();
      break;
    default:
      break;
    }
    if (N.first_child()) {
      N = N.first_child();
      continue;
    }
    while (N != Element && !N.next_sibling()) {
      N = N.parent();
    }
    if (N != Element) {
      N = N.next_sibling();
    }
  }
  return FText;
}

std::string_view TTesselDataObjectXMLReader::AttributeValue(pugi::xml_node_struct* AElement,
                                                            const char* AName,
                                                            pugi::xml_node_struct* APathElement) {
  const char* const Value = records::AttributeOf(AElement, AName);
  if (Value == nullptr) {
    RaiseAttributeError(APathElement, AsciiToUString(AName));
  }
  const std::string_view Raw = Value;
  if (Raw.find('&') == std::string_view::npos) {
    return Raw;
  }
  FText.clear();
  AppendDecoded(FText, Raw);
  return FText;
}

const UString& TTesselDataObjectXMLReader::ClassNameOf(std::string_view AText) {
  if (AText == FLastClassName->Text) {
    return FLastClassName->Name; // the name of the element before
  }
  for (TClassName& Kept : FClassNames) {
    if (AText == Kept.Text) {
      FLastClassName = &Kept;
      return Kept.Name;
    }
  }
  TClassName& Entry = FClassNames[FNextClassName];
  FNextClassName = (FNextClassName + 1) % FClassNames.size();
  // The name first: a failed conversion or copy leaves the entry as it was.
  UString Name = Utf16(AText);
  Entry.Text.assign(AText);
  Entry.Name = std::move(Name);
  Entry.Found = nullptr;
  FLastClassName = &Entry;
  return Entry.Name;
}

const TTesselDataClass& TTesselDataObjectXMLReader::ClassOfName(const TTesselDataClass& AExpected) {
  TClassName& Entry = *FLastClassName;
  const std::uint64_t Generation = DataClassRegistry().Generation();
  if (Entry.Found == nullptr || Entry.FoundFor != &AExpected ||
      Entry.FoundGeneration != Generation) {
    Entry.Found = &RequireClass(Entry.Name, AExpected);
    Entry.FoundFor = &AExpected;
    Entry.FoundGeneration = Generation;
  }
  return *Entry.Found;
}

TGUID TTesselDataObjectXMLReader::IDOf(pugi::xml_node_struct* AElement) {
  for (TAheadID& Ahead : FAhead) {
    if (Ahead.Element == AElement) {
      // The same attribute text as below, parsed the same way.
      Ahead.Element = nullptr;
      return Ahead.ID;
    }
  }
  return GuidOf(AttributeValue(AElement, "ID", AElement));
}

UString TTesselDataObjectXMLReader::TextOf(pugi::xml_node_struct* AElement) {
  return Utf16(ValueOf(AElement));
}

std::int32_t TTesselDataObjectXMLReader::LongIntOf(pugi::xml_node_struct* AElement) {
  const std::string_view Text = ValueOf(AElement);
  std::int64_t Value = 0;
  if (FastInteger(Text, Value, 9)) {
    return static_cast<std::int32_t>(Value);
  }
  return StrToInt(Utf16(Text));
}

std::int64_t TTesselDataObjectXMLReader::Int64Of(pugi::xml_node_struct* AElement) {
  const std::string_view Text = ValueOf(AElement);
  std::int64_t Value = 0;
  if (FastInteger(Text, Value, 18)) {
    return Value;
  }
  return StrToInt64(Utf16(Text));
}

std::uint32_t TTesselDataObjectXMLReader::LongWordOf(pugi::xml_node_struct* AElement) {
  const std::string_view Text = ValueOf(AElement);
  std::int64_t Value = 0;
  if (!FastInteger(Text, Value, 18)) {
    Value = StrToInt64(Utf16(Text));
  }
  if (Value < 0 || Value > 4294967295LL) {
    throw EConvertError(SInvalidInteger, {Utf16(Text)});
  }
  return static_cast<std::uint32_t>(Value);
}

template <class T> T TTesselDataObjectXMLReader::FloatOf(pugi::xml_node_struct* AElement) {
  return ParseFloat<T>(ValueOf(AElement));
}

bool TTesselDataObjectXMLReader::ReadBoolean(UStringView TagName) {
  return static_cast<std::uint8_t>(LongIntOf(RequireChild(TagName))) != 0;
}
bool TTesselDataObjectXMLReader::ReadBoolean(UStringView TagName, bool DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : static_cast<std::uint8_t>(LongIntOf(E)) != 0;
}
std::uint8_t TTesselDataObjectXMLReader::ReadByte(UStringView TagName) {
  return static_cast<std::uint8_t>(LongIntOf(RequireChild(TagName)));
}
std::uint8_t TTesselDataObjectXMLReader::ReadByte(UStringView TagName, std::uint8_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : static_cast<std::uint8_t>(LongIntOf(E));
}
std::int64_t TTesselDataObjectXMLReader::ReadComp(UStringView TagName) {
  pugi::xml_node_struct* const E = RequireChild(TagName);
  const long double Value = FloatOf<long double>(E);
  return RoundToInt64(Value, ValueOf(E));
}
std::int64_t TTesselDataObjectXMLReader::ReadComp(UStringView TagName, std::int64_t DefaultValue) {
  return HasElement(TagName) ? ReadComp(TagName) : DefaultValue;
}
TCurrency TTesselDataObjectXMLReader::ReadCurrency(UStringView TagName) {
  pugi::xml_node_struct* const E = RequireChild(TagName);
  const long double Value = FloatOf<long double>(E) * 10000.0L;
  return TCurrency::FromScaled(RoundToInt64(Value, ValueOf(E)));
}
TCurrency TTesselDataObjectXMLReader::ReadCurrency(UStringView TagName, TCurrency DefaultValue) {
  return HasElement(TagName) ? ReadCurrency(TagName) : DefaultValue;
}

TTesselDataList& TTesselDataObjectXMLReader::ReadDataList(UStringView TagName,
                                                          TTesselDataList& AList) {
  TStampKeeper Stamps(AList);
  AList.Clear();
  pugi::xml_node_struct* const ListElement = FindChild(TagName);
  if (ListElement == nullptr) {
    AList.ResetProperties();
    return AList;
  }
  TScope ListScope(*this, ListElement);
  AList.ReadProperties(*this);
  Stamps.KeepListStamps(AList);
  TScope ItemsScope(*this, RequireChild(u"Items"));
  // The elements among the children, their names not yet looked at: those
  // lie in the text, far apart in a long list, and each is looked at (an
  // "Item" read, any other passed over) when its turn comes.
  const std::size_t Begin = FItemNodes.size();
  for (pugi::xml_node_struct* Child = records::FirstChildOf(FXMLCursor); Child != nullptr;
       Child = records::NextSiblingOf(Child)) {
    if (records::IsElement(Child)) {
      FItemNodes.push_back(Child);
    }
  }
  const std::size_t End = FItemNodes.size();
  struct TDropItemNodes {
    std::vector<pugi::xml_node_struct*>& Nodes;
    std::size_t Begin;
    ~TDropItemNodes() { Nodes.resize(Begin); }
  } DropItemNodes{FItemNodes, Begin};
  TTesselDataStorage* const ReaderStorage = Storage();
  if (AList.ItemOwner() && ReaderStorage != nullptr &&
      End - Begin >= static_cast<std::size_t>(ReserveFrom)) {
    // Room in the registry for the objects the items make (their elements are
    // parsed already), so a long list does not grow it on the way.
    ReaderStorage->ObjectRegistry().Reserve(static_cast<std::int32_t>(End - Begin));
  }
  // The registry entries of the items' IDs are fetched a few items ahead of
  // their reads; the ring keeps the IDs of the items between (one more than
  // that, so none is overwritten before its item is read). Nested lists use
  // the ring too: an ID they overwrite is parsed again.
  constexpr std::size_t Lead = AheadCount - 2;
  std::size_t AheadSlot = 0;
  const auto IsItem = [](pugi::xml_node_struct* AnElement) {
    return std::strcmp(records::NameOf(AnElement), "Item") == 0;
  };
  const auto FetchAhead = [&](pugi::xml_node_struct* AnItem) {
    if (!IsItem(AnItem)) {
      return;
    }
    TGUID AheadID;
    const char* const Text = records::AttributeOf(AnItem, "ID");
    if (FastGuid(Text == nullptr ? "" : Text, AheadID)) {
      FAhead[AheadSlot] = {AnItem, AheadID};
      AheadSlot = AheadSlot + 1 == AheadCount ? 0 : AheadSlot + 1;
      ReaderStorage->ObjectRegistry().Prefetch(AheadID);
    }
  };
  if (ReaderStorage != nullptr) {
    for (std::size_t I = Begin; I < End && I < Begin + Lead; ++I) {
      FetchAhead(FItemNodes[I]);
    }
  }
  for (std::size_t I = Begin; I < End; ++I) {
    if (ReaderStorage != nullptr && I + Lead < End) {
      if (I + 3 * Lead < End) {
        // An element further on, with what follows it in pugixml's pages
        // (its attributes): a long list's elements are no longer in the cache.
        const auto* const Further = reinterpret_cast<const char*>(FItemNodes[I + 3 * Lead]);
        __builtin_prefetch(Further);
        __builtin_prefetch(Further + 64);
        __builtin_prefetch(Further + 128);
      }
      if (I + 2 * Lead < End) {
        // The text of the element whose ID is parsed next (its name and
        // attributes), its node fetched a few items ago.
        const char* const Text = records::NameOf(FItemNodes[I + 2 * Lead]);
        __builtin_prefetch(Text);
        __builtin_prefetch(Text + 64);
      }
      FetchAhead(FItemNodes[I + Lead]);
    }
    // By index: the items' own lists add to the vector.
    pugi::xml_node_struct* const Item = FItemNodes[I];
    if (!IsItem(Item)) {
      continue;
    }
    if (AList.ItemOwner()) {
      AList.Add(ReadObjectElement(Item, nullptr, AList.ItemDataClass()).release());
    } else {
      AList.Add(ReadReferenceElement(Item, AList.ItemDataClass()));
    }
  }
  return AList;
}

TTesselDataAbstractObject*
TTesselDataObjectXMLReader::FindRegistered(const TGUID& AnID,
                                           const TTesselDataClass*& AClass) const {
  AClass = nullptr;
  TTesselDataAbstractObject* const Found = FindObject(AnID, AClass);
  if (Found != nullptr && AClass == nullptr) {
    AClass = &Found->DataClassType();
  }
  return Found;
}

TTesselDataObject* TTesselDataObjectXMLReader::CheckFound(TTesselDataAbstractObject* AFound,
                                                          const TTesselDataClass& AFoundClass,
                                                          UStringView AClassName, const TGUID& AnID,
                                                          const TTesselDataClass& AExpected) const {
  // The stored class is the found object's when the public names agree (two
  // classes may share one) or when it derives from the registered class.
  const bool IsDataObject = AFoundClass.InheritsFrom(TTesselDataObject::StaticDataClass());
  bool Matches = IsDataObject && AFoundClass.PublicClassName == AClassName;
  if (!Matches && IsDataObject) {
    const TTesselDataClass* const Registered = DataClassRegistry().GetClass(AClassName);
    Matches = Registered != nullptr && AFoundClass.InheritsFrom(*Registered);
  }
  if (!Matches) {
    throw ETesselDataObjectReaderError(SDataObjectWrongClass, {GUIDToString(AnID), AClassName});
  }
  if (!AFoundClass.InheritsFrom(AExpected)) {
    throw ETesselDataObjectReaderError(SDataObjectWrongClass,
                                       {GUIDToString(AnID), AExpected.PublicClassName});
  }
  return static_cast<TTesselDataObject*>(AFound);
}

TTesselDataPtr<TTesselDataObject>
TTesselDataObjectXMLReader::ReadObjectElement(pugi::xml_node_struct* AElement,
                                              TTesselDataPtr<TTesselDataObject> AnObject,
                                              const TTesselDataClass& AExpected) {
  try {
    // In the reader's buffer: the name serves only until the object's own
    // properties are read (which read other names there).
    const UString& ClassName = ClassNameOf(AttributeValue(AElement, "Class", FXMLCursor));
    TScope Scope(*this, AElement);
    const TGUID ID = IDOf(AElement);
    if (ClassName.empty()) {
      throw ETesselDataObjectReaderError(SNoClassName);
    }
    const TTesselDataObject* const Former = AnObject.get();
    TTesselDataPtr<TTesselDataObject> Object;
    const TTesselDataClass* FoundClass = nullptr;
    if (TTesselDataAbstractObject* const Found = FindRegistered(ID, FoundClass)) {
      TTesselDataObject* const Checked = CheckFound(Found, *FoundClass, ClassName, ID, AExpected);
      if (Checked == AnObject.get()) {
        Object = std::move(AnObject);
      } else if (Storage()->HoldsObject(Checked)) {
        // An object nobody owns yet (a placeholder) is taken.
        Storage()->Release(Checked).release();
        Object.reset(Checked);
      } else if (AnObject != nullptr && AnObject->Owner() != nullptr &&
                 AnObject->Owner()->KeepsCopyOf(*AnObject) &&
                 (Checked->Owner() == nullptr || !Checked->Owner()->KeepsCopyOf(*Checked))) {
        // A place that keeps a copy of what the document holds elsewhere.
        return FillAndCopy(*Checked, AnObject);
      } else {
        // Owned elsewhere: only a holder that keeps a copy lets it go.
        Object = TakeReleasedPart(*Checked);
        if (Object == nullptr) {
          throw ETesselDataObjectReaderError(SDataObjectNotOwnable, {GUIDToString(ID)});
        }
      }
    } else {
      // A new object of the stored class (the registry was just asked, so
      // this does without the shared resolution's second look-up).
      const TTesselDataClass& Class = ClassOfName(AExpected);
      const TTesselDataClass& DataObjectClass = TTesselDataObject::StaticDataClass();
      if (!Class.InheritsFrom(AExpected) || !Class.InheritsFrom(DataObjectClass)) {
        throw ETesselDataObjectReaderError(SDataObjectWrongClass,
                                           {GUIDToString(ID), Class.InheritsFrom(AExpected)
                                                                  ? DataObjectClass.PublicClassName
                                                                  : AExpected.PublicClassName});
      }
      Object.reset(static_cast<TTesselDataObject*>(Class.Create(Storage(), ID).release()));
    }
    try {
      Object->ReadProperties(*this);
      CheckTakenObject(*Object, Former);
    } catch (...) {
      Abandon(std::move(Object));
      throw;
    }
    // The caller's former object, if another, is freed only now: a failed
    // read leaves it to the custody, from where the caller's field takes it
    // back.
    AnObject.reset();
    return Object;
  } catch (...) {
    // The caller's object must not vanish with a refused read: others may
    // still refer to it.
    Abandon(std::move(AnObject));
    throw;
  }
}

TTesselDataObject*
TTesselDataObjectXMLReader::ReadReferenceElement(pugi::xml_node_struct* AElement,
                                                 const TTesselDataClass& AExpected) {
  const UString& ClassName = ClassNameOf(AttributeValue(AElement, "Class", FXMLCursor));
  const TGUID ID = IDOf(AElement);
  if (ClassName.empty()) {
    throw ETesselDataObjectReaderError(SNoClassName);
  }
  const TTesselDataClass* FoundClass = nullptr;
  if (TTesselDataAbstractObject* const Found = FindRegistered(ID, FoundClass)) {
    return CheckFound(Found, *FoundClass, ClassName, ID, AExpected);
  }
  return ResolveReference(ClassOfName(AExpected), ID, AExpected);
}

TTesselDataPtr<TTesselDataObject>
TTesselDataObjectXMLReader::ReadDataObject(UStringView TagName,
                                           TTesselDataPtr<TTesselDataObject> AnObject,
                                           const TTesselDataClass& AExpected) {
  pugi::xml_node_struct* const Element = FindChild(TagName);
  if (Element == nullptr) {
    return AnObject;
  }
  return ReadObjectElement(Element, std::move(AnObject), AExpected);
}

TTesselDataObject*
TTesselDataObjectXMLReader::ReadDataObjectRef(UStringView TagName,
                                              const TTesselDataClass& AExpected) {
  pugi::xml_node_struct* const Element = FindChild(TagName);
  return Element == nullptr ? nullptr : ReadReferenceElement(Element, AExpected);
}

bool TTesselDataObjectXMLReader::KnownDate(std::string_view AText, TDateTime& AValue) {
  if (AText.size() == 10 && FLastDates.Find(AText.data(), AValue)) {
    return true;
  }
  if (!FastISODate(AText, AValue)) {
    return false;
  }
  FLastDates.Keep(AText.data(), AValue);
  return true;
}

TDateTime TTesselDataObjectXMLReader::DateOf(pugi::xml_node_struct* AElement) {
  const std::string_view Text = ValueOf(AElement);
  TDateTime Value = 0;
  return KnownDate(Text, Value) ? Value : ParseISODate(Utf16(Text));
}
TDateTime TTesselDataObjectXMLReader::DateTimeOf(pugi::xml_node_struct* AElement) {
  const std::string_view Text = ValueOf(AElement);
  if (Text.size() == 24) {
    TDateTime Value = 0;
    if (FLastDateTimes.Find(Text.data(), Value)) {
      return Value;
    }
    // What FastISODateTime does, with the date part known from before.
    TDateTime Date = 0;
    TDateTime Time = 0;
    if (Text[10] == 'T' && KnownDate(Text.substr(0, 10), Date) &&
        FastISOTime(Text.substr(11), Time)) {
      Value = JoinDateTime(Date, Time);
      FLastDateTimes.Keep(Text.data(), Value);
      return Value;
    }
  }
  TDateTime Value = 0;
  return FastISODateTime(Text, Value) ? Value : ParseISODateTime(Utf16(Text));
}
TDateTime TTesselDataObjectXMLReader::TimeOf(pugi::xml_node_struct* AElement) {
  const std::string_view Text = ValueOf(AElement);
  TDateTime Value = 0;
  return FastISOTime(Text, Value) ? Value : ParseISOTime(Utf16(Text));
}

TDateTime TTesselDataObjectXMLReader::ReadDate(UStringView TagName) {
  return DateOf(RequireChild(TagName));
}
TDateTime TTesselDataObjectXMLReader::ReadDate(UStringView TagName, TDateTime DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : DateOf(E);
}
TDateTime TTesselDataObjectXMLReader::ReadDateTime(UStringView TagName) {
  return DateTimeOf(RequireChild(TagName));
}
TDateTime TTesselDataObjectXMLReader::ReadDateTime(UStringView TagName, TDateTime DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : DateTimeOf(E);
}
double TTesselDataObjectXMLReader::ReadDouble(UStringView TagName) {
  return FloatOf<double>(RequireChild(TagName));
}
double TTesselDataObjectXMLReader::ReadDouble(UStringView TagName, double DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : FloatOf<double>(E);
}
long double TTesselDataObjectXMLReader::ReadExtended(UStringView TagName) {
  return FloatOf<long double>(RequireChild(TagName));
}
long double TTesselDataObjectXMLReader::ReadExtended(UStringView TagName,
                                                     long double DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : FloatOf<long double>(E);
}
TGUID TTesselDataObjectXMLReader::ReadGuid(UStringView TagName) {
  return GuidOf(ValueOf(RequireChild(TagName)));
}
TGUID TTesselDataObjectXMLReader::ReadGuid(UStringView TagName, const TGUID& DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : GuidOf(ValueOf(E));
}
std::int64_t TTesselDataObjectXMLReader::ReadInt64(UStringView TagName) {
  return Int64Of(RequireChild(TagName));
}
std::int64_t TTesselDataObjectXMLReader::ReadInt64(UStringView TagName, std::int64_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : Int64Of(E);
}
TTesselIntegerArray& TTesselDataObjectXMLReader::ReadIntegerArray(UStringView TagName,
                                                                  TTesselIntegerArray& AnArray) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  if (E == nullptr) {
    AnArray.Clear();
  } else {
    AnArray.SetAsDelimitedText(TextOf(E));
  }
  return AnArray;
}
std::int32_t TTesselDataObjectXMLReader::ReadLongInt(UStringView TagName) {
  return LongIntOf(RequireChild(TagName));
}
std::int32_t TTesselDataObjectXMLReader::ReadLongInt(UStringView TagName,
                                                     std::int32_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : LongIntOf(E);
}
std::uint32_t TTesselDataObjectXMLReader::ReadLongWord(UStringView TagName) {
  return LongWordOf(RequireChild(TagName));
}
std::uint32_t TTesselDataObjectXMLReader::ReadLongWord(UStringView TagName,
                                                       std::uint32_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : LongWordOf(E);
}
std::int8_t TTesselDataObjectXMLReader::ReadShortInt(UStringView TagName) {
  return static_cast<std::int8_t>(LongIntOf(RequireChild(TagName)));
}
std::int8_t TTesselDataObjectXMLReader::ReadShortInt(UStringView TagName,
                                                     std::int8_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : static_cast<std::int8_t>(LongIntOf(E));
}
TTesselLongWordMatrix&
TTesselDataObjectXMLReader::ReadLongWordMatrix(UStringView TagName,
                                               TTesselLongWordMatrix& AMatrix) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  if (E == nullptr) {
    AMatrix.ChangeDimension(0, 0);
  } else {
    AMatrix.SetAsDelimitedText(TextOf(E));
  }
  return AMatrix;
}
float TTesselDataObjectXMLReader::ReadSingle(UStringView TagName) {
  return FloatOf<float>(RequireChild(TagName));
}
float TTesselDataObjectXMLReader::ReadSingle(UStringView TagName, float DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : FloatOf<float>(E);
}
std::int16_t TTesselDataObjectXMLReader::ReadSmallInt(UStringView TagName) {
  return static_cast<std::int16_t>(LongIntOf(RequireChild(TagName)));
}
std::int16_t TTesselDataObjectXMLReader::ReadSmallInt(UStringView TagName,
                                                      std::int16_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : static_cast<std::int16_t>(LongIntOf(E));
}
UString TTesselDataObjectXMLReader::ReadString(UStringView TagName) {
  return TextOf(RequireChild(TagName));
}
UString TTesselDataObjectXMLReader::ReadString(UStringView TagName, UStringView DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? UString(DefaultValue) : TextOf(E);
}
TStrings& TTesselDataObjectXMLReader::ReadStringArray(UStringView TagName, TStrings& AnArray) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  std::vector<UString> Entries;
  if (E != nullptr) {
    Entries = SplitDelimited(TextOf(E));
  }
  AnArray.Clear();
  for (UString& Entry : Entries) {
    AnArray.Add(std::move(Entry));
  }
  return AnArray;
}
TDateTime TTesselDataObjectXMLReader::ReadTime(UStringView TagName) {
  return TimeOf(RequireChild(TagName));
}
TDateTime TTesselDataObjectXMLReader::ReadTime(UStringView TagName, TDateTime DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : TimeOf(E);
}
TTesselTimeSpan TTesselDataObjectXMLReader::ReadTimeSpan(UStringView TagName) {
  return TTesselTimeSpan(static_cast<std::uint64_t>(ReadInt64(TagName)));
}
TTesselTimeSpan TTesselDataObjectXMLReader::ReadTimeSpan(UStringView TagName,
                                                         TTesselTimeSpan DefaultValue) {
  return TTesselTimeSpan(static_cast<std::uint64_t>(
      ReadInt64(TagName, static_cast<std::int64_t>(DefaultValue.Value()))));
}
std::uint16_t TTesselDataObjectXMLReader::ReadWord(UStringView TagName) {
  return static_cast<std::uint16_t>(LongIntOf(RequireChild(TagName)));
}
std::uint16_t TTesselDataObjectXMLReader::ReadWord(UStringView TagName,
                                                   std::uint16_t DefaultValue) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  return E == nullptr ? DefaultValue : static_cast<std::uint16_t>(LongIntOf(E));
}
TBrush TTesselDataObjectXMLReader::ReadVclBrush(UStringView TagName, const TBrush& ABrush) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  if (E == nullptr) {
    return ABrush;
  }
  TScope Scope(*this, E);
  TBrush Brush = ABrush;
  Brush.Color = ReadLongInt(u"Color");
  Brush.Style = static_cast<TBrushStyle>(ReadByte(u"Styles"));
  return Brush;
}
TColor TTesselDataObjectXMLReader::ReadVclColor(UStringView TagName) {
  return ReadLongInt(TagName);
}
TColor TTesselDataObjectXMLReader::ReadVclColor(UStringView TagName, TColor DefaultValue) {
  return ReadLongInt(TagName, DefaultValue);
}
TFont TTesselDataObjectXMLReader::ReadVclFont(UStringView TagName, const TFont& AFont) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  if (E == nullptr) {
    return AFont;
  }
  TScope Scope(*this, E);
  TFont Font = AFont;
  Font.Name = ReadString(u"Name");
  Font.Color = ReadLongInt(u"Color");
  Font.Size = ReadLongInt(u"Size");
  Font.Style = TFontStyles::FromBits(ReadByte(u"Styles"));
  return Font;
}

std::unique_ptr<TGraphic>
TTesselDataObjectXMLReader::ReadVclGraphic(UStringView TagName, const TGraphicClass& AGraphicClass,
                                           std::unique_ptr<TGraphic> AGraphic) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  if (E == nullptr) {
    return AGraphic;
  }
  const std::int32_t Size = StrToInt(Utf16(AttributeValue(E, "Size", FXMLCursor)));
  if (Size <= 0) {
    return nullptr;
  }
  // Decoded into a buffer of the text's own size; the stated size is only
  // compared with it, never allocated.
  std::vector<std::uint8_t> Image = Base64Decode(ValueOf(E));
  if (Image.size() != static_cast<std::size_t>(Size)) {
    throw ETesselDataObjectReaderError(
        SDataXMLGraphicSize, {NodePath(E), static_cast<std::int64_t>(Image.size()), Size});
  }
  AGraphic.reset();
  std::unique_ptr<TGraphic> Graphic = AGraphicClass.Create();
  Graphic->SetImage(std::move(Image));
  return Graphic;
}

TPen TTesselDataObjectXMLReader::ReadVclPen(UStringView TagName, const TPen& APen) {
  pugi::xml_node_struct* const E = FindChild(TagName);
  if (E == nullptr) {
    return APen;
  }
  TScope Scope(*this, E);
  TPen Pen = APen;
  Pen.Color = ReadLongInt(u"Color");
  Pen.Mode = static_cast<TPenMode>(ReadByte(u"Mode"));
  Pen.Style = static_cast<TPenStyle>(ReadByte(u"Styles"));
  Pen.Width = ReadLongInt(u"Width");
  return Pen;
}

// --- Whole storages ---------------------------------------------------------------------------

void SaveStorageToXMLStream(const TTesselDataStorage& AStorage, TStream& AStream) {
  TTesselDataObjectXMLWriter Writer(const_cast<TTesselDataStorage*>(&AStorage), AStream, true);
  AStorage.WriteProperties(Writer);
  Writer.Finish();
}

void LoadStorageFromXMLStream(TTesselDataStorage& AStorage, TStream& AStream,
                              const TTesselDataXMLLimits& ALimits) {
  // Parsed first, so a document that is no XML leaves the storage as it was.
  TTesselDataObjectXMLReader Reader(&AStorage, AStream, true, ALimits);
  const TTesselDataLoadScope LoadScope;
  TTesselChangeTrackingLock TrackingLock(AStorage);
  TTesselDataChangeLogLock LogLock(AStorage.ChangeLog());
  AStorage.Clear();
  // The lists the objects make are registered together when the read ends
  // (the form stores no list IDs, and nothing refers to a list).
  const TTesselDataListRegistrationDeferral Deferral(AStorage);
  AStorage.ReadProperties(Reader);
}

} // namespace velora
