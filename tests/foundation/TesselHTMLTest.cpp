/*
 * Drives the HTML tokenizer, the document tree built from its tokens, and the reference decoder,
 * mostly through tables that pair an input with the expected result. Small helpers turn tokens and
 * trees into compact strings, so one comparison covers structure, names, attributes and text
 * together. The early tests work on text in memory; later ones send the same kinds of markup
 * through byte streams with an encoding, and finally through a template file on disk. Error cases
 * check the message and position as well as what remains in the document afterwards. Expected
 * trees depend on the loose nesting rules, where an end tag that does not match the innermost open
 * element is ignored.
 */
#include "foundation/TesselHTML.h"

#include "foundation/TesselFileStream.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace velora {
namespace {

// --- Helpers --------------------------------------------------------------------------------

// "state/tag state:token", with "/>" after the token when the tag closed itself.
std::vector<UString> Tokens(UStringView AText, bool AScriptMode = false) {
  // The state is read after each token and tells what ended it, while the tag state tells which
  // part of a tag was read last. In "a<b>c" the text c therefore comes out as "0/5:c": the input
  // ended it, and the 5 is left over from the tag name b.
  TTesselHTMLTokenizer T(AText);
  T.SetScriptMode(AScriptMode);
  std::vector<UString> Result;
  while (T.GetNextToken()) {
    Result.push_back(IntToStr(T.CurrentState()) + u"/" + IntToStr(T.CurrentTagState()) + u":" +
                     T.CurrentToken() + (T.SelfClosed() ? u"/>" : u""));
  }
  // The end of the input must also clear the token, so that a caller looking at it after the loop
  // does not see the last one again.
  EXPECT_TRUE(T.CurrentToken().empty());
  return Result;
}

// A compact form of a tree: texts in single quotes, comments as written,
// elements as name(attributes)[nodes]; nodes separated by one blank.
UString Dump(const TTesselHTMLNode& ANode);

// Calls itself through Dump for nested elements, so its stack use grows with the depth of the
// tree. Use it for small trees and Flatten for large ones.
UString DumpNodes(const TTesselAbstractHTMLElement& AElement) {
  UString Result;
  for (std::int32_t I = 0; I < AElement.NodeCount(); ++I) {
    if (I > 0) {
      Result += u" ";
    }
    Result += Dump(*AElement.GetNode(I));
  }
  return Result;
}

UString Dump(const TTesselHTMLNode& ANode) {
  if (ANode.Is<TTesselHTMLText>()) {
    return u"'" + static_cast<const TTesselHTMLText&>(ANode).RawText() + u"'";
  }
  if (ANode.Is<TTesselHTMLComment>()) {
    return u"<!--" + static_cast<const TTesselHTMLComment&>(ANode).RawText() + u"-->";
  }
  // Whatever is neither text nor comment is taken to be an element; a new kind of node needs its
  // own branch above this cast.
  const auto& E = static_cast<const TTesselAbstractHTMLElement&>(ANode);
  UString Result = E.Name();
  if (E.AttributeCount() > 0) {
    Result += u"(";
    for (std::int32_t I = 0; I < E.AttributeCount(); ++I) {
      const TTesselHTMLAttribute& A = *E.GetAttribute(I);
      // The equals sign depends on HasValue and not on the value being empty, so <a b="" c> gives
      // "a(b=,c)" and the two forms stay distinguishable.
      Result += (I > 0 ? u"," : u"") + A.Name() + (A.HasValue() ? u"=" + A.RawValue() : u"");
    }
    Result += u")";
  }
  if (E.NodeCount() > 0) {
    Result += u"[" + DumpNodes(E) + u"]";
  }
  return Result;
}

// Every node below the element in document order, with its depth, without
// recursion: for comparing large trees.
std::vector<UString> Flatten(const TTesselAbstractHTMLElement& AElement) {
  std::vector<UString> Result;
  // Each entry holds an element and the index of its next unread node. The stack size is the depth
  // of that node, so <p><b>x gives "1:p 0", "2:b 0" and "3:'x'", with the attribute count after
  // the element name.
  std::vector<std::pair<const TTesselAbstractHTMLElement*, std::int32_t>> Stack{{&AElement, 0}};
  while (!Stack.empty()) {
    auto& [Element, Next] = Stack.back();
    if (Next == Element->NodeCount()) {
      Stack.pop_back();
      continue;
    }
    // Next has to advance here, before a child is pushed. The emplace_back below may move the
    // vector's storage, after which Element and Next refer to nothing valid and must not be
    // touched.
    const TTesselHTMLNode& Node = *Element->GetNode(Next++);
    const UString Depth = IntToStr(static_cast<std::int64_t>(Stack.size())) + u":";
    if (Node.Is<TTesselAbstractHTMLElement>()) {
      const auto& E = static_cast<const TTesselAbstractHTMLElement&>(Node);
      Result.push_back(Depth + E.Name() + u" " + IntToStr(E.AttributeCount()));
      for (std::int32_t I = 0; I < E.AttributeCount(); ++I) {
        Result.push_back(E.GetAttribute(I)->ToString());
      }
      Stack.emplace_back(&E, 0);
    } else {
      Result.push_back(Depth + Dump(Node));
    }
  }
  return Result;
}

UString Parse(UStringView AText) {
  TTesselHTMLDocument D;
  D.LoadFromString(AText);
  return DumpNodes(D);
}

std::string Bytes(UStringView AText, const TEncoding& AnEncoding) {
  return AnEncoding.GetBytes(AText);
}

void LoadBytes(TTesselHTMLDocument& D, const std::string& ABytes, const TEncoding* AnEncoding,
               bool DoDetectBOM, std::int32_t ABufferSize = 0) {
  // The stream is built over the bytes of the caller's string, which therefore has to stay alive
  // during the load. A temporary passed as ABytes does, since it lives until the end of the
  // calling statement.
  TReadOnlyMemoryStream S(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
  D.LoadFromStream(S, AnEncoding, DoDetectBOM, ABufferSize);
}

UString Repeat(UStringView AText, std::size_t ACount) {
  UString Result;
  Result.reserve(AText.size() * ACount);
  for (std::size_t I = 0; I < ACount; ++I) {
    Result += AText;
  }
  return Result;
}

// --- Tokenizer ------------------------------------------------------------------------------

TEST(HTMLTokenizer, TokenTable) {
  // ScriptMode is set before the first token, so those rows begin as if a script start tag had
  // just been read. Rows without it begin in ordinary text, which is why a leading tag is preceded
  // by an empty text token "1/0:".
  struct TCase {
    UString Text;
    std::vector<UString> Tokens;
    bool ScriptMode = false;
  } Cases[] = {
      // A '<' ends the text before it (state 1); the end of the input ends the last.
      {u"a<b>c", {u"1/0:a", u"5/5:b", u"0/5:c"}},
      {u"<p class=\"x\" hidden>t</p>",
       {u"1/0:", u"2/5:p", u"2/3:class", u"2/4:", u"2/8:x", u"5/6:hidden", u"1/6:t", u"6/6:p"}},
      {u"<td nowrap >", {u"1/0:", u"2/5:td", u"2/6:nowrap", u"5/0:"}},
      {u"<a b=\"\">", {u"1/0:", u"2/5:a", u"2/3:b", u"2/4:", u"2/8:", u"5/0:"}},
      // "/>" closes the tag in every position, a '/' elsewhere is part of a name.
      {u"<br/>x", {u"1/0:", u"5/5:br/>", u"0/5:x"}},
      {u"<br />", {u"1/0:", u"2/5:br", u"5/0:/>"}},
      {u"<input checked/>", {u"1/0:", u"2/5:input", u"5/6:checked/>"}},
      {u"<img src=\"a\"/>", {u"1/0:", u"2/5:img", u"2/3:src", u"2/4:", u"2/8:a", u"5/0:/>"}},
      {u"<a/b>", {u"1/0:", u"5/5:a/b"}},
      {u"<a / b>", {u"1/0:", u"2/5:a", u"2/6:/", u"5/6:b"}},
      // Line breaks separate inside tags and stay in texts and values.
      {u"<a\nhref=\"1\r\n2\">", {u"1/0:", u"2/5:a", u"2/3:href", u"2/4:", u"2/8:1\r\n2", u"5/0:"}},
      {u"<\nb\r\nc>", {u"1/0:", u"2/5:b", u"5/6:c"}},
      {u"x\r\ny<b>\n", {u"1/0:x\r\ny", u"5/5:b", u"0/5:\n"}},
      // ... and are skipped where a blank would be an error.
      {u"<a b=\n\"v\">", {u"1/0:", u"2/5:a", u"2/3:b", u"2/4:", u"2/8:v", u"5/0:"}},
      {u"</b\r\n>", {u"1/0:", u"6/0:b"}},
      // Markup and comments.
      {u"<!DOCTYPE html>", {u"1/0:", u"2/5:!DOCTYPE", u"5/6:html"}},
      {u"<!x>", {u"1/0:", u"5/5:!x"}},
      {u"<!-x>", {u"1/0:", u"5/5:!-x"}},
      {u"<!-- a\n- b -- c --->d-->", {u"1/0:", u"7/0: a\n- b -- c --->d"}},
      {u"<!---->", {u"1/0:", u"7/0:"}},
      // An empty end tag is a token like any other.
      {u"</>a", {u"1/0:", u"6/0:", u"0/0:a"}},
      // Open tags and comments at the end of the input are dropped.
      {u"x<b", {u"1/0:x"}},
      {u"<!-- x", {u"1/0:"}},
      {u"<a b=\"x", {u"1/0:", u"2/5:a", u"2/3:b", u"2/4:"}},
      {u"", {}},
      // In script mode only "</script" and a separator ends the text.
      {u"x<y</b></scripts></script >z", {u"1/0:x<y</b></scripts>", u"6/0:script", u"0/0:z"}, true},
      {u"</SCRIPT\n foo>", {u"1/0:", u"6/0:SCRIPT"}, true},
      {u"a</script/>", {u"1/0:a", u"6/0:script"}, true},
      {u"a</script", {u"0/0:a</script"}, true},
      {u"<!-- <p> -->", {u"0/0:<!-- <p> -->"}, true},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Tokens(C.Text, C.ScriptMode), C.Tokens) << ToUtf8(C.Text);
  }
}

TEST(HTMLTokenizer, ReadsThroughATextReader) {
  const std::string Data = "<p a=\"1\">x</p>tail";
  TReadOnlyMemoryStream S(Data.data(), static_cast<std::int64_t>(Data.size()));
  TTesselTextReader R(S);
  TTesselHTMLTokenizer T(R);
  EXPECT_EQ(T.CurrentState(), 0);
  EXPECT_EQ(T.CurrentTagState(), 0);
  EXPECT_FALSE(T.ScriptMode());
  std::vector<UString> Got;
  while (T.GetNextToken()) {
    Got.push_back(T.CurrentToken());
  }
  // The empty entries are tokens too: the text before the first '<', the equals sign after a, and
  // the '>' that follows the closing quote.
  EXPECT_EQ(Got, (std::vector<UString>{u"", u"p", u"a", u"", u"1", u"", u"x", u"p", u"tail"}));
  // Asking again after the end must keep answering false instead of failing or starting over.
  EXPECT_FALSE(T.GetNextToken());
}

TEST(HTMLTokenizer, SyntaxErrorsKeepTheirMessageAndTellWhere) {
  struct TCase {
    UString Text;
    UString Message;
    std::int64_t Line, Column, Offset;
  } Cases[] = {
      {u"<a b=c>", u"Fehlermeldung: c", 1, 6, 5},
      {u"<a b='c'>", u"Fehlermeldung: '", 1, 6, 5},
      {u"<a b=\U0001F600>", u"Fehlermeldung: \U0001F600", 1, 6, 5},
      {u"<a b= \"c\">", u"Fehlermeldung", 1, 6, 5},
      {u"<a b=\t\"c\">", u"Fehlermeldung", 1, 6, 5},
      {u"<a b=>", u"Fehlermeldung", 1, 6, 5},
      {u"<a b=\"c>", u"Fehlermeldung", 1, 8, 7},
      {u"x\r\n</b >", u"Fehlermeldung", 2, 4, 6},
      {u"a\nb\rc\r\n\r\n<a\nb=x>", u"Fehlermeldung: x", 6, 3, 14},
  };
  for (const TCase& C : Cases) {
    TTesselHTMLDocument D;
    try {
      D.LoadFromString(C.Text);
      ADD_FAILURE() << "no error for " << ToUtf8(C.Text);
    } catch (const ETesselException& E) {
      // The class name is asserted first because the dynamic_cast to a reference below would throw
      // std::bad_cast for another exception type, hiding which one was raised.
      ASSERT_EQ(E.ClassName(), "ETesselHTMLError");
      const auto& H = dynamic_cast<const ETesselHTMLError&>(E);
      EXPECT_EQ(H.Message(), C.Message) << ToUtf8(C.Text);
      EXPECT_EQ(H.Line(), C.Line) << ToUtf8(C.Text);
      EXPECT_EQ(H.Column(), C.Column) << ToUtf8(C.Text);
      EXPECT_EQ(H.Offset(), C.Offset) << ToUtf8(C.Text);
    }
  }
}

TEST(HTMLTokenizer, AnErrorKeepsTheTreeBuiltBeforeIt) {
  TTesselHTMLDocument D;
  EXPECT_THROW(D.LoadFromString(u"<p>x<script>y</script><a b=c>z"), ETesselHTMLError);
  // The attribute b is already attached when its value turns out to be wrong, so it stays in the
  // tree without a value. The z behind the faulty tag is never reached.
  EXPECT_EQ(DumpNodes(D), u"p['x' script['y'] a(b)]");
}

// --- Document tree --------------------------------------------------------------------------

TEST(HTMLDocument, TreeTable) {
  // In "<p><b>x</p>y</b>" the innermost open element at </p> is b, so that end tag is dropped and
  // y still goes into b. The texts on both sides of a dropped end tag remain two nodes, 'x' 'y',
  // and are not joined. Names match without regard to case but keep the spelling of the start tag.
  // A script closed by "/>" does not switch to script reading, so the <p> after script(src=x.js)
  // becomes an element.
  struct TCase {
    UString Text;
    UString Tree;
  } Cases[] = {
      {u"a<b>c", u"'a' b['c']"},
      // An end tag closes only the element of its name; others are ignored.
      {u"<p><b>x</p>y</b>", u"p[b['x' 'y']]"},
      {u"<div><p>a<p>b</div>c", u"div[p['a' p['b' 'c']]]"},
      {u"<B>x</b>y", u"B['x'] 'y'"},
      {u"<p>\n<b>x</b>\n</p>", u"p['\n' b['x'] '\n']"},
      // Elements without content, with and without "/>".
      {u"<br>x", u"br 'x'"},
      {u"<BR>x</br>y", u"BR 'x' 'y'"},
      {u"<br/>x", u"br 'x'"},
      {u"<br />x", u"br 'x'"},
      {u"<p/>x", u"p 'x'"},
      {u"<img src=\"a.png\"/><p>t</p>", u"img(src=a.png) p['t']"},
      {u"<hr></hr>x", u"hr 'x'"},
      {u"<!DOCTYPE html><html><body>t</body></html>", u"!DOCTYPE(html) html[body['t']]"},
      {u"<?xml version=\"1.0\"?><a>", u"?xml(version=1.0,?) a"},
      {u"<a b=\"\" c>", u"a(b=,c)"},
      // Line breaks.
      {u"<a\nhref=\"x\">one\ntwo</a>", u"a(href=x)['one\ntwo']"},
      {u"<td\r\nnowrap\r\nclass=\"k\"\r\n>x", u"td(nowrap,class=k)['x']"},
      // An empty end tag is ignored.
      {u"</>a", u"'a'"},
      {u"<p>a</>b</p>c", u"p['a' 'b'] 'c'"},
      // Scripts end at their own end tag only.
      {u"<script>if (a < b && c<d) x();</script><p>t</p>",
       u"script['if (a < b && c<d) x();'] p['t']"},
      {u"<SCRIPT>x</Script\n>y", u"SCRIPT['x'] 'y'"},
      {u"<script>a</scripts>b</script>c", u"script['a</scripts>b'] 'c'"},
      {u"<script><!-- a --></script>", u"script['<!-- a -->']"},
      {u"<script src=\"x.js\"/><p>", u"script(src=x.js) p"},
      {u"<script>a", u"script['a']"},
      {u"<div><script>s</script>t</div>u", u"div[script['s'] 't'] 'u'"},
      // Comments.
      {u"a<!-- c -->b", u"'a' <!-- c --> 'b'"},
      {u"<p><!--x--></p>", u"p[<!--x-->]"},
  };
  // The whole tree is compared as one string, so an extra empty text node would show up as a
  // difference as well.
  for (const TCase& C : Cases) {
    EXPECT_EQ(Parse(C.Text), C.Tree) << ToUtf8(C.Text);
  }
}

TEST(HTMLDocument, TextForms) {
  // An element without nodes is written as its start tag alone, whether the source had "</p>",
  // "/>" or nothing. One with nodes always gets an end tag, even if the source left it open or
  // closed it in the wrong order. Attributes are separated by one blank, and references such as
  // &amp; go out as they were read.
  struct TCase {
    UString Text;
    UString Form;
  } Cases[] = {
      {u"<p>", u"<p>"},
      {u"<p></p>", u"<p>"},
      {u"<a  href=\"x\"\n  id=\"y\" nowrap>t</a>", u"<a href=\"x\" id=\"y\" nowrap>t</a>"},
      {u"<br/><p/>", u"<br><p>"},
      {u"a<!--c-->b", u"a<!--c-->b"},
      {u"<a b=\"\">", u"<a b=\"\">"},
      {u"<!DOCTYPE html>", u"<!DOCTYPE html>"},
      {u"<p><b>x</p>y</b>", u"<p><b>xy</b></p>"},
      {u"<html>\n<body>x &amp; y</body>\n</html>\n", u"<html>\n<body>x &amp; y</body>\n</html>\n"},
  };
  for (const TCase& C : Cases) {
    TTesselHTMLDocument D;
    D.LoadFromString(C.Text);
    EXPECT_EQ(D.ToString(), C.Form) << ToUtf8(C.Text);
  }

  TTesselHTMLDocument D;
  D.LoadFromString(u"<a b=\"1\" c>x<!--y--></a>");
  const TTesselHTMLElement& A = *D.FindElement(u"a");
  EXPECT_EQ(A.GetAttribute(0)->ToString(), u"b=\"1\"");
  EXPECT_EQ(A.GetAttribute(1)->ToString(), u"c");
  EXPECT_EQ(A.GetNode(0)->ToString(), u"x");
  EXPECT_EQ(A.GetNode(1)->ToString(), u"<!--y-->");
  EXPECT_EQ(A.ToString(), u"<a b=\"1\" c>x<!--y--></a>");
}

TEST(HTMLDocument, FindAndIndexedAccess) {
  TTesselHTMLDocument D;
  D.LoadFromString(u"x<HTML><body id=\"1\" ID=\"2\"><p>t</p></body></HTML><html>");
  TTesselHTMLElement* Html = D.FindElement(u"html");
  ASSERT_NE(Html, nullptr);
  EXPECT_EQ(Html->Name(), u"HTML");
  // Node 0 is the text x and node 2 the second html element, so this shows that the first match in
  // document order is returned and that text nodes are passed over.
  EXPECT_EQ(Html, D.GetNode(1));
  TTesselHTMLElement* Body = Html->FindElement(u"BODY");
  ASSERT_NE(Body, nullptr);
  // Both spellings of id are kept as separate attributes, and the search, which ignores case,
  // returns the first of them.
  EXPECT_EQ(Body->FindAttribute(u"Id")->RawValue(), u"1");
  EXPECT_EQ(Body->FindAttribute(u"class"), nullptr);
  // Only direct children are searched.
  EXPECT_EQ(D.FindElement(u"body"), nullptr);
  EXPECT_EQ(D.FindElement(u"x"), nullptr);
  EXPECT_EQ(Body->NodeCount(), 1);
  EXPECT_EQ(Body->AttributeCount(), 2);
  // Body has one node, so 1 is the first index past the end. Indexed access raises for bad
  // indexes, whereas the Find methods answer a miss with nullptr.
  for (const std::int32_t Bad : {-1, 1, 100}) {
    EXPECT_THROW(Body->GetNode(Bad), EArgumentOutOfRangeException);
  }
  EXPECT_THROW(Body->GetAttribute(2), EArgumentOutOfRangeException);
  EXPECT_THROW(D.GetAttribute(0), EArgumentOutOfRangeException);
}

TEST(HTMLDocument, LoadingAppends) {
  TTesselHTMLDocument D;
  D.LoadFromString(u"<p>a</p>");
  // Nodes of an earlier load stay in place and new ones are added behind them at the top level.
  // Code that wants only the new text needs a fresh document.
  D.LoadFromString(u"b<p>c");
  EXPECT_EQ(DumpNodes(D), u"p['a'] 'b' p['c']");
}

TEST(HTMLDocument, TextsAndValuesDecodeReferences) {
  TTesselHTMLDocument D;
  // References are resolved when the decoded form is asked for; the raw form keeps the source
  // spelling, which is what lets a document be written back unchanged. Comments are decoded in the
  // same way as texts and values.
  D.LoadFromString(u"<p title=\"a &amp; b\">Gr&uuml;&szlig;e<!-- &lt;x&gt; --></p>");
  const TTesselHTMLElement& P = *D.FindElement(u"p");
  const TTesselHTMLAttribute& Title = *P.GetAttribute(0);
  EXPECT_EQ(Title.RawValue(), u"a &amp; b");
  EXPECT_EQ(Title.Value(), u"a & b");
  const auto& Text = static_cast<const TTesselHTMLText&>(*P.GetNode(0));
  EXPECT_EQ(Text.RawText(), u"Gr&uuml;&szlig;e");
  EXPECT_EQ(Text.Text(), u"Gr\u00FC\u00DFe");
  EXPECT_EQ(static_cast<const TTesselHTMLComment&>(*P.GetNode(1)).Text(), u" <x> ");
}

TEST(HTMLDocument, AttributeObjects) {
  TTesselHTMLAttribute A(u"x");
  EXPECT_FALSE(A.HasValue());
  EXPECT_EQ(A.ToString(), u"x");
  // Setting a value does not by itself make the attribute have one. It stays out of the text form
  // until SetHasValue(true) is called.
  A.SetRawValue(u"&lt;");
  EXPECT_EQ(A.ToString(), u"x");
  A.SetHasValue(true);
  EXPECT_EQ(A.ToString(), u"x=\"&lt;\"");
  EXPECT_EQ(A.Value(), u"<");
}

TEST(HTMLDecode, References) {
  // A reference counts only if it is complete, with its semicolon, and names are case sensitive,
  // so &amp; is decoded while &AMP; and "&amp " are not. Numbers may have leading zeros and a
  // small or capital x. Zero, surrogates such as D800 and values above 10FFFF stay as written, and
  // the twenty-digit number checks that overflow does not wrap round to some valid character. In
  // "&&amp;&" the first ampersand must not swallow the reference behind it.
  struct TCase {
    UString Raw;
    UString Decoded;
  } Cases[] = {
      {u"plain", u"plain"},
      {u"a &amp; b", u"a & b"},
      {u"&lt;p&gt;&quot;&apos;", u"<p>\"'"},
      {u"&auml;&Ouml;&szlig;&nbsp;&yuml;&euro;&ndash;&hellip;",
       u"\u00E4\u00D6\u00DF\u00A0\u00FF\u20AC\u2013\u2026"},
      {u"&Alpha;&omega;&sigmaf;&Sigma;&thetasym;&diams;", u"\u0391\u03C9\u03C2\u03A3\u03D1\u2666"},
      {u"&#65;&#x42;&#X43;&#0000068;", u"ABCD"},
      {u"&#x1F600;&#128512;", u"\U0001F600\U0001F600"},
      {u"&#x10FFFF;", u"\U0010FFFF"},
      // Left as written.
      {u"&unknown; &AMP; &amp &; &#; &#x; &#12a; &#xD800; &#x110000; &#0;",
       u"&unknown; &AMP; &amp &; &#; &#x; &#12a; &#xD800; &#x110000; &#0;"},
      {u"&&amp;&", u"&&&"},
      {u"&#99999999999999999999;", u"&#99999999999999999999;"},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(HTMLDecode(C.Raw), C.Decoded) << ToUtf8(C.Raw);
  }
}

// --- Nesting depth --------------------------------------------------------------------------

TEST(HTMLDocument, DeepNestingUpToTheCapIsParsedWrittenAndFreed) {
  // The x sits inside exactly HTMLMaxDepth open elements, the deepest nesting still accepted. None
  // has an end tag in the input, yet writing must supply all of them. The destructor of D then has
  // to take down the same chain when the test ends.
  const auto Depth = static_cast<std::size_t>(HTMLMaxDepth);
  const UString Text = Repeat(u"<div>", Depth) + u"x";
  TTesselHTMLDocument D;
  D.LoadFromString(Text);
  EXPECT_EQ(D.ToString(), Text + Repeat(u"</div>", Depth));
  const TTesselHTMLElement* E = D.FindElement(u"div");
  std::size_t Levels = 0;
  // FindElement looks at direct children only, so each step goes down exactly one level and the
  // count equals the depth.
  while (E != nullptr) {
    ++Levels;
    E = E->FindElement(u"div");
  }
  EXPECT_EQ(Levels, Depth);
}

TEST(HTMLDocument, NestingBeyondTheCapRaises) {
  // The first count is one level too many; the second shows that loading stops at the same place
  // however much input follows.
  for (const std::size_t Count :
       {static_cast<std::size_t>(HTMLMaxDepth) + 1, std::size_t{200000}}) {
    TTesselHTMLDocument D;
    try {
      D.LoadFromString(Repeat(u"<td>", Count));
      ADD_FAILURE() << "no error for " << Count;
    } catch (const ETesselHTMLError& E) {
      EXPECT_EQ(E.Message(),
                u"Die HTML-Elemente sind tiefer als 4096 Ebenen ineinander verschachtelt.");
      // Each <td> is four characters long, so the error lies directly behind the start tag that
      // goes one level too deep: with a cap of 4096, 4097 * 4 = 16388.
      EXPECT_EQ(E.Offset(), (HTMLMaxDepth + 1) * 4);
    }
    // What was built stays, and frees without recursion.
    EXPECT_EQ(D.NodeCount(), 1);
  }
}

// --- Loading --------------------------------------------------------------------------------

TEST(HTMLDocument, LoadFromStringKeepsEveryCharacter) {
  TTesselHTMLDocument D;
  // The encoding passed here must have no effect on text that is already decoded. Going through a
  // single-byte code page would lose U+4E2D and the emoji.
  D.LoadFromString(u"<p title=\"\u20AC \u4E2D\">\u0141\U0001F600</p>", &TEncoding::ANSI());
  const TTesselHTMLElement& P = *D.FindElement(u"p");
  EXPECT_EQ(P.GetAttribute(0)->Value(), u"\u20AC \u4E2D");
  EXPECT_EQ(P.GetNode(0)->ToString(), u"\u0141\U0001F600");
}

TEST(HTMLDocument, LoadFromStreamDecodesItsEncoding) {
  {
    // By default the ANSI code page.
    TTesselHTMLDocument D;
    const std::string Data = "<p>\xE4\x80</p>";
    TReadOnlyMemoryStream S(Data.data(), static_cast<std::int64_t>(Data.size()));
    D.LoadFromStream(S);
    EXPECT_EQ(DumpNodes(D), u"p['\u00E4\u20AC']");
  }
  {
    // No encoding is given, so the byte order mark alone has to select UTF-8. The mark itself must
    // not appear as text in front of the p.
    TTesselHTMLDocument D;
    LoadBytes(D, "\xEF\xBB\xBF<p>\xC3\xA4</p>", nullptr, true);
    EXPECT_EQ(DumpNodes(D), u"p['\u00E4']");
  }
  {
    // With detection off, the encoding handed in decides how the bytes are read.
    TTesselHTMLDocument D;
    LoadBytes(D, Bytes(u"<p>\u4E2D</p>x", TEncoding::BigEndianUnicode()),
              &TEncoding::BigEndianUnicode(), false);
    EXPECT_EQ(DumpNodes(D), u"p['\u4E2D'] 'x'");
  }
}

// A template far larger than the tokenizer's window, with every construct
// that looks ahead, read through the text reader at many shifts of its
// window boundaries: the tree must be that of the text in memory.
TEST(HTMLDocument, StreamWindowBoundariesChangeNothing) {
  // The </table> in the piece is ignored because the second td is still open, so the line break
  // and the SCRIPT element end up inside that cell.
  const UString Piece =
      u"<p class=\"a\"\r\nid=\"b\">t\u00E4xt &amp; more</p><br/><img src=\"x\" /><input x/>"
      u"<script>if (a<b) { s = \"</scr\" + \"ipt>\"; }</script\n><!-- c - -- --->d -->"
      u"<table><tr><td nowrap>1<td>2</table>\n<SCRIPT>x</SCRIPT>";
  // The four added end tags close the inner td, the outer td, tr and table in that order. Without
  // them each repetition would nest inside the previous one instead of starting again at the top
  // level.
  const UString Body = Repeat(Piece + u"</td></td></tr></table>", 200);
  // Each further x moves everything behind it by one character, so the look-ahead constructs meet
  // the window boundaries at different points.
  for (std::size_t Shift = 0; Shift < 24; ++Shift) {
    const UString Text = UString(Shift, u'x') + Body + u"</p>tail";
    TTesselHTMLDocument FromString;
    FromString.LoadFromString(Text);
    TTesselHTMLDocument FromStream;
    LoadBytes(FromStream, Bytes(Text, TEncoding::Unicode()), &TEncoding::Unicode(), false,
              Shift % 3 == 0 ? 7 : 0);
    ASSERT_EQ(Flatten(FromStream), Flatten(FromString)) << "shift " << Shift;
    // A repetition adds seven top-level nodes: p, br, img, input, script, comment and table. The
    // final </p> matches nothing and is dropped, tail adds one text, and the leading x characters
    // add another unless Shift is 0.
    ASSERT_EQ(FromString.NodeCount(), 200 * 7 + 1 + (Shift > 0 ? 1 : 0));
  }
  // The loop only proves that both ways of loading agree; this checks that the tree they agree on
  // is the right one.
  TTesselHTMLDocument D;
  D.LoadFromString(Piece);
  EXPECT_EQ(DumpNodes(D), u"p(class=a,id=b)['t\u00E4xt &amp; more'] br img(src=x) input(x) "
                          u"script['if (a<b) { s = \"</scr\" + \"ipt>\"; }'] <!-- c - -- --->d --> "
                          u"table[tr[td(nowrap)['1' td['2' '\n' SCRIPT['x']]]]]");
}

TEST(HTMLDocument, ErrorPositionsThroughAStream) {
  // Each repeated line has 13 characters, so the last line starts at offset 65000 and its z lies
  // at 65007, two before the end of the text. The input is long so that position counting has to
  // carry on across many refills.
  const UString Text = Repeat(u"<p>line</p>\r\n", 5000) + u"ab<x y=z>";
  TTesselHTMLDocument D;
  try {
    LoadBytes(D, Bytes(Text, TEncoding::UTF8()), &TEncoding::UTF8(), false);
    FAIL() << "no error";
  } catch (const ETesselHTMLError& E) {
    EXPECT_EQ(E.Message(), u"Fehlermeldung: z");
    EXPECT_EQ(E.Line(), 5001);
    EXPECT_EQ(E.Column(), 8);
    EXPECT_EQ(E.Offset(), static_cast<std::int64_t>(Text.size()) - 2);
  }
}

// Supplies the path of the shared template. Tests only read that file; whatever needs to open it
// for writing works on a copy.
class HTMLFileTest : public ::testing::Test {
protected:
  static std::string FixturePath() { return std::string(VELORA_TEST_DATA) + "/html/template.html"; }
};

TEST_F(HTMLFileTest, LoadsATemplateAsThePageBaseWalksIt) {
  TTesselHTMLDocument D;
  D.LoadFromFile(FromUtf8(FixturePath()), &TEncoding::UTF8(), true);

  TTesselHTMLElement* Html = D.FindElement(u"html");
  ASSERT_NE(Html, nullptr);
  EXPECT_EQ(Html->FindAttribute(u"lang")->Value(), u"de");
  TTesselHTMLElement* Head = Html->FindElement(u"head");
  ASSERT_NE(Head, nullptr);
  EXPECT_EQ(static_cast<TTesselHTMLText*>(Head->FindElement(u"title")->GetNode(0))->Text(),
            u"Vertretungsplan \u2013 Klasse 7a");
  // The script contains markup inside a string literal. It has to arrive as plain text in the
  // first node, not split into b elements.
  const UString Script = Head->FindElement(u"script")->GetNode(0)->ToString();
  EXPECT_NE(Script.find(u"return \"<b>\" + z + \"</b>\";"), UString::npos);
  EXPECT_NE(Head->FindElement(u"link"), nullptr);

  TTesselHTMLElement* Body = Html->FindElement(u"body");
  ASSERT_NE(Body, nullptr);
  EXPECT_EQ(Body->FindAttribute(u"DATA-STAND")->Value(), u"Stand: 01.09.2025");
  UString Elements;
  // Line breaks between the tags are text nodes of their own, so the loop filters by type rather
  // than expecting elements at fixed indexes.
  for (std::int32_t I = 0; I < Body->NodeCount(); ++I) {
    TTesselHTMLNode* Node = Body->GetNode(I);
    if (Node->Is<TTesselHTMLElement>()) {
      Elements += static_cast<TTesselHTMLElement*>(Node)->Name() + u" ";
    } else if (Node->Is<TTesselHTMLComment>()) {
      EXPECT_EQ(static_cast<TTesselHTMLComment*>(Node)->RawText(),
                u" Kopfzeile: wird beim Ver\u00F6ffentlichen ersetzt ");
    }
  }
  EXPECT_EQ(Elements, u"h1 table p ");
  EXPECT_EQ(static_cast<TTesselHTMLText*>(Body->FindElement(u"h1")->GetNode(0))->Text(),
            u"Vertretungen f\u00FCr Montag");
  EXPECT_EQ(DumpNodes(*Body->FindElement(u"p")),
            u"'Hinweis:' br 'Aufsicht in der gro\u00DFen Pause\nbeim Haupteingang.' br '\n' "
            u"img(src=logo.png,alt=Logo)");

  // The text form gives back the file, but for the blanks between attributes.
  std::ifstream In(FixturePath(), std::ios::binary);
  std::string File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  UString Expected = FromUtf8(File);
  // The writer puts a single blank between attributes, so the line break before data-stand cannot
  // survive. The template must keep exactly this wrap, because it is the one difference evened out
  // before the comparison.
  const UString Wrapped = u"\n      data-stand";
  Expected.replace(Expected.find(Wrapped), Wrapped.size(), u" data-stand");
  EXPECT_EQ(D.ToString(), Expected);
}

TEST_F(HTMLFileTest, FileOpeningAndItsErrors) {
  TTesselHTMLDocument D;
  D.LoadFromFile(u"");
  EXPECT_EQ(D.NodeCount(), 0);

  try {
    D.LoadFromFile(FromUtf8(FixturePath() + ".missing"));
    FAIL() << "no error";
  } catch (const ETesselFileHandleError& E) {
    EXPECT_EQ(E.ErrorCode(), 2u);
  }

  // The file is read while others may read it, never while one may write it.
  const std::filesystem::path Copy = std::filesystem::temp_directory_path() /
                                     ("velora_html_" + std::to_string(::getpid()) + ".html");
  // The process id in the name keeps test runs going on at the same time apart, and overwriting
  // deals with a copy left behind by an aborted run.
  std::filesystem::copy_file(FixturePath(), Copy,
                             std::filesystem::copy_options::overwrite_existing);
  const UString Path = FromUtf8(Copy.string());
  {
    // This reader forbids writing to others, so the load succeeds only if it asks for read access
    // alone. The block closes the reader before the next one opens the file for writing, which
    // would otherwise be refused.
    TTesselFileStream Reader(Path, TTesselFileOpenMode::fomOpenRead,
                             TTesselFileAccessMode::famShareDenyWrite);
    D.LoadFromFile(Path);
    EXPECT_GT(D.NodeCount(), 0);
  }
  {
    // The writer itself denies nothing, so the refusal has to come from the sharing mode that
    // LoadFromFile uses. It is reported as code 32, unlike the code 2 for a missing file.
    TTesselFileStream Writer(Path, TTesselFileOpenMode::fomOpenReadWrite,
                             TTesselFileAccessMode::famShareDenyNone);
    try {
      TTesselHTMLDocument Other;
      Other.LoadFromFile(Path, &TEncoding::UTF8(), false);
      ADD_FAILURE() << "no error";
    } catch (const ETesselFileHandleError& E) {
      EXPECT_EQ(E.ErrorCode(), 32u);
    }
  }
  // Both streams have gone out of scope by now, so the copy is no longer held open when it is
  // deleted.
  std::filesystem::remove(Copy);
}

} // namespace
} // namespace velora
