/*
 * Presents Qt objects to the translation manager as a tree of objects, collections and text
 * properties, and reads and writes their texts. A handle points to a node: an object with a kind
 * and a part number. GetProperties lists what a node offers and packs into the property's tag
 * where its text lives; GetText, SetText and GetObject decode that tag, so a property must go back
 * with the node it was listed for. Lists of lines take two steps: GetObject makes a lines node
 * whose part is the list's tag, and its "Strings" property carries the text.
 */
#include "gui/TesselQtI18n.h"

#include "foundation/TesselStringList.h"
#include "gui/TesselQtText.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

namespace velora {

namespace {

// What a property's tag names: the kind in the high half, the meta-property
// index or column in the low half.
enum TTagKind : std::uintptr_t {
  tkMetaText = 1,
  tkMetaList = 2,
  tkTabCaption = 3,
  tkItems = 4,
  tkLines = 5,
  tkColumns = 6,
  tkStrings = 7,
  tkColumnCaption = 8,
};

// Packs kind and index into one number, so the shift needs a 64-bit uintptr_t. Tag(tkMetaText, 5)
// is 0x100000005, from which TagKind takes back 1 and TagIndex 5.
constexpr std::uintptr_t Tag(TTagKind AKind, std::uintptr_t AIndex = 0) {
  return (static_cast<std::uintptr_t>(AKind) << 32) | (AIndex & 0xFFFFFFFFu);
}
constexpr TTagKind TagKind(std::uintptr_t ATag) { return static_cast<TTagKind>(ATag >> 32); }
constexpr int TagIndex(std::uintptr_t ATag) { return static_cast<int>(ATag & 0xFFFFFFFFu); }

// Every line followed by CR LF.
UString LinesText(const QStringList& ALines) {
  TStringList Lines;
  for (const QString& Line : ALines) {
    Lines.Add(FromQString(Line));
  }
  return Lines.Text();
}

// The counterpart of LinesText for text coming back from the manager: the string list splits it
// into lines, and the line ends are not part of the result.
QStringList TextLines(const UString& AText) {
  TStringList Lines;
  Lines.SetText(AText);
  QStringList Result;
  for (std::int32_t I = 0; I < Lines.Count(); ++I) {
    Result.append(ToQString(Lines[I]));
  }
  return Result;
}

// The tab widget whose page the widget is, and its index there.
QTabWidget* TabOf(QObject* AnObject, int& AIndex) {
  auto* Page = qobject_cast<QWidget*>(AnObject);
  if (Page == nullptr) {
    return nullptr;
  }
  auto* Stack = qobject_cast<QStackedWidget*>(Page->parentWidget());
  if (Stack == nullptr) {
    return nullptr;
  }
  auto* Tabs = qobject_cast<QTabWidget*>(Stack->parentWidget());
  if (Tabs == nullptr) {
    return nullptr;
  }
  AIndex = Tabs->indexOf(Page);
  return AIndex >= 0 ? Tabs : nullptr;
}

bool IsTextEdit(const QObject* AnObject) {
  return qobject_cast<const QTextEdit*>(AnObject) || qobject_cast<const QPlainTextEdit*>(AnObject);
}

bool HasItems(const QObject* AnObject) {
  return qobject_cast<const QComboBox*>(AnObject) || qobject_cast<const QListWidget*>(AnObject);
}

// Zero for anything but a tree or table widget, which leaves the collection of its columns empty.
int ColumnCount(QObject* AnObject) {
  if (auto* Tree = qobject_cast<QTreeWidget*>(AnObject)) {
    return Tree->columnCount();
  }
  if (auto* Table = qobject_cast<QTableWidget*>(AnObject)) {
    return Table->columnCount();
  }
  return 0;
}

bool IsOwnName(const QString& AName) { return !AName.isEmpty() && !AName.startsWith(u"qt_"); }

} // namespace

TTesselQtI18nWalker::TTesselQtI18nWalker() = default;

TTesselQtI18nWalker::~TTesselQtI18nWalker() = default;

// Creates a node on first request and returns the same one for the same kind, object and part
// afterwards. The map owns the nodes through unique_ptr, so a handle keeps its address while more
// nodes are added and dies with the walker.
TTesselQtI18nWalker::TNode* TTesselQtI18nWalker::Node(TNodeKind AKind, QObject* AnObject,
                                                      std::uintptr_t APart) {
  auto& Slot = FNodes[std::make_tuple(AKind, static_cast<const QObject*>(AnObject), APart)];
  if (!Slot) {
    Slot = std::make_unique<TNode>(TNode{AKind, AnObject, APart});
  }
  return Slot.get();
}

// A null object gives a null handle. The other methods read the node without testing the handle,
// so callers must not pass that null on to them.
TI18nHandle TTesselQtI18nWalker::Handle(QObject* AnObject) {
  return AnObject ? Node(TNodeKind::nkObject, AnObject, 0) : nullptr;
}

TI18nObjectKind TTesselQtI18nWalker::GetKind(TI18nHandle AnObject) {
  const auto* N = static_cast<TNode*>(AnObject);
  switch (N->Kind) {
  case TNodeKind::nkObject:
    if (const auto* Label = qobject_cast<const QLabel*>(N->Object.data())) {
      // Both conditions are needed: a label with text stays a component even if it has a picture,
      // because its text is to be translated.
      if (Label->text().isEmpty() && !Label->pixmap().isNull()) {
        return TI18nObjectKind::okImage;
      }
    }
    return TI18nObjectKind::okComponent;
  case TNodeKind::nkColumns:
    return TI18nObjectKind::okCollection;
  case TNodeKind::nkLines:
  case TNodeKind::nkColumn:
    return TI18nObjectKind::okObject;
  }
  return TI18nObjectKind::okObject;
}

void TTesselQtI18nWalker::GetProperties(TI18nHandle AnObject,
                                        std::vector<TI18nProperty>& AProperties) {
  AProperties.clear();
  const auto* N = static_cast<TNode*>(AnObject);
  // The node holds a QPointer, which turns null when the object is destroyed. A handle that
  // outlives its object then lists no properties, and GetText and SetText do nothing for it.
  QObject* Object = N->Object.data();
  if (Object == nullptr) {
    return;
  }
  if (N->Kind == TNodeKind::nkLines) {
    AProperties.push_back({u"Strings", TI18nPropertyKind::pkText, true, Tag(tkStrings)});
    return;
  }
  if (N->Kind == TNodeKind::nkColumn) {
    AProperties.push_back({u"Caption", TI18nPropertyKind::pkText, true, Tag(tkColumnCaption)});
    return;
  }
  // The columns node has no properties of its own; its content comes from GetCollectionItems.
  if (N->Kind == TNodeKind::nkColumns) {
    return;
  }

  // The index is not used here. Only whether the object is a tab page matters, and GetText and
  // SetText look the index up again because tabs can move in between.
  int TabIndex = -1;
  const bool TabPage = TabOf(Object, TabIndex) != nullptr;
  const bool CaptionText = qobject_cast<QLabel*>(Object) || qobject_cast<QAbstractButton*>(Object) ||
                           qobject_cast<QAction*>(Object);
  const QMetaObject* Meta = Object->metaObject();
  // The loop runs over the properties of the base classes too, since propertyCount includes them.
  // The loop index goes into the tag and stays valid for the object, as its meta-object does not
  // change between listing and access.
  for (int I = 0; I < Meta->propertyCount(); ++I) {
    const QMetaProperty P = Meta->property(I);
    if (!P.isReadable()) {
      continue;
    }
    const QString Name = QString::fromLatin1(P.name());
    const int Type = P.metaType().id();
    // A list is offered as an object, not as text. GetObject turns this tag into a lines node,
    // whose single property "Strings" holds the joined lines.
    if (Type == QMetaType::QStringList) {
      UString Presented = FromQString(Name);
      Presented[0] = static_cast<char16_t>(QChar::toUpper(Presented[0]));
      AProperties.push_back(
          {Presented, TI18nPropertyKind::pkObject, true, Tag(tkMetaList, static_cast<unsigned>(I))});
      continue;
    }
    if (Type != QMetaType::QString || Name == u"objectName") {
      continue;
    }
    // These three properties are views of the same document. Listing them beside "Lines" would
    // extract one text several times, and writing one would overwrite what another had set.
    if (IsTextEdit(Object) && (Name == u"plainText" || Name == u"html" || Name == u"markdown")) {
      continue; // the object "Lines"
    }
    UString Presented;
    if (Name == u"windowTitle") {
      if (TabPage) {
        continue; // the tab's text is the page's caption
      }
      Presented = u"Caption";
    } else if (Name == u"text" && CaptionText) {
      Presented = u"Caption";
    } else if (Name == u"toolTip") {
      Presented = u"Hint";
    } else {
      Presented = FromQString(Name);
      Presented[0] = static_cast<char16_t>(QChar::toUpper(Presented[0]));
    }
    AProperties.push_back(
        {Presented, TI18nPropertyKind::pkText, true, Tag(tkMetaText, static_cast<unsigned>(I))});
  }
  // The tab's text belongs to the tab widget and is no property of the page, so it gets a tag of
  // its own instead of a meta-property index.
  if (TabPage) {
    AProperties.push_back({u"Caption", TI18nPropertyKind::pkText, true, Tag(tkTabCaption)});
  }
  if (HasItems(Object)) {
    AProperties.push_back({u"Items", TI18nPropertyKind::pkObject, true, Tag(tkItems)});
  }
  if (IsTextEdit(Object)) {
    AProperties.push_back({u"Lines", TI18nPropertyKind::pkObject, true, Tag(tkLines)});
  }
  if (qobject_cast<QTreeWidget*>(Object) || qobject_cast<QTableWidget*>(Object)) {
    AProperties.push_back({u"Columns", TI18nPropertyKind::pkObject, true, Tag(tkColumns)});
  }
}

// Decodes the tag in the same way as SetText; a new tag kind has to be handled in both. A vanished
// object, an unknown tag or a missing header item gives an empty text.
UString TTesselQtI18nWalker::GetText(TI18nHandle AnObject, const TI18nProperty& AProperty) {
  const auto* N = static_cast<TNode*>(AnObject);
  QObject* Object = N->Object.data();
  if (Object == nullptr) {
    return {};
  }
  switch (TagKind(AProperty.Tag)) {
  case tkMetaText:
    return FromQString(Object->metaObject()->property(TagIndex(AProperty.Tag)).read(Object).toString());
  case tkTabCaption: {
    int Index = -1;
    QTabWidget* Tabs = TabOf(Object, Index);
    return Tabs ? FromQString(Tabs->tabText(Index)) : UString();
  }
  case tkColumnCaption: {
    const int Column = static_cast<int>(N->Part);
    if (auto* Tree = qobject_cast<QTreeWidget*>(Object)) {
      return FromQString(Tree->headerItem()->text(Column));
    }
    if (auto* Table = qobject_cast<QTableWidget*>(Object)) {
      const QTableWidgetItem* Item = Table->horizontalHeaderItem(Column);
      return Item ? FromQString(Item->text()) : UString();
    }
    return {};
  }
  case tkStrings: {
    QStringList Lines;
    // The property's tag says only "Strings". Which list is meant stands in the node's part, the
    // tag under which GetObject was asked for this node.
    switch (TagKind(N->Part)) {
    case tkMetaList:
      Lines = Object->metaObject()->property(TagIndex(N->Part)).read(Object).toStringList();
      break;
    case tkItems:
      if (auto* Combo = qobject_cast<QComboBox*>(Object)) {
        for (int I = 0; I < Combo->count(); ++I) {
          Lines.append(Combo->itemText(I));
        }
      } else if (auto* List = qobject_cast<QListWidget*>(Object)) {
        for (int I = 0; I < List->count(); ++I) {
          Lines.append(List->item(I)->text());
        }
      }
      break;
    case tkLines: {
      QString Text;
      if (auto* Edit = qobject_cast<QTextEdit*>(Object)) {
        Text = Edit->toPlainText();
      } else if (auto* Plain = qobject_cast<QPlainTextEdit*>(Object)) {
        Text = Plain->toPlainText();
      }
      // Splitting an empty string would give one empty line, so an empty edit must skip it to
      // yield no lines. The text "a\nb" becomes two lines and leaves as "a", CR LF, "b", CR LF.
      if (!Text.isEmpty()) {
        Lines = Text.split(u'\n');
      }
      break;
    }
    default:
      break;
    }
    return LinesText(Lines);
  }
  default:
    return {};
  }
}

void TTesselQtI18nWalker::SetText(TI18nHandle AnObject, const TI18nProperty& AProperty,
                                  const UString& AValue) {
  const auto* N = static_cast<TNode*>(AnObject);
  QObject* Object = N->Object.data();
  if (Object == nullptr) {
    return;
  }
  switch (TagKind(AProperty.Tag)) {
  case tkMetaText: {
    const QMetaProperty P = Object->metaObject()->property(TagIndex(AProperty.Tag));
    // GetProperties lists read-only properties as well, so the test for writing has to be made
    // here; such a property keeps its text.
    if (P.isWritable()) {
      P.write(Object, ToQString(AValue));
    }
    return;
  }
  case tkTabCaption: {
    int Index = -1;
    if (QTabWidget* Tabs = TabOf(Object, Index)) {
      Tabs->setTabText(Index, ToQString(AValue));
    }
    return;
  }
  case tkColumnCaption: {
    const int Column = static_cast<int>(N->Part);
    if (auto* Tree = qobject_cast<QTreeWidget*>(Object)) {
      Tree->headerItem()->setText(Column, ToQString(AValue));
    } else if (auto* Table = qobject_cast<QTableWidget*>(Object)) {
      // A table column has a header item only if one was set. None is created here, so a column
      // without one keeps its default header.
      if (QTableWidgetItem* Item = Table->horizontalHeaderItem(Column)) {
        Item->setText(ToQString(AValue));
      }
    }
    return;
  }
  case tkStrings: {
    const QStringList Lines = TextLines(AValue);
    switch (TagKind(N->Part)) {
    case tkMetaList: {
      const QMetaProperty P = Object->metaObject()->property(TagIndex(N->Part));
      if (P.isWritable()) {
        P.write(Object, Lines);
      }
      return;
    }
    case tkItems:
      if (auto* Combo = qobject_cast<QComboBox*>(Object)) {
        // Texts are replaced in place, not by refilling the list, so the selection and the data
        // attached to the items survive. With three items and two lines the third item keeps its
        // text.
        for (int I = 0; I < Combo->count() && I < Lines.size(); ++I) {
          Combo->setItemText(I, Lines[I]);
        }
      } else if (auto* List = qobject_cast<QListWidget*>(Object)) {
        for (int I = 0; I < List->count() && I < Lines.size(); ++I) {
          List->item(I)->setText(Lines[I]);
        }
      }
      return;
    case tkLines:
      if (auto* Edit = qobject_cast<QTextEdit*>(Object)) {
        // The lines are joined without a final line feed, so the empty paragraph that a trailing
        // line end would add does not appear.
        Edit->setPlainText(Lines.join(u'\n'));
      } else if (auto* Plain = qobject_cast<QPlainTextEdit*>(Object)) {
        Plain->setPlainText(Lines.join(u'\n'));
      }
      return;
    default:
      return;
    }
  }
  default:
    return;
  }
}

// Only object nodes lead further. For the three list kinds the whole tag becomes the node's part,
// which is how GetText and SetText find the list again; text properties give null.
TI18nHandle TTesselQtI18nWalker::GetObject(TI18nHandle AnObject, const TI18nProperty& AProperty) {
  const auto* N = static_cast<TNode*>(AnObject);
  QObject* Object = N->Object.data();
  if (Object == nullptr || N->Kind != TNodeKind::nkObject) {
    return nullptr;
  }
  switch (TagKind(AProperty.Tag)) {
  case tkMetaList:
  case tkItems:
  case tkLines:
    return Node(TNodeKind::nkLines, Object, AProperty.Tag);
  case tkColumns:
    return Node(TNodeKind::nkColumns, Object, 0);
  default:
    return nullptr;
  }
}

void TTesselQtI18nWalker::GetCollectionItems(TI18nHandle ACollection,
                                             std::vector<TI18nHandle>& AItems) {
  AItems.clear();
  const auto* N = static_cast<TNode*>(ACollection);
  QObject* Object = N->Object.data();
  if (Object == nullptr || N->Kind != TNodeKind::nkColumns) {
    return;
  }
  const int Count = ColumnCount(Object);
  for (int I = 0; I < Count; ++I) {
    AItems.push_back(Node(TNodeKind::nkColumn, Object, static_cast<std::uintptr_t>(I)));
  }
}

// Appends without clearing, as it calls itself for unnamed children. The descent stops at a named
// child, whose own children are reported when the manager asks for that child. A button in an
// unnamed container on a form is thus reported as owned by the form, and tab pages are found
// through Qt's internal "qt_" stack.
void TTesselQtI18nWalker::CollectComponents(QObject* AnObject,
                                            std::vector<TI18nHandle>& AComponents) {
  for (QObject* Child : AnObject->children()) {
    if (IsOwnName(Child->objectName())) {
      AComponents.push_back(Handle(Child));
    } else {
      CollectComponents(Child, AComponents);
    }
  }
}

// Clears the output before collecting, so the list is empty for lines, columns and vanished
// objects.
void TTesselQtI18nWalker::GetOwnedComponents(TI18nHandle AComponent,
                                             std::vector<TI18nHandle>& AComponents) {
  AComponents.clear();
  const auto* N = static_cast<TNode*>(AComponent);
  if (N->Kind == TNodeKind::nkObject && N->Object) {
    CollectComponents(N->Object.data(), AComponents);
  }
}

UString TTesselQtI18nWalker::GetComponentName(TI18nHandle AComponent) {
  const auto* N = static_cast<TNode*>(AComponent);
  if (N->Kind != TNodeKind::nkObject || !N->Object || !IsOwnName(N->Object->objectName())) {
    return {};
  }
  return FromQString(N->Object->objectName());
}

void TranslateComponent(QObject* AnObject) {
  TTesselI18nManager* Manager = I18nManager();
  // Without a language file there is nothing to translate, and the walk over
  // every widget is a good part of a form's start.
  if (Manager == nullptr || AnObject == nullptr || Manager->Count() == 0) {
    return;
  }
  // The walker owns the handles, so it must live until TranslateStrings returns; nothing may keep
  // a handle beyond this function.
  TTesselQtI18nWalker Walker;
  Manager->TranslateStrings(Walker, Walker.Handle(AnObject), false);
}

void ExtractAndMergeForms(TTesselI18nManager& AManager, std::span<QObject* const> AForms) {
  // One walker serves all the forms, because the handles collected below must stay valid together
  // during the merge. Null entries are passed over.
  TTesselQtI18nWalker Walker;
  std::vector<TI18nHandle> Handles;
  for (QObject* Form : AForms) {
    if (Form != nullptr) {
      Handles.push_back(Walker.Handle(Form));
    }
  }
  AManager.ExtractAndMergeStrings(Walker, Handles);
}

} // namespace velora
