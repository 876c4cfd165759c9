/*
 * Stores and copies settings objects: a record of texts about an owner, a font colour with a
 * style, a set of eleven such contents, and numeric parameters. The classes share one cycle:
 * InitProperties sets the start values, setters and Assign change them, and DefineDataProperties
 * hands a table of rows to VELStoreRows, which serves reading as well as writing. The helpers at
 * the top work for the owner record's XML form, where two fields share one tag and unknown
 * elements are kept. Such elements are turned back into markup on reading and written out again
 * after the known ones.
 */
#include "model/VELBesitzer.h"

#include "dataobjects/TesselDataBinary.h"
#include "foundation/TesselStrUtils.h"

#include <pugixml.hpp>

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace velora {

namespace {

// The tags the bases of every model object write before the record's own.
constexpr const char16_t* BaseTags[] = {u"Version", u"Changed",   u"ChangedBy",
                                        u"Created", u"CreatedBy", u"CID"};

// Two rows of TVELBesitzer share this tag, Dienststelle first and Site second. Nothing but the
// position tells the two elements apart, so the order of those rows is part of the form.
constexpr char16_t SiteTag[] = u"Site";
// The release from which the form knows Dienststelle. It gates the row in StoredRows and decides
// in SingleSiteIsDienststelle whom a lone element belongs to; both have to use the same value.
constexpr char16_t DienststelleRelease[] = u"6.0.170";

// Nil for a reader of another form, and also when there is no reader at all, since dynamic_cast of
// nil gives nil. The callers take nil as the sign to use the plain tagged calls or to do without
// XML.
TTesselDataObjectXMLReader* XMLReaderOf(const TTesselDataProperties& P) {
  return dynamic_cast<TTesselDataObjectXMLReader*>(P.Reader());
}

bool IsXMLWriter(const TTesselDataProperties& P) {
  return dynamic_cast<TTesselDataObjectXMLWriter*>(P.Writer()) != nullptr;
}

// The binary writer or reader of a process's own image (bfImage), or nil.
TTesselDataObjectBinWriter* ImageWriterOf(const TTesselDataProperties& P) {
  // The class alone is not enough: the same writer class also serves a binary form other than the
  // image, so Form() has to be asked as well. The reader below is tested in the same way.
  auto* const Writer = dynamic_cast<TTesselDataObjectBinWriter*>(P.Writer());
  return Writer != nullptr && Writer->Form() == TTesselDataBinaryForm::bfImage ? Writer : nullptr;
}
TTesselDataObjectBinReader* ImageReaderOf(const TTesselDataProperties& P) {
  auto* const Reader = dynamic_cast<TTesselDataObjectBinReader*>(P.Reader());
  return Reader != nullptr && Reader->Form() == TTesselDataBinaryForm::bfImage ? Reader : nullptr;
}

// Encodes one code point in one to four bytes: the lead byte carries the top bits, each following
// byte six more. For 0xE4 the second branch gives 0xC0 | 3 = 0xC3 and 0x80 | 0x24 = 0xA4. The
// range is not checked here; AppendDecoded passes nothing above 0x10FFFF and no surrogates.
void AppendUtf8(std::string& AOut, std::uint32_t ACode) {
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

// Appends the raw text of the form with its references decoded, as the
// form's reader decodes element texts: the five entities and numeric
// references; anything else stays as written.
void AppendDecoded(std::string& AOut, std::string_view ARaw) {
  // For "a&#x41;b" the ampersand is at 1 and the semicolon 5 further on, so Name is "#x41", the
  // digits "41" give the letter A, and reading goes on at 1 + 5 + 1 = 7, the "b".
  std::size_t I = 0;
  while (I < ARaw.size()) {
    const std::size_t Amp = ARaw.find('&', I);
    if (Amp == std::string_view::npos) {
      AOut.append(ARaw.substr(I));
      return;
    }
    AOut.append(ARaw.substr(I, Amp - I));
    // Looks at the ampersand and the ten characters after it, which leaves up to nine for the
    // name. The longest plain references, "#x10FFFF" and "#1114111", need eight. A longer one, say
    // with many leading zeros, is not recognised and stays as written.
    const std::size_t Semicolon = ARaw.substr(Amp, 11).find(';');
    // Without a semicolon the name is empty, which matches no case below and ends as not known;
    // that is why the npos in Semicolon never reaches the sum at the end of the loop.
    const std::string_view Name = Semicolon == std::string_view::npos
                                      ? std::string_view()
                                      : ARaw.substr(Amp + 1, Semicolon - 1);
    std::uint32_t Code = 0;
    bool Known = true;
    if (Name == "amp") {
      Code = '&';
    } else if (Name == "lt") {
      Code = '<';
    } else if (Name == "gt") {
      Code = '>';
    } else if (Name == "quot") {
      Code = '"';
    } else if (Name == "apos") {
      Code = '\'';
    } else if (Name.size() >= 2 && Name[0] == '#') {
      const bool Hex = Name[1] == 'x';
      const std::string_view Digits = Name.substr(Hex ? 2 : 1);
      const auto R =
          std::from_chars(Digits.data(), Digits.data() + Digits.size(), Code, Hex ? 16 : 10);
      // from_chars stops at the first character that is no digit and still reports success, so the
      // end pointer has to be compared too: "#12z" would otherwise pass as 12. An overflowing
      // number fails through the error code.
      Known = !Digits.empty() && R.ec == std::errc() && R.ptr == Digits.data() + Digits.size() &&
              Code <= 0x10FFFF;
      // A surrogate half is no character and has no valid UTF-8 form, so the replacement character
      // takes its place; "&#xD800;" becomes U+FFFD.
      if (Code >= 0xD800 && Code <= 0xDFFF) {
        Code = 0xFFFD;
      }
    } else {
      Known = false;
    }
    if (!Known) {
      // Only the ampersand is taken over and reading resumes right behind it, so "&foo;" comes out
      // unchanged and a real reference inside the skipped stretch, as in "&x&lt;", is still
      // decoded.
      AOut.push_back('&');
      I = Amp + 1;
      continue;
    }
    AppendUtf8(AOut, Code);
    I = Amp + Semicolon + 1;
  }
}

// The text of an element that holds text alone; false for one with
// attributes or child elements.
bool TextOfElement(const pugi::xml_node& AnElement, UString& AText) {
  // On false AText is left untouched, also when a child element is met after some text was already
  // gathered, because the result is assigned only at the very end.
  if (AnElement.first_attribute()) {
    return false;
  }
  std::string Text;
  AppendDecoded(Text, AnElement.value()); // the text that opens the content
  for (const pugi::xml_node Child : AnElement.children()) {
    switch (Child.type()) {
    case pugi::node_pcdata:
      AppendDecoded(Text, Child.value());
      break;
    case pugi::node_cdata:
      // Added without decoding: inside a CDATA section "&amp;" is five literal characters and no
      // reference.
      Text += Child.value();
      break;
    case pugi::node_element:
      return false;
    default: // comments and processing instructions carry no value
      break;
    }
  }
  AText = FromUtf8(Text);
  return true;
}

// AText (UTF-8) escaped as the form's writer escapes texts: the markup
// characters, and the control characters XML would lose or cannot hold, as
// references; in an attribute also the quote, tab and line feed.
void AppendEscaped(std::string& AOut, std::string_view AText, bool AInAttribute) {
  // Goes byte by byte, which is enough for UTF-8: the bytes of a multi-byte character are all 0x80
  // or above and pass unchanged. A case that has dealt with its character continues the loop; one
  // that breaks out of the switch gets a numeric reference.
  for (const char C : AText) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there, fail the
    // test against 0x20 and be written as a reference.
    const auto Code = static_cast<unsigned char>(C);
    switch (C) {
    case '&':
      AOut += "&amp;";
      continue;
    case '<':
      AOut += "&lt;";
      continue;
    case '>':
      AOut += "&gt;";
      continue;
    case '"':
      AOut += AInAttribute ? "&quot;" : "\"";
      continue;
    case '\t':
    case '\n':
      // A parser turns a literal tab or line feed in an attribute into a space, so there they
      // become "&#9;" and "&#10;"; in element text they survive as they are.
      if (!AInAttribute) {
        AOut.push_back(C);
        continue;
      }
      break;
    default:
      if (Code >= 0x20) {
        AOut.push_back(C);
        continue;
      }
      break;
    }
    // Reached by control characters alone, for example "&#13;" for a carriage return, which a
    // parser would otherwise normalise to a line feed.
    AOut += "&#" + std::to_string(Code) + ";";
  }
}

// Decoding first keeps the text from being escaped twice: "&amp;" becomes "&" and then "&amp;"
// again, where escaping the raw text directly would give "&amp;amp;". The spelling may change on
// the way, as "&#65;" comes out as "A".
void AppendEscapedDecoded(std::string& AOut, std::string_view ARaw, bool AInAttribute) {
  std::string Decoded;
  AppendDecoded(Decoded, ARaw);
  AppendEscaped(AOut, Decoded, AInAttribute);
}

// An element of the form as it is written back: its name, its attributes
// and its content in document order, on one line; texts with their
// references decoded and escaped again, CDATA sections as they are. (The
// form keeps no comments or processing instructions, and white space
// between elements carries no meaning.) Walked without recursion, so that no
// depth of nesting can exhaust the stack.
UString ElementForm(const pugi::xml_node AnElement) {
  // For an element a holding an empty b and then the text x, the loop writes the start of a, steps
  // down to b and writes it closed, moves on to x, finds no sibling, climbs to a, writes its end
  // tag and stops. The result is the same element on one line.
  std::string Out;
  pugi::xml_node Node = AnElement;
  for (;;) {
    switch (Node.type()) {
    case pugi::node_element:
      Out.push_back('<');
      Out += Node.name();
      for (const pugi::xml_attribute Attribute : Node.attributes()) {
        Out.push_back(' ');
        Out += Attribute.name();
        Out += "=\"";
        AppendEscapedDecoded(Out, Attribute.value(), true);
        Out.push_back('"');
      }
      // An element with neither text nor children takes the short form, so a start tag followed
      // directly by its end tag is written back as a single closed tag.
      if (*Node.value() != '\0' || Node.first_child()) {
        Out.push_back('>');
        // The text that opens the content is the element's value.
        AppendEscapedDecoded(Out, Node.value(), false);
        if (Node.first_child()) {
          Node = Node.first_child();
          // Goes straight to the child and skips the climbing below; the end tag of this element
          // is written there once its last descendant is done.
          continue;
        }
        Out += "</";
        Out += Node.name();
        Out.push_back('>');
        break;
      }
      Out += " />";
      break;
    case pugi::node_pcdata:
      AppendEscapedDecoded(Out, Node.value(), false);
      break;
    case pugi::node_cdata:
      Out += "<![CDATA[";
      Out += Node.value();
      Out += "]]>";
      break;
    default:
      break;
    }
    // On to what follows, closing the elements that end here.
    while (Node != AnElement && !Node.next_sibling()) {
      Node = Node.parent();
      Out += "</";
      Out += Node.name();
      Out.push_back('>');
    }
    // Holds for a starting element without children at once, and otherwise after the climb has
    // written its end tag.
    if (Node == AnElement) {
      break;
    }
    Node = Node.next_sibling();
  }
  return FromUtf8(Out);
}

// The texts of the "Site" children of the element being read, in order.
std::vector<UString> SiteTexts(const TTesselDataObjectXMLReader& AReader) {
  std::vector<UString> Result;
  for (const pugi::xml_node Child : AReader.Cursor().children("Site")) {
    UString Text;
    // The result is ignored on purpose of counting: an element with attributes or children still
    // takes its place in the list, with an empty text, so that the positions of the others do not
    // shift.
    TextOfElement(Child, Text);
    Result.push_back(std::move(Text));
  }
  return Result;
}

// Whether a single "Site" element is Dienststelle's: in a model document
// whose form knows Dienststelle. The site file is no model document; its
// single element is Site's.
bool SingleSiteIsDienststelle(const TTesselDataProperties& P) {
  // Valid only while reading, since P.Reader() is dereferenced. Both conditions must hold; a
  // document with a release before 6.0.170 leaves its single element to Site even when it is a
  // model document.
  return dynamic_cast<const TVELDataStorage*>(P.Reader()->Storage()) != nullptr &&
         VELCompareReleases(VELFormRelease(P), DienststelleRelease) >= 0;
}

} // namespace

// --- TVELBesitzer -----------------------------------------------------------------------------

void TVELBesitzer::SetEmail(UStringView AValue) {
  // This setter and those after it hand the record itself to VELSetText together with the field,
  // so a text has one common way into the record. Loading in the Store methods writes the fields
  // directly instead.
  VELSetText(*this, FEmail, AValue);
}
void TVELBesitzer::SetHomepage(UStringView AValue) {
  VELSetText(*this, FHomepage, AValue);
}
void TVELBesitzer::SetIdentifikation(UStringView AValue) {
  VELSetText(*this, FIdentifikation, AValue);
}
void TVELBesitzer::SetLand(UStringView AValue) {
  VELSetText(*this, FLand, AValue);
}
void TVELBesitzer::SetDisplayName(UStringView AValue) {
  VELSetText(*this, FDisplayName, AValue);
}
void TVELBesitzer::SetName1(UStringView AValue) {
  VELSetText(*this, FName1, AValue);
}
void TVELBesitzer::SetName2(UStringView AValue) {
  VELSetText(*this, FName2, AValue);
}
void TVELBesitzer::SetName3(UStringView AValue) {
  VELSetText(*this, FName3, AValue);
}
void TVELBesitzer::SetPLZ(UStringView AValue) {
  VELSetText(*this, FPLZ, AValue);
}
void TVELBesitzer::SetRegion(UStringView AValue) {
  VELSetText(*this, FRegion, AValue);
}
void TVELBesitzer::SetRemarks(UStringView AValue) {
  VELSetText(*this, FRemarks, AValue);
}
void TVELBesitzer::SetDienststelle(UStringView AValue) {
  VELSetText(*this, FDienststelle, AValue);
}
void TVELBesitzer::SetSchultyp(UStringView AValue) {
  VELSetText(*this, FSchultyp, AValue);
}
void TVELBesitzer::SetStadt(UStringView AValue) {
  VELSetText(*this, FStadt, AValue);
}
void TVELBesitzer::SetStrasse(UStringView AValue) {
  VELSetText(*this, FStrasse, AValue);
}
void TVELBesitzer::SetName(UStringView AValue) {
  VELSetText(*this, FName, AValue);
}
void TVELBesitzer::SetSite(UStringView AValue) {
  VELSetText(*this, FSite, AValue);
}
void TVELBesitzer::SetToken(UStringView AValue) {
  VELSetText(*this, FToken, AValue);
}
void TVELBesitzer::SetVerantwortlich(UStringView AValue) {
  VELSetText(*this, FVerantwortlich, AValue);
}

// Takes over the fields listed here and nothing of the base classes, as the inherited Assign is
// not called. A new field has to be added here as well as to StoredRows and InitProperties, or it
// is lost in a copy.
void TVELBesitzer::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELBesitzer>()) {
    return;
  }
  const auto* Source = static_cast<const TVELBesitzer*>(AnObject);
  SetEmail(Source->FEmail);
  SetHomepage(Source->FHomepage);
  SetIdentifikation(Source->FIdentifikation);
  SetLand(Source->FLand);
  SetDisplayName(Source->FDisplayName);
  SetName1(Source->FName1);
  SetName2(Source->FName2);
  SetName3(Source->FName3);
  SetPLZ(Source->FPLZ);
  SetRegion(Source->FRegion);
  SetRemarks(Source->FRemarks);
  SetDienststelle(Source->FDienststelle);
  SetSchultyp(Source->FSchultyp);
  SetStadt(Source->FStadt);
  SetStrasse(Source->FStrasse);
  SetToken(Source->FToken);
  SetName(Source->FName);
  SetSite(Source->FSite);
  SetVerantwortlich(Source->FVerantwortlich);
  // The kept elements have no setter, so the comparison and the change notice are done here;
  // without them a copy that differs in nothing else would go unnoticed.
  if (FUnknown != Source->FUnknown) {
    FUnknown = Source->FUnknown;
    Change();
  }
}

