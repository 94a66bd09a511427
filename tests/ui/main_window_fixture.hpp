// The main window under test: a real TfrmMain, offscreen, with the settings store in the test
// program's temporary config folder (emptied before each test), message boxes answered by
// script, the shell recording what it is asked to open, and no real folder dialog.
#pragma once

#include "platform/message_dlg.hpp"
#include "platform/shell.hpp"
#include "ui/a_main.hpp"

#include <QDialog>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrawl::test {

// The store of the program file named baseName: <config folder>/Drovak/<baseName>.conf.
std::filesystem::path SettingsFile(const std::string &baseName);
// The test program's own base name, under which its windows keep their settings.
std::string ProgramBaseName();

// Writes the store file byte for byte, as another tool might have left it.
void WriteSettingsFileText(const std::string &baseName, const std::string &text);
// Writes string values into the store as the program does.
void WriteSettings(const std::map<std::string, std::string> &values);
// The value as stored in the program's file, or nothing when there is none or it is not a
// string.
std::optional<std::string> StoredString(const std::string &name,
                                        const std::string &baseName = ProgramBaseName());

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the window and shows it (FormShow: the settings load and the closing refresh).
  TfrmMain &ShowWindow();
  // Makes the window without showing it.
  TfrmMain &MakeWindow();

  template <class T> T *Control(const char *name) const {
    T *control = window_->findChild<T *>(QString::fromUtf8(name));
    if (control == nullptr) ADD_FAILURE() << "no control " << name;
    return control;
  }

  // Sets a text as typing would, running the edit's change handler.
  void Type(const char *editName, const std::string &text) const;

  std::string Text(const char *editName) const;
  std::string Caption(const char *labelName) const;
  bool Checked(const char *boxName) const;
  bool Enabled(const char *controlName) const;
  int32_t Value(const char *spinName) const;
  void SetValue(const char *spinName, int32_t value) const;
  // Puts a text into a spin edit's field as typing would, whether it reads as a number or not.
  void TypeInBox(const char *spinName, const std::string &text) const;

  // Plays action once, from a run's own handling of events, as soon as condition holds: the
  // user acting between two items.
  void WhenRunning(std::function<bool()> condition, std::function<void()> action);
  // Plays action once on the next modal dialog to open, from inside its own event loop. The
  // action must close it; one left open is cancelled, as a failure, so no test can hang on it.
  void WhenDialogOpens(std::function<void(QDialog &dialog)> action);

  std::unique_ptr<ScriptedDialogs> dialogs_;
  std::unique_ptr<RecordedShell> shell_;
  std::unique_ptr<TfrmMain> window_;
  std::vector<std::unique_ptr<QTimer>> hooks_;
  // What the folder dialog answers: a folder, or nothing for Cancel.
  std::optional<std::string> chosenFolder_;
  int folderDialogs_ = 0;
  // What the cookies file dialog of the Request Headers dialog answers, and the file it was
  // shown with last.
  std::optional<std::string> chosenCookiesFile_;
  std::string shownCookiesFile_;
  int cookiesFileDialogs_ = 0;
};

} // namespace kestrawl::test
