// Finds the resource-string declarations in a C++ source text:
//
//     VELORA_RESOURCESTRING(SName, u"text" u"more text");
//
// It knows enough of the language not to be fooled by the macro's name in
// comments, in string or character literals and in preprocessor lines (the
// macro's own #define). The literal tokens are kept as written, so that the
// compiler of the generated table unescapes them exactly as it does the
// declaration; adjacent literals (as clang-format splits long texts) are kept
// one after the other.
//
// Standard C++ only: the generator that uses it is built before any library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velora::resgen {

struct TScannedResString {
  std::string Name;
  std::string Literals; // the literal tokens as written, separated by blanks
  int Line = 0;         // of the macro's name, from 1
};

class TResStringScanner {
public:
  explicit TResStringScanner(std::string_view AText) : FText(AText) {}

  // False with AError ("line N: ...") when a declaration is not an identifier and
  // string literals, or a comment or literal does not end.
  bool Scan(std::vector<TScannedResString>& AResult, std::string& AError) {
    try {
      while (FPos < FText.size()) {
        Step(AResult);
      }
      return true;
    } catch (const TError& E) {
      AError = "line " + std::to_string(E.Line) + ": " + E.Message;
      return false;
    }
  }

private:
  struct TError {
    int Line;
    std::string Message;
  };

  static bool IsIdentStart(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_';
  }
  static bool IsIdentChar(char C) { return IsIdentStart(C) || (C >= '0' && C <= '9'); }
  static bool IsDigit(char C) { return C >= '0' && C <= '9'; }

  char At(std::size_t APos) const { return APos < FText.size() ? FText[APos] : '\0'; }
  [[noreturn]] void Fail(const std::string& AMessage) const { throw TError{FLine, AMessage}; }

  void Advance() {
    if (FText[FPos] == '\n') {
      ++FLine;
      FAtLineStart = true;
    }
    ++FPos;
  }

  void Step(std::vector<TScannedResString>& AResult) {
    const char C = FText[FPos];
    if (C == '\n') {
      Advance();
      return;
    }
    if (C == ' ' || C == '\t' || C == '\r' || C == '\f' || C == '\v') {
      ++FPos;
      return;
    }
    if (C == '#' && FAtLineStart) {
      SkipDirective();
      return;
    }
    FAtLineStart = false;
    if (SkipComment()) {
      return;
    }
    if (IsDigit(C) || (C == '.' && IsDigit(At(FPos + 1)))) {
      SkipNumber();
      return;
    }
    if (IsIdentStart(C)) {
      const std::size_t Start = FPos;
      const int Line = FLine;
      while (FPos < FText.size() && IsIdentChar(FText[FPos])) {
        ++FPos;
      }
      const std::string_view Ident = FText.substr(Start, FPos - Start);
      if ((At(FPos) == '"' || At(FPos) == '\'') && IsLiteralPrefix(Ident)) {
        FPos = Start;
        SkipLiteral();
      } else if (Ident == "VELORA_RESOURCESTRING") {
        ParseDeclaration(Line, AResult);
      }
      return;
    }
    if (C == '"' || C == '\'') {
      SkipLiteral();
      return;
    }
    ++FPos;
  }

  static bool IsLiteralPrefix(std::string_view AIdent) {
    for (const std::string_view P : {"u8", "u", "U", "L", "R", "u8R", "uR", "UR", "LR"}) {
      if (AIdent == P) {
        return true;
      }
    }
    return false;
  }

  // "//" or "/*" comments; false when there is none at the position.
  bool SkipComment() {
    if (At(FPos) != '/') {
      return false;
    }
    if (At(FPos + 1) == '/') {
      while (FPos < FText.size() && FText[FPos] != '\n') {
        ++FPos;
      }
      return true;
    }
    if (At(FPos + 1) == '*') {
      const int Line = FLine;
      FPos += 2;
      while (FPos < FText.size() && !(FText[FPos] == '*' && At(FPos + 1) == '/')) {
        Advance();
      }
      if (FPos >= FText.size()) {
        throw TError{Line, "comment without its end"};
      }
      FPos += 2;
      return true;
    }
    return false;
  }