UString TVELBesitzer::GetDisplayName() const {
  return LoadResString(SVELBesitzerDisplayName);
}

// Kept apart from DefineDataProperties because StoreUnknown also needs the tags, to tell known
// elements from unknown ones. A tag added here is therefore no longer kept as unknown. The table
// is static, so the returned span stays valid after the call.
std::span<const TVELStoredRow<TVELBesitzer>> TVELBesitzer::StoredRows() {
  using R = TVELStoredRows<TVELBesitzer>;
  static constexpr TVELStoredRow<TVELBesitzer> Rows[] = {
      R::String<&TVELBesitzer::FEmail>(u"Email"),
      R::String<&TVELBesitzer::FHomepage>(u"Homepage"),
      R::String<&TVELBesitzer::FIdentifikation>(u"Identification"),
      R::String<&TVELBesitzer::FLand>(u"Country"),
      R::String<&TVELBesitzer::FDisplayName>(u"DName"),
      R::String<&TVELBesitzer::FName1>(u"Name1"),
      R::String<&TVELBesitzer::FName2>(u"Name2"),
      R::String<&TVELBesitzer::FName3>(u"Name3"),
      R::String<&TVELBesitzer::FPLZ>(u"ZipCode"),
      R::String<&TVELBesitzer::FRegion>(u"Region"),
      R::String<&TVELBesitzer::FRemarks>(u"Remarks"),
      R::Hook(SiteTag, TVELValueKind::vkString, &TVELBesitzer::StoreDienststelle,
              TVELReleaseGate::Since(DienststelleRelease)),
      R::String<&TVELBesitzer::FSchultyp>(u"SchoolType"),
      R::String<&TVELBesitzer::FStadt>(u"City"),
      R::String<&TVELBesitzer::FStrasse>(u"Street"),
      R::String<&TVELBesitzer::FName>(u"Name"),
      R::Hook(SiteTag, TVELValueKind::vkString, &TVELBesitzer::StoreSite),
      R::String<&TVELBesitzer::FToken>(u"Token"),
      R::String<&TVELBesitzer::FVerantwortlich>(u"Responsible"),
      // The unknown elements of the XML form; no tag of their own.
      R::Hook(u"", TVELValueKind::vkString, &TVELBesitzer::StoreUnknown),
  };
  return Rows;
}

