// A small, forgiving HTML reader for the page templates: a tokenizer driven by
// a state machine over UTF-16 text, and a document tree of elements,
// attributes, texts and comments that the tokens build.
//
// It does not validate. End tags that match no open element are ignored (an
// open element stays open until its own end tag or the end of the input), a
// fixed list of elements never takes content, "/>" closes the element it ends,
// and only double-quoted attribute values are understood. Texts, attribute
// values and comments keep what was read, line breaks included; `Text` and
// `Value` decode character references on request.
//
// Nothing here recurses over the tree: parsing, the text form and freeing walk
// with explicit stacks, and parsing refuses nesting deeper than HTMLMaxDepth,
// so no template can exhaust the stack of this code or of a caller that walks
// the tree recursively.
#pragma once

#include "foundation/TesselClasses.h"
#include "foundation/TesselExceptions.h"
#include "foundation/TesselStreams.h"
#include "foundation/TesselText.h"
#include "foundation/TesselTextIO.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velora {

VELORA_RESOURCESTRING(SHTMLSyntaxError, u"Fehlermeldung");
VELORA_RESOURCESTRING(SHTMLUnquotedValue, u"Fehlermeldung: %s");
VELORA_RESOURCESTRING(SHTMLTooDeep,
                      u"Die HTML-Elemente sind tiefer als %d Ebenen ineinander verschachtelt.");

// The deepest nesting of elements that parsing accepts.
inline constexpr std::int32_t HTMLMaxDepth = 4096;

// A template that cannot be read. The message is the tokenizer's; where it
// happened is told apart: line and column from 1 (a line ends at CR LF, LF or
// CR; columns count UTF-16 code units) and the offset of the character from
// the start of the text read.
class ETesselHTMLError : public ETesselException {
public:
  ETesselHTMLError(UString AMessage, std::int64_t ALine, std::int64_t AColumn,
                   std::int64_t AnOffset);
  std::string_view ClassName() const noexcept override { return "ETesselHTMLError"; }

  std::int64_t Line() const noexcept { return FLine; }
  std::int64_t Column() const noexcept { return FColumn; }
  std::int64_t Offset() const noexcept { return FOffset; }

private:
  std::int64_t FLine;
  std::int64_t FColumn;
  std::int64_t FOffset;
};

// Decodes the character references of a text: "&#N;" and "&#xH;" for every
// Unicode scalar value but 0, and the named references of HTML 4 plus
// "&apos;" (case-sensitive, the ';' required). Anything else, an unknown name
// or a number that is no such value included, stays as written.
UString HTMLDecode(UStringView AText);

// --- Tokenizer ------------------------------------------------------------------------------

// Splits the text into tokens; `CurrentState`, `CurrentTagState` and
// `CurrentToken` describe the token the last `GetNextToken` found.
//
// States: 0 text, 1 after '<', 2 inside a start tag, 3 inside an end tag, 4
// after "<!", 5 start tag closed, 6 end tag closed, 7 comment closed. Tag
// states: 0 none, 1 tag name, 2 attribute name, 3 after '=', 4 attribute
// value, 5 after the tag name, 6 after an attribute name, 8 after an attribute
// value, 9 after "<!", 10 after "<!-", 11 comment after one '-', 12 comment
// after two '-', 13 comment text.
//
// Tokens: a text comes with state 1 when a '<' ends it and with state 0 when
// the end of the input does; tag names, attribute names and values come with
// state 2 (or 5 when '>' follows at once) and the tag state that says what
// they are; end tag names with state 6; comments with state 7. A start tag
// closed by "/>" has `SelfClosed` set with its state-5 token.
//
// In script mode only "</script" followed by a blank, a line break, '/' or '>'
// (any case) ends the text: every other '<' is part of it.
//
// Syntax errors raise ETesselHTMLError: "Fehlermeldung" for a blank or '>'
// after '=' in a tag, for '>' inside a quoted value and for a blank inside an
// end tag outside script mode; "Fehlermeldung: " and the character for an
// unquoted attribute value. A line break separates like a blank inside a tag,
// but where a blank is an error (after '=', inside an end tag) it is skipped.
class TTesselHTMLTokenizer : public TTesselObject {
  VELORA_CLASS(TTesselHTMLTokenizer, TTesselObject)
public:
  // Reads the reader's characters; the reader is not owned and must outlive
  // the tokenizer. Characters are taken from the reader's block buffer
  // directly, so an override of its Read is not consulted.
  explicit TTesselHTMLTokenizer(TTesselTextReader& ATextReader);
  // Tokenizes a text in memory, which must outlive the tokenizer.
  explicit TTesselHTMLTokenizer(UStringView AText);

  // Clears the token and reads up to the next token boundary (true), or to the
  // end of the input (false; a tag or comment left open there is dropped, a
  // text is delivered first).
  bool GetNextToken();