  // A preprocessor line with its continuations; comments and literals in it are
  // skipped as such, so that a "/*" or a quote cannot end it early or late.
  void SkipDirective() {
    while (FPos < FText.size() && FText[FPos] != '\n') {
      const char C = FText[FPos];
      if (C == '\\' && At(FPos + 1) == '\n') {
        ++FPos;
        Advance();
      } else if (C == '\\' && At(FPos + 1) == '\r' && At(FPos + 2) == '\n') {
        FPos += 2;
        Advance();
      } else if (SkipComment()) {
      } else if (C == '"' || C == '\'') {
        SkipLiteral();
      } else {
        ++FPos;
      }
    }
  }

  // A pp-number, digit separators and exponent signs included.
  void SkipNumber() {
    while (FPos < FText.size()) {
      const char C = FText[FPos];
      if ((C == '+' || C == '-') && FPos > 0) {
        const char Prev = FText[FPos - 1];
        if (Prev == 'e' || Prev == 'E' || Prev == 'p' || Prev == 'P') {
          ++FPos;
          continue;
        }
        return;
      }
      if (IsIdentChar(C) || C == '.' || (C == '\'' && IsIdentChar(At(FPos + 1)))) {
        ++FPos;
        continue;
      }
      return;
    }
  }

  // A string or character literal with its prefix; returns the token.
  std::string_view SkipLiteral() {
    const std::size_t Start = FPos;
    const int Line = FLine;
    while (IsIdentChar(At(FPos))) {
      ++FPos;
    }
    const std::string_view Prefix = FText.substr(Start, FPos - Start);
    const char Quote = At(FPos);
    if (Quote == '"' && !Prefix.empty() && Prefix.back() == 'R') {
      // R"delim( ... )delim"
      const std::size_t Open = FText.find('(', FPos);
      if (Open == std::string_view::npos) {
        throw TError{Line, "raw string literal without its delimiter"};
      }
      const std::string Close = ")" + std::string(FText.substr(FPos + 1, Open - FPos - 1)) + "\"";
      const std::size_t End = FText.find(Close, Open + 1);
      if (End == std::string_view::npos) {
        throw TError{Line, "raw string literal without its end"};
      }
      while (FPos < End + Close.size()) {
        Advance();
      }
      return FText.substr(Start, FPos - Start);
    }
    ++FPos;
    while (true) {
      if (FPos >= FText.size() || FText[FPos] == '\n') {
        throw TError{Line, "literal without its closing quote"};
      }
      const char C = FText[FPos];
      if (C == '\\') {
        ++FPos;
        if (FPos < FText.size()) {
          Advance();
        }
        continue;
      }
      ++FPos;
      if (C == Quote) {
        break;
      }
    }
    return FText.substr(Start, FPos - Start);
  }

  // Blanks, line breaks and comments.
  void SkipSpace() {
    while (FPos < FText.size()) {
      const char C = FText[FPos];
      if (C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == '\v') {
        Advance();
      } else if (!SkipComment()) {
        return;
      }
    }
  }

  // A string literal, with or without its prefix, starts at the position.
  bool AtStringLiteral() const {
    std::size_t P = FPos;
    while (IsIdentChar(At(P))) {
      ++P;
    }
    if (At(P) != '"') {
      return false;
    }
    return P == FPos || IsLiteralPrefix(FText.substr(FPos, P - FPos));
  }

  void ParseDeclaration(int ALine, std::vector<TScannedResString>& AResult) {
    SkipSpace();
    if (At(FPos) != '(') {
      return; // the name alone (a mention, not a declaration)
    }
    ++FPos;
    SkipSpace();
    TScannedResString Entry;
    Entry.Line = ALine;
    if (!IsIdentStart(At(FPos))) {
      Fail("resource string without a name");
    }
    while (IsIdentChar(At(FPos))) {
      Entry.Name.push_back(FText[FPos++]);
    }
    SkipSpace();
    if (At(FPos) != ',') {
      Fail("resource string " + Entry.Name + ": \",\" expected after the name");
    }
    ++FPos;
    SkipSpace();
    while (At(FPos) != ')') {
      if (!AtStringLiteral()) {
        Fail("resource string " + Entry.Name + ": its text must be string literals");
      }
      if (!Entry.Literals.empty()) {
        Entry.Literals.push_back(' ');
      }
      Entry.Literals.append(SkipLiteral());
      SkipSpace();
    }
    if (Entry.Literals.empty()) {
      Fail("resource string " + Entry.Name + " without a text");
    }
    ++FPos;
    AResult.push_back(std::move(Entry));
  }

  std::string_view FText;
  std::size_t FPos = 0;
  int FLine = 1;
  bool FAtLineStart = true;
};

} // namespace velora::resgen