void TVELBesitzer::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  VELStoreRows(*this, P, StoredRows());
}

// One hook for both directions. In XML it looks at the "Site" children itself, as a lookup by tag
// could not tell the two fields apart; the other forms read and write the row by its tag.
void TVELBesitzer::StoreDienststelle(TVELBesitzer& Self, TTesselDataProperties& P,
                                     const TVELStoredRow<TVELBesitzer>& Row) {
  if (!P.IsReading()) {
    // XML gets the calls for both fields or for neither; StoreSite uses the same condition. With
    // an empty Dienststelle and the Site "X" this row is written too, so that "X" comes second and
    // is read back as Site. The other forms are written unconditionally, because their reader asks
    // for the value unconditionally.
    if (!IsXMLWriter(P) || !Self.FDienststelle.empty() || !Self.FSite.empty()) {
      P.Writer()->WriteString(Row.Tag, Self.FDienststelle);
    }
    return;
  }
  TTesselDataObjectXMLReader* const XML = XMLReaderOf(P);
  if (XML == nullptr) {
    Self.FDienststelle = P.Reader()->ReadString(Row.Tag, u"");
    return;
  }
  const std::vector<UString> Texts = SiteTexts(*XML);
  // With two or more elements the first is Dienststelle's. A lone one counts as its own in a model
  // document from 6.0.170 on and is otherwise left to StoreSite. With none the field becomes
  // empty, so no old value survives the reading.
  const bool Own = Texts.size() >= 2 || (Texts.size() == 1 && SingleSiteIsDienststelle(P));
  Self.FDienststelle = Own ? Texts.front() : UString();
}