  std::int32_t CurrentState() const noexcept { return FCurrentState; }
  std::int32_t CurrentTagState() const noexcept { return FCurrentTagState; }
  const UString& CurrentToken() const noexcept { return FCurrentToken; }
  bool SelfClosed() const noexcept { return FSelfClosed; }
  bool ScriptMode() const noexcept { return FScriptMode; }
  void SetScriptMode(bool AValue) noexcept { FScriptMode = AValue; }

  // Where the next character would be read (see ETesselHTMLError).
  std::int64_t Line() const { return PositionOf(FCur).Line; }
  std::int64_t Column() const { return PositionOf(FCur).Column; }
  std::int64_t Offset() const { return PositionOf(FCur).Offset; }

private:
  friend class TTesselAbstractHTMLElement;

  struct TPosition {
    std::int64_t Line;
    std::int64_t Column;
    std::int64_t Offset;
  };
  // Counts the line breaks of the text before AChars.
  struct TLineCount {
    std::int64_t Lines = 0;
    std::int64_t LineStart = 0; // offset of the current line's first character
    bool AfterCR = false;
    void Add(const char16_t* AChars, const char16_t* AEnd, std::int64_t AnOffset) noexcept;
  };

  // Makes at least ACount characters available at FCur where the input still
  // has them; false when it has fewer.
  bool Ensure(std::size_t ACount);
  bool Refill(std::size_t ACount);
  // Whether FCur (a '<') starts the end tag of a script.
  bool AtScriptEnd();
  // Whether FCur (a '/') is followed by '>'.
  bool AtSelfClose();
  TPosition PositionOf(const char16_t* P) const;
  [[noreturn]] void Raise(UString AMessage, const char16_t* AtChar) const;
  [[noreturn]] void RaiseUnquoted(const char16_t* AtChar) const;
  UString TakeToken() noexcept { return std::move(FCurrentToken); }

  std::int32_t FCurrentState = 0;
  std::int32_t FCurrentTagState = 0;
  UString FCurrentToken;
  bool FScriptMode = false;
  bool FSelfClosed = false;
  // In the end tag of a script: the name is complete, the rest up to '>' is skipped.
  bool FScriptEndTail = false;
  TTesselTextReader* FTextReader = nullptr;

  // The characters not yet tokenized are [FCur, FEnd); FStart is where the
  // window begins, FStartOffset its offset in the input and FLinesBefore the
  // line breaks of what came before it.
  const char16_t* FStart = nullptr;
  const char16_t* FCur = nullptr;
  const char16_t* FEnd = nullptr;
  std::int64_t FStartOffset = 0;
  TLineCount FLinesBefore;
  bool FReaderDone = true;
  std::unique_ptr<char16_t[]> FChunk;
};

// --- Document tree --------------------------------------------------------------------------

class TTesselAbstractHTMLElement;
class TTesselHTMLElement;

class TTesselHTMLNode : public TTesselObject {
  VELORA_CLASS(TTesselHTMLNode, TTesselObject)
public:
  // The node as HTML text: a text as read, a comment in "<!--" and "-->", an
  // element with its start tag, its nodes and, when it has nodes, its end tag.
  UString ToString() const;

protected:
  TTesselHTMLNode() = default;
  friend class TTesselAbstractHTMLElement;
  virtual const TTesselAbstractHTMLElement* AsElement() const noexcept { return nullptr; }
  virtual TTesselAbstractHTMLElement* AsElement() noexcept { return nullptr; }
  // The text form of a text or comment, in three parts.
  struct TLeafParts {
    UStringView Before, Text, After;
  };
  virtual TLeafParts LeafParts() const noexcept = 0;

private:
  template <class TEmit> static void EmitTextForm(const TTesselHTMLNode& ARoot, TEmit&& AEmit);
};

class TTesselHTMLText : public TTesselHTMLNode {
  VELORA_CLASS(TTesselHTMLText, TTesselHTMLNode)
public:
  explicit TTesselHTMLText(UString ARawText) : FRawText(std::move(ARawText)) {}

  const UString& RawText() const noexcept { return FRawText; }
  UString Text() const { return HTMLDecode(FRawText); }

protected:
  TLeafParts LeafParts() const noexcept override { return {{}, FRawText, {}}; }

private:
  UString FRawText;
};

class TTesselHTMLComment : public TTesselHTMLNode {
  VELORA_CLASS(TTesselHTMLComment, TTesselHTMLNode)
public:
  // The text between "<!--" and "-->".
  explicit TTesselHTMLComment(UString ARawText) : FRawText(std::move(ARawText)) {}

  const UString& RawText() const noexcept { return FRawText; }
  UString Text() const { return HTMLDecode(FRawText); }

protected:
  TLeafParts LeafParts() const noexcept override { return {u"<!--", FRawText, u"-->"}; }

private:
  UString FRawText;
};

