// Helpers of the GUI tests: the one application object, message boxes answered
// by a script, and a store folder of their own.
#pragma once

#include "gui/TesselMsgBox.h"
#include "support/ScopedEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

namespace velora {

// Creates the application on first use (offscreen unless a platform is set);
// it lives until the program ends.
inline QApplication& TestApplication() {
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int Argc = 1;
    static char Name[] = "velora_gui_tests";
    static char* Argv[] = {Name, nullptr};
    return new QApplication(Argc, Argv);
  }();
  return *App;
}

// What a box looked like when the script answered it.
struct TShownBox {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton Default = QMessageBox::NoButton;
  QWidget* Owner = nullptr;
};

// Answers every message box with the next button of the script
// (QMessageBox::NoButton: closed without a button) while it lives.
class TMsgBoxScript {
public:
  explicit TMsgBoxScript(std::vector<QMessageBox::StandardButton> AnAnswers = {QMessageBox::Ok})
      : FAnswers(std::move(AnAnswers)) {
    FOld = SetMsgBoxHook([this](QMessageBox& ABox) -> QAbstractButton* {
      TShownBox Shown;
      Shown.Title = ABox.windowTitle();
      Shown.Text = ABox.text();
      Shown.Icon = ABox.icon();
      Shown.Buttons = ABox.standardButtons();
      if (ABox.defaultButton() != nullptr) {
        Shown.Default = ABox.standardButton(ABox.defaultButton());
      }
      Shown.Owner = ABox.parentWidget();
      Boxes.push_back(Shown);
      const QMessageBox::StandardButton Answer =
          FNext < FAnswers.size() ? FAnswers[FNext++] : QMessageBox::NoButton;
      return Answer == QMessageBox::NoButton ? nullptr : ABox.button(Answer);
    });
  }
  ~TMsgBoxScript() { SetMsgBoxHook(std::move(FOld)); }
  TMsgBoxScript(const TMsgBoxScript&) = delete;
  TMsgBoxScript& operator=(const TMsgBoxScript&) = delete;

  std::vector<TShownBox> Boxes;

private:
  std::vector<QMessageBox::StandardButton> FAnswers;
  std::size_t FNext = 0;
  TTesselMsgBoxHook FOld;
};

// Redirects the user's and the machine's folders (application data, program
// files) into a fresh folder.
class TGuiFolders {
public:
  TGuiFolders() {
    Environment.Set("VELORA_APPDATA_DIR", Folder.Path() + "/user");
    Environment.Set("VELORA_COMMON_APPDATA_DIR", Folder.Path() + "/common");
    Environment.Set("VELORA_PROGRAM_FILES_COMMON_DIR", Folder.Path() + "/share");
  }
  std::string Path(const std::string& AName) const { return Folder.Path() + "/" + AName; }

  TTempFolder Folder;
  TScopedEnvironment Environment;
};

} // namespace velora