// The counterpart of StoreDienststelle: it takes the second of two elements, and a lone one
// exactly when the other hook does not. The two must be changed together, or a single text could
// end up in both fields or in neither.
void TVELBesitzer::StoreSite(TVELBesitzer& Self, TTesselDataProperties& P,
                             const TVELStoredRow<TVELBesitzer>& Row) {
  if (!P.IsReading()) {
    if (!IsXMLWriter(P) || !Self.FDienststelle.empty() || !Self.FSite.empty()) {
      P.Writer()->WriteString(Row.Tag, Self.FSite);
    }
    return;
  }
  TTesselDataObjectXMLReader* const XML = XMLReaderOf(P);
  if (XML == nullptr) {
    Self.FSite = P.Reader()->ReadString(Row.Tag, u"");
    return;
  }
  const std::vector<UString> Texts = SiteTexts(*XML);
  if (Texts.size() >= 2) {
    Self.FSite = Texts[1];
  } else if (Texts.size() == 1 && !SingleSiteIsDienststelle(P)) {
    Self.FSite = Texts.front();
  } else {
    // Reached with no element at all, and with a lone one that belongs to Dienststelle.
    Self.FSite.clear();
  }
}

// Carries the elements the record does not know through reading and writing, each as the markup
// text made by ElementForm. As the last row of the table it writes them after the record's own
// elements.
void TVELBesitzer::StoreUnknown(TVELBesitzer& Self, TTesselDataProperties& P,
                                const TVELStoredRow<TVELBesitzer>& /*Row*/) {
  if (!P.IsReading()) {
    if (auto* const XML = dynamic_cast<TTesselDataObjectXMLWriter*>(P.Writer()); XML != nullptr) {
      for (const UString& Form : Self.FUnknown) {
        XML->WriteKeptElement(Form);
      }
    } else if (TTesselDataObjectBinWriter* const Image = ImageWriterOf(P); Image != nullptr) {
      // The image holds the count and then that many strings, all without a tag. The reading
      // branch below relies on just this order.
      Image->WriteLongInt(u"", static_cast<std::int32_t>(Self.FUnknown.size()));
      for (const UString& Form : Self.FUnknown) {
        Image->WriteString(u"", Form);
      }
    }
    return;
  }
  const TTesselDataObjectXMLReader* const XML = XMLReaderOf(P);
  if (XML == nullptr) {
    if (TTesselDataObjectBinReader* const Image = ImageReaderOf(P); Image != nullptr) {
      const std::int32_t Count = Image->ReadLongInt(u"");
      // Tested before the list is cleared, so the elements held so far survive the error.
      if (Count < 0) {
        throw ETesselDataObjectReaderError(SDataCountInvalid, {Count});
      }
      Self.FUnknown.clear();
      for (std::int32_t I = 0; I < Count; ++I) {
        Self.FUnknown.push_back(Image->ReadString(u""));
      }
    }
    return; // the shared binary form has no place for them: they stay
  }
  // Compares with the tags of the base classes, which are not in StoredRows, and with the record's
  // own. Rows without a tag are passed over, as this hook's own row has none.
  const auto Known = [](UStringView AName) {
    for (const char16_t* Tag : BaseTags) {
      if (AName == Tag) {
        return true;
      }
    }
    for (const TVELStoredRow<TVELBesitzer>& Row : StoredRows()) {
      if (!Row.Tag.empty() && AName == Row.Tag) {
        return true;
      }
    }
    return false;
  };
  // Cleared before collecting, so reading a second time replaces the elements instead of adding to
  // them.
  Self.FUnknown.clear();
  std::size_t Sites = 0;
  for (const pugi::xml_node Child : XML->Cursor().children()) {
    if (Child.type() != pugi::node_element) {
      continue;
    }
    const UString Name = FromUtf8(Child.name());
    // The first two "Site" elements are the record's own.
    if (Name == SiteTag ? ++Sites <= 2 : Known(Name)) {
      continue;
    }
    Self.FUnknown.push_back(ElementForm(Child));
  }
}