class TTesselHTMLAttribute : public TTesselObject {
  VELORA_CLASS(TTesselHTMLAttribute, TTesselObject)
public:
  // An attribute without value.
  explicit TTesselHTMLAttribute(UString AName) : FName(std::move(AName)) {}

  bool HasValue() const noexcept { return FHasValue; }
  void SetHasValue(bool AValue) noexcept { FHasValue = AValue; }
  const UString& Name() const noexcept { return FName; }
  // The value as read, without the quotes.
  const UString& RawValue() const noexcept { return FRawValue; }
  void SetRawValue(UString AValue) { FRawValue = std::move(AValue); }
  UString Value() const { return HTMLDecode(FRawValue); }

  // name="raw value" when it has a value, else the name alone.
  UString ToString() const;

private:
  bool FHasValue = false;
  UString FName;
  UString FRawValue;
};

// An element: its name, its attributes and its nodes, all owned.
class TTesselAbstractHTMLElement : public TTesselHTMLNode {
  VELORA_CLASS(TTesselAbstractHTMLElement, TTesselHTMLNode)
public:
  ~TTesselAbstractHTMLElement() override;

  const UString& Name() const noexcept { return FName; }
  std::int32_t AttributeCount() const noexcept {
    return static_cast<std::int32_t>(FAttributes.size());
  }
  std::int32_t NodeCount() const noexcept { return static_cast<std::int32_t>(FNodes.size()); }
  // An index outside 0..count-1 raises EArgumentOutOfRangeException.
  TTesselHTMLAttribute* GetAttribute(std::int32_t Index) const;
  TTesselHTMLNode* GetNode(std::int32_t Index) const;

  // The first attribute of that name (ASCII case folding); nullptr when none.
  TTesselHTMLAttribute* FindAttribute(UStringView AName) const;
  // The first direct child element of that name (ASCII case folding); nullptr
  // when none. Only direct children are searched.
  TTesselHTMLElement* FindElement(UStringView AName) const;

protected:
  explicit TTesselAbstractHTMLElement(UString AName) : FName(std::move(AName)) {}

  const TTesselAbstractHTMLElement* AsElement() const noexcept override { return this; }
  TTesselAbstractHTMLElement* AsElement() noexcept override { return this; }
  TLeafParts LeafParts() const noexcept override { return {}; }

  // Appends a new attribute without value.
  TTesselHTMLAttribute* AddAttribute(UString AName);
  TTesselHTMLElement* AddChildElement(UString AName);
  void AddText(UString ARawText);
  void AddComment(UString ARawText);
  // Reads tokens into this element until its end tag or the end of the input;
  // elements with content read theirs in turn. Loading appends to what the
  // element holds. On an error the tree keeps what was built before it.
  void ParseContent(TTesselHTMLTokenizer& Tokenizer);
  bool IsScript() const;
  // Whether the element is one of those that never take content.
  bool IsVoidElement() const;

private:
  friend class TTesselHTMLNode;

  std::vector<std::unique_ptr<TTesselHTMLAttribute>> FAttributes;
  UString FName;
  std::vector<std::unique_ptr<TTesselHTMLNode>> FNodes;
};

class TTesselHTMLElement : public TTesselAbstractHTMLElement {
  VELORA_CLASS(TTesselHTMLElement, TTesselAbstractHTMLElement)
public:
  explicit TTesselHTMLElement(UString AName) : TTesselAbstractHTMLElement(std::move(AName)) {}
};

// The root of a parsed text: an element without a name, whose text form is
// that of its nodes.
class TTesselHTMLDocument : public TTesselAbstractHTMLElement {
  VELORA_CLASS(TTesselHTMLDocument, TTesselAbstractHTMLElement)
public:
  TTesselHTMLDocument() : TTesselAbstractHTMLElement(UString()) {}

  // Nothing for an empty file name; otherwise the file is read while others
  // may read but not write it. File errors pass out unchanged.
  void LoadFromFile(UStringView FileName, std::int32_t ABufferSize = 0);
  void LoadFromFile(UStringView FileName, const TEncoding* AnEncoding, bool DoDetectBOM,
                    std::int32_t ABufferSize = 0);
  // In the ANSI code page, without byte-order-mark detection.
  void LoadFromStream(TStream& AStream, std::int32_t ABufferSize = 0);
  // AnEncoding nullptr is the ANSI code page; with DoDetectBOM a byte-order
  // mark overrides it.
  void LoadFromStream(TStream& AStream, const TEncoding* AnEncoding, bool DoDetectBOM,
                      std::int32_t ABufferSize = 0);
  // Tokenizes the text as it is. A text in memory needs no encoding: the
  // overload that names one reads the same characters.
  void LoadFromString(UStringView S);
  void LoadFromString(UStringView S, const TEncoding* AnEncoding);
};

} // namespace velora
