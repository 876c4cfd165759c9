// The form translation over Qt objects: the walker that shows the translation
// manager (TesselI18n.h) the properties of QObjects under the names the
// translatable-name list knows.
//
//   - every readable QString property under its name with the first letter in
//     upper case ("title" as "Title"), except: "windowTitle" as "Caption" (on a
//     tab page the tab's text stands in its place), "text" of labels, buttons
//     and actions as "Caption", "toolTip" as "Hint"; "objectName" is left out;
//   - a QStringList property as an object of that name with the text property
//     "Strings" (every line followed by CR LF);
//   - the items of a combo box or list widget as the object "Items", the text
//     of a text edit as the object "Lines", both with "Strings"; translating
//     them replaces the lines one by one, as far as both have lines;
//   - the header of a tree or table widget as the collection "Columns" whose
//     items have a "Caption".
// Every QObject counts as a component, its name is its objectName (names
// beginning with "qt_" are Qt's own and count as none); the components a
// component owns are its children, where an unnamed child is looked through
// to the named ones below it. A label showing a picture and no text is an image.
//
// A walker keeps the handles it handed out for its lifetime; it is used on the
// user-interface thread.
#pragma once

#include "foundation/TesselI18n.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

namespace velora {

class TTesselQtI18nWalker : public TTesselI18nWalker {
public:
  TTesselQtI18nWalker();
  ~TTesselQtI18nWalker() override;
  TTesselQtI18nWalker(const TTesselQtI18nWalker&) = delete;
  TTesselQtI18nWalker& operator=(const TTesselQtI18nWalker&) = delete;

  // The handle of a QObject, for the manager's calls.
  TI18nHandle Handle(QObject* AnObject);

  TI18nObjectKind GetKind(TI18nHandle AnObject) override;
  void GetProperties(TI18nHandle AnObject, std::vector<TI18nProperty>& AProperties) override;
  UString GetText(TI18nHandle AnObject, const TI18nProperty& AProperty) override;
  void SetText(TI18nHandle AnObject, const TI18nProperty& AProperty,
               const UString& AValue) override;
  TI18nHandle GetObject(TI18nHandle AnObject, const TI18nProperty& AProperty) override;
  void GetCollectionItems(TI18nHandle ACollection, std::vector<TI18nHandle>& AItems) override;
  void GetOwnedComponents(TI18nHandle AComponent, std::vector<TI18nHandle>& AComponents) override;
  UString GetComponentName(TI18nHandle AComponent) override;

private:
  enum class TNodeKind : std::uint8_t { nkObject, nkLines, nkColumns, nkColumn };
  struct TNode {
    TNodeKind Kind;
    QPointer<QObject> Object;
    std::uintptr_t Part; // the property (lines) or the column (column)
  };
  TNode* Node(TNodeKind AKind, QObject* AnObject, std::uintptr_t APart);
  void CollectComponents(QObject* AnObject, std::vector<TI18nHandle>& AComponents);

  std::map<std::tuple<TNodeKind, const QObject*, std::uintptr_t>, std::unique_ptr<TNode>> FNodes;
};

// Translates the object and everything reachable from it with the process-wide
// manager (nothing without one); only the published properties take part.
void TranslateComponent(QObject* AnObject);
// The manager's ExtractAndMergeStrings with the texts of the given forms.
void ExtractAndMergeForms(TTesselI18nManager& AManager, std::span<QObject* const> AForms);

} // namespace velora