// Empties every text and the kept elements after the base has set up its part. The fields are
// listed by address, so a new text field has to be entered here by hand.
void TVELBesitzer::InitProperties() {
  inherited::InitProperties();
  for (UString* Field : {&FEmail, &FHomepage, &FIdentifikation, &FLand, &FDisplayName, &FName1,
                         &FName2, &FName3, &FPLZ, &FRegion, &FRemarks, &FDienststelle, &FSchultyp,
                         &FStadt, &FStrasse, &FName, &FSite, &FToken, &FVerantwortlich}) {
    Field->clear();
  }
  FUnknown.clear();
}

// --- TVELTermininhalt -------------------------------------------------------------------------

void TVELTermininhalt::SetSchriftfarbe(TColor AValue) {
  VELSetValue(*this, FSchriftfarbe, AValue);
}

void TVELTermininhalt::SetSchriftstil(TFontStyles AValue) {
  // The field holds the style as plain bits, for the byte row below; the comparison uses the set
  // that Schriftstil() makes of them. An equal style reports no change.
  if (Schriftstil() != AValue) {
    FSchriftstil = AValue.Bits();
    Change();
  }
}

void TVELTermininhalt::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELTermininhalt>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELTermininhalt*>(AnObject);
  SetSchriftfarbe(Source->FSchriftfarbe);
  // Passes the style as a set, not the raw bits, because the setter expects a set and does the
  // conversion itself.
  SetSchriftstil(Source->Schriftstil());
}

void TVELTermininhalt::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELTermininhalt>;
  constexpr TVELStoredMode Required = TVELStoredMode::smRequired;
  static constexpr TVELStoredRow<TVELTermininhalt> Rows[] = {
      R::LongInt<&TVELTermininhalt::FSchriftfarbe>(u"LessonFontColor", Required),
      R::Byte<&TVELTermininhalt::FSchriftstil>(u"LessonFontStyle", Required),
  };
  VELStoreRows(*this, P, Rows);
}

void TVELTermininhalt::InitProperties() {
  inherited::InitProperties();
  FSchriftfarbe = 0;
  FSchriftstil = 0;
}

// --- TVELTermininhalte ------------------------------------------------------------------------

namespace {

// Copies into the object already held instead of replacing it, so references to a held content
// stay valid. Passing a content to its own setter, as in SetKlasse(Klasse()), does nothing.
void AssignContent(TVELTermininhalt& AHeld, const TVELTermininhalt& AValue) {
  if (&AHeld != &AValue) {
    AHeld.Assign(&AValue);
  }
}

} // namespace

// Like the ten setters after it, this needs the held object to exist, which is the case between
// InitProperties and FreeProperties.
void TVELTermininhalte::SetKlasse(const TVELTermininhalt& AValue) {
  AssignContent(*FKlasse, AValue);
}
void TVELTermininhalte::SetLehrer(const TVELTermininhalt& AValue) {
  AssignContent(*FLehrer, AValue);
}
void TVELTermininhalte::SetRaum(const TVELTermininhalt& AValue) {
  AssignContent(*FRaum, AValue);
}
void TVELTermininhalte::SetFach(const TVELTermininhalt& AValue) {
  AssignContent(*FFach, AValue);
}
void TVELTermininhalte::SetWoche(const TVELTermininhalt& AValue) {
  AssignContent(*FWoche, AValue);
}
void TVELTermininhalte::SetVeranstaltung(const TVELTermininhalt& AValue) {
  AssignContent(*FVeranstaltung, AValue);
}
void TVELTermininhalte::SetBlock(const TVELTermininhalt& AValue) {
  AssignContent(*FBlock, AValue);
}
void TVELTermininhalte::SetPeriode(const TVELTermininhalt& AValue) {
  AssignContent(*FPeriode, AValue);
}
void TVELTermininhalte::SetZeit(const TVELTermininhalt& AValue) {
  AssignContent(*FZeit, AValue);
}
void TVELTermininhalte::SetTitel(const TVELTermininhalt& AValue) {
  AssignContent(*FTitel, AValue);
}
void TVELTermininhalte::SetBemerkung(const TVELTermininhalt& AValue) {
  AssignContent(*FBemerkung, AValue);
}

void TVELTermininhalte::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELTermininhalte>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELTermininhalte*>(AnObject);
  // Each content is copied into its own counterpart, so the two sets share no objects afterwards
  // and a later change in one does not show in the other.
  SetKlasse(*Source->FKlasse);
  SetLehrer(*Source->FLehrer);
  SetRaum(*Source->FRaum);
  SetFach(*Source->FFach);
  SetWoche(*Source->FWoche);
  SetVeranstaltung(*Source->FVeranstaltung);
  SetBlock(*Source->FBlock);
  SetPeriode(*Source->FPeriode);
  SetZeit(*Source->FZeit);
  SetTitel(*Source->FTitel);
  SetBemerkung(*Source->FBemerkung);
}

// The field is a template argument and not a parameter, so every instance has the plain signature
// a hook requires and can stand in a constexpr table. One body thus serves all eleven contents.
template <auto AField>
void TVELTermininhalte::StoreContent(TVELTermininhalte& Self, TTesselDataProperties& P,
                                     const TVELStoredRow<TVELTermininhalte>& Row) {
  VELStoreEmbedded(Self, P, Row.Tag, Self.*AField);
}

void TVELTermininhalte::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELTermininhalte>;
  using S = TVELTermininhalte;
  constexpr TVELValueKind Object = TVELValueKind::vkDataObject;
  static constexpr TVELStoredRow<TVELTermininhalte> Rows[] = {
      R::Hook(u"Class", Object, &S::StoreContent<&S::FKlasse>),
      R::Hook(u"Teacher", Object, &S::StoreContent<&S::FLehrer>),
      R::Hook(u"Room", Object, &S::StoreContent<&S::FRaum>),
      R::Hook(u"Subject", Object, &S::StoreContent<&S::FFach>),
      R::Hook(u"Week", Object, &S::StoreContent<&S::FWoche>),
      R::Hook(u"Event", Object, &S::StoreContent<&S::FVeranstaltung>),
      R::Hook(u"Block", Object, &S::StoreContent<&S::FBlock>),
      R::Hook(u"Period", Object, &S::StoreContent<&S::FPeriode>),
      R::Hook(u"Time", Object, &S::StoreContent<&S::FZeit>),
      R::Hook(u"Title", Object, &S::StoreContent<&S::FTitel>),
      R::Hook(u"Comment", Object, &S::StoreContent<&S::FBemerkung>),
  };
  VELStoreRows(*this, P, Rows);
}

// Creates the eleven contents with this object as their argument. The setters, Assign and
// StoreContent dereference the pointers without a test, so a field missing from this list would be
// nil when they reach it.
void TVELTermininhalte::InitProperties() {
  inherited::InitProperties();
  for (TTesselDataPtr<TVELTermininhalt>* Field :
       {&FKlasse, &FLehrer, &FRaum, &FFach, &FWoche, &FVeranstaltung, &FBlock, &FPeriode, &FZeit,
        &FTitel, &FBemerkung}) {
    *Field = TVELTermininhalt::Create(this);
  }
}

void TVELTermininhalte::FreeProperties() {
  // reset() clears each field before its content goes.
  for (TTesselDataPtr<TVELTermininhalt>* Field :
       {&FKlasse, &FLehrer, &FRaum, &FFach, &FWoche, &FVeranstaltung, &FBlock, &FPeriode, &FZeit,
        &FTitel, &FBemerkung}) {
    Field->reset();
  }
  // The base goes last, in reverse of InitProperties, so its part is still there while the
  // contents are freed.
  inherited::FreeProperties();
}

// --- TVELAutomatikparameter -------------------------------------------------------------------

namespace {

// A time is a fraction of a day, so 13 / 24 is about 0.5417. InitProperties and the rows use this
// one constant, which makes the start value and the row default equal to the last bit.
constexpr TVELTime OneOClockPM = 13.0 / 24.0;

// The parameters are set as 32-bit numbers but kept in one byte. The range is checked before
// narrowing, as 256 would otherwise turn into 0 and -1 into 255. On an error the field keeps its
// value.
void SetByte(TVELAutomatikparameter& AnObject, std::uint8_t& AField, std::int32_t AValue) {
  if (AValue < 0 || AValue > 255) {
    throw EArgumentOutOfRangeException(SArgumentOutOfRange);
  }
  VELSetValue(AnObject, AField, static_cast<std::uint8_t>(AValue));
}

} // namespace

void TVELAutomatikparameter::SetAMUntil(TVELTime AValue) {
  VELSetValue(*this, FAMUntil, AValue);
}
void TVELAutomatikparameter::SetCountLehrerGapHoursUntil(TVELTime AValue) {
  VELSetValue(*this, FCountLehrerGapHoursUntil, AValue);
}
void TVELAutomatikparameter::SetMaxDaysParttimeKlassen(std::int32_t AValue) {
  SetByte(*this, FMaxDaysParttimeKlassen, AValue);
}
void TVELAutomatikparameter::SetWatchParttimeClasses(bool AValue) {
  VELSetValue(*this, FWatchParttimeClasses, AValue);
}
void TVELAutomatikparameter::SetKeepTwoHourLessons(bool AValue) {
  VELSetValue(*this, FKeepTwoHourLessons, AValue);
}
void TVELAutomatikparameter::SetPriorityNot23HoursSaturdayMonday(std::int32_t AValue) {
  SetByte(*this, FPriorityNot23HoursSaturdayMonday, AValue);
}
void TVELAutomatikparameter::SetPriorityOneHourLessonsNotSaturday(std::int32_t AValue) {
  SetByte(*this, FPriorityOneHourLessonsNotSaturday, AValue);
}
void TVELAutomatikparameter::SetPriorityClassGaps(std::int32_t AValue) {
  SetByte(*this, FPriorityClassGaps, AValue);
}
void TVELAutomatikparameter::SetPriorityTeacherGaps(std::int32_t AValue) {
  SetByte(*this, FPriorityTeacherGaps, AValue);
}
void TVELAutomatikparameter::SetPriorityAvoidManyHourLessonsPM(std::int32_t AValue) {
  SetByte(*this, FPriorityAvoidManyHourLessonsPM, AValue);
}
void TVELAutomatikparameter::SetPriorityAvoidManyLessonsAtDay(std::int32_t AValue) {
  SetByte(*this, FPriorityAvoidManyLessonsAtDay, AValue);
}
void TVELAutomatikparameter::SetPriorityAvoidLessonsAtSameHour(std::int32_t AValue) {
  SetByte(*this, FPriorityAvoidLessonsAtSameHour, AValue);
}
void TVELAutomatikparameter::SetPriorityTwoHourLessonsNotSaturday(std::int32_t AValue) {
  SetByte(*this, FPriorityTwoHourLessonsNotSaturday, AValue);
}
void TVELAutomatikparameter::SetPriorityManyHourLessonsNotNextDay(std::int32_t AValue) {
  SetByte(*this, FPriorityManyHourLessonsNotNextDay, AValue);
}
void TVELAutomatikparameter::SetPriorityOneHourLessonNotAt6Pos(std::int32_t AValue) {
  SetByte(*this, FPriorityOneHourLessonNotAt6Pos, AValue);
}

void TVELAutomatikparameter::Assign(const TTesselObject* AnObject) {
  if (AnObject == nullptr || !AnObject->Is<TVELAutomatikparameter>()) {
    return;
  }
  inherited::Assign(AnObject);
  const auto* Source = static_cast<const TVELAutomatikparameter*>(AnObject);
  // The byte values go through the range check again but cannot fail it, since the source holds
  // them as bytes already.
  SetAMUntil(Source->FAMUntil);
  SetCountLehrerGapHoursUntil(Source->FCountLehrerGapHoursUntil);
  SetMaxDaysParttimeKlassen(Source->FMaxDaysParttimeKlassen);
  SetWatchParttimeClasses(Source->FWatchParttimeClasses);
  SetKeepTwoHourLessons(Source->FKeepTwoHourLessons);
  SetPriorityNot23HoursSaturdayMonday(Source->FPriorityNot23HoursSaturdayMonday);
  SetPriorityOneHourLessonsNotSaturday(Source->FPriorityOneHourLessonsNotSaturday);
  SetPriorityClassGaps(Source->FPriorityClassGaps);
  SetPriorityTeacherGaps(Source->FPriorityTeacherGaps);
  SetPriorityAvoidManyHourLessonsPM(Source->FPriorityAvoidManyHourLessonsPM);
  SetPriorityAvoidManyLessonsAtDay(Source->FPriorityAvoidManyLessonsAtDay);
  SetPriorityAvoidLessonsAtSameHour(Source->FPriorityAvoidLessonsAtSameHour);
  SetPriorityTwoHourLessonsNotSaturday(Source->FPriorityTwoHourLessonsNotSaturday);
  SetPriorityManyHourLessonsNotNextDay(Source->FPriorityManyHourLessonsNotNextDay);
  SetPriorityOneHourLessonNotAt6Pos(Source->FPriorityOneHourLessonNotAt6Pos);
}

UString TVELAutomatikparameter::GetDisplayName() const {
  return LoadResString(SVELAutomatikparameterDisplayName);
}

void TVELAutomatikparameter::DefineDataProperties(TTesselDataProperties& P) {
  inherited::DefineDataProperties(P);
  using R = TVELStoredRows<TVELAutomatikparameter>;
  using S = TVELAutomatikparameter;
  // Rows in this mode carry a default of their own as the next argument. Changing such a number
  // affects how documents are read and written, not just new objects.
  constexpr TVELStoredMode UnlessDefault = TVELStoredMode::smUnlessDefault;
  static constexpr TVELStoredRow<TVELAutomatikparameter> Rows[] = {
      R::DateTime<&S::FAMUntil>(u"AMUntil", UnlessDefault, OneOClockPM),
      R::DateTime<&S::FCountLehrerGapHoursUntil>(u"CountTeacherGapHoursUntil", UnlessDefault,
                                                 OneOClockPM),
      R::LongInt<&S::FMaxDaysParttimeKlassen>(u"MaxDaysParttimeClasses", UnlessDefault, 2),
      R::Boolean<&S::FWatchParttimeClasses>(u"WatchParttimeClasses"),
      R::Boolean<&S::FKeepTwoHourLessons>(u"KeepTwoHourLessons"),
      R::LongInt<&S::FPriorityNot23HoursSaturdayMonday>(u"PriorityNot23HoursSaturdayMonday"),
      R::LongInt<&S::FPriorityOneHourLessonsNotSaturday>(u"PriorityOneHourLessonsNotSaturday"),
      R::LongInt<&S::FPriorityClassGaps>(u"PriorityClassGaps", UnlessDefault, 8),
      R::LongInt<&S::FPriorityTeacherGaps>(u"PriorityTeacherGaps"),
      R::LongInt<&S::FPriorityAvoidManyHourLessonsPM>(u"PriorityAvoidManyHourLessonsPM"),
      R::LongInt<&S::FPriorityAvoidManyLessonsAtDay>(u"PriorityAvoidManyLessonsAtDay",
                                                     UnlessDefault, 9),
      R::LongInt<&S::FPriorityAvoidLessonsAtSameHour>(u"PriorityAvoidLessonsAtSameHour",
                                                      UnlessDefault, 7),
      R::LongInt<&S::FPriorityTwoHourLessonsNotSaturday>(u"PriorityTwoHourLessonsNotSaturday"),
      R::LongInt<&S::FPriorityManyHourLessonsNotNextDay>(u"PriorityManyHourLessonsNotNextDay"),
      R::LongInt<&S::FPriorityOneHourLessonNotAt6Pos>(u"PriorityOneHourLessonNotAt6Pos"),
  };
  VELStoreRows(*this, P, Rows);
}

// The start values of a new object, which are separate from the row defaults in
// DefineDataProperties. The two times and the 8 for PriorityClassGaps agree with them;
// MaxDaysParttimeKlassen starts at 0 while its row names 2.
void TVELAutomatikparameter::InitProperties() {
  inherited::InitProperties();
  FAMUntil = OneOClockPM;
  FCountLehrerGapHoursUntil = OneOClockPM;
  FMaxDaysParttimeKlassen = 0;
  FWatchParttimeClasses = false;
  FKeepTwoHourLessons = false;
  FPriorityNot23HoursSaturdayMonday = 0;
  FPriorityOneHourLessonsNotSaturday = 0;
  FPriorityClassGaps = 8;
  FPriorityTeacherGaps = 0;
  FPriorityAvoidManyHourLessonsPM = 0;
  FPriorityAvoidManyLessonsAtDay = 0;
  FPriorityAvoidLessonsAtSameHour = 0;
  FPriorityTwoHourLessonsNotSaturday = 0;
  FPriorityManyHourLessonsNotNextDay = 0;
  FPriorityOneHourLessonNotAt6Pos = 0;
}

} // namespace velora
