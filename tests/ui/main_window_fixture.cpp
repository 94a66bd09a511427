/*
 * Implements the main-window harness: helpers that find, seed and read back the program's
 * QSettings file, and a fixture that builds a real TfrmMain. SetUp deletes the store folder and
 * makes fresh scripted dialogs and shell before any window exists. MakeWindow gives the window
 * dialog callbacks that answer from chosenFolder_ and chosenCookiesFile_, so a test sets those
 * before it triggers a dialog. WhenRunning and WhenDialogOpens rely on zero-interval timers, which
 * fire in any running event loop, including a modal dialog's. TearDown clears hooks before it
 * destroys the window.
 */
#include "ui/main_window_fixture.hpp"

#include "platform/application.hpp"
#include "platform/spin_edit.hpp"
#include "support/paths.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <chrono>
#include <fstream>

namespace kestrawl::test {

std::filesystem::path SettingsFile(const std::string &baseName) {
  const std::filesystem::path config =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
  return config / "Drovak" / (baseName + ".conf");
}

std::string ProgramBaseName() {
  return ExtractFileBaseName(ExeName());
}

void WriteSettingsFileText(const std::string &baseName, const std::string &text) {
  const std::filesystem::path file = SettingsFile(baseName);
  // Needed because SetUp removed the whole folder; a folder that already exists is no error.
  std::filesystem::create_directories(file.parent_path());
  {
    // Binary mode writes random bytes without newline translation, and trunc keeps a shorter text
    // from leaving the tail of a longer earlier one.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // QSettings keeps what it read of a file and reads it again only when its size or time
  // changes; give every write a time of its own so no test sees an earlier test's values.
  static auto stamp = std::filesystem::file_time_type::clock::now();
  stamp += std::chrono::seconds(2);
  std::filesystem::last_write_time(file, stamp);
}

void WriteSettings(const std::map<std::string, std::string> &values) {
  QSettings settings(QStringLiteral("Drovak"), QString::fromStdString(ProgramBaseName()));
  for (const auto &[name, value] : values) {
    settings.setValue(QString::fromStdString(name), QString::fromStdString(value));
  }
  // The status reflects the write only after sync flushes it; the ASSERT ends only this helper,
  // not the calling test.
  settings.sync();
  ASSERT_EQ(settings.status(), QSettings::NoError);
}

std::optional<std::string> StoredString(const std::string &name, const std::string &baseName) {
  QSettings settings(QStringLiteral("Drovak"), QString::fromStdString(baseName));
  settings.setFallbacksEnabled(false); // the program's own file alone
  const QVariant value = settings.value(QString::fromStdString(name));
  // Only a QString counts, so a missing key or a value the store reads as another type, such as
  // @ByteArray(...), gives nullopt.
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString().toStdString();
}

void MainWindowTest::SetUp() {
  std::error_code ignored;
  // The error code keeps a missing folder from throwing on the first test.
  std::filesystem::remove_all(SettingsFile(ProgramBaseName()).parent_path(), ignored);
  dialogs_ = std::make_unique<ScriptedDialogs>();
  shell_ = std::make_unique<RecordedShell>();
}

void MainWindowTest::TearDown() {
  // Hooks go first so no pending timer can run an action against a window that is already gone.
  hooks_.clear();
  window_.reset();
  shell_.reset();
  dialogs_.reset();
}

void MainWindowTest::WhenRunning(std::function<bool()> condition, std::function<void()> action) {
  // hooks_ owns the timer; with interval 0 it fires on every pass of whichever event loop is
  // running until the condition holds.
  QTimer *hook = hooks_.emplace_back(std::make_unique<QTimer>()).get();
  hook->setInterval(0);
  QObject::connect(hook, &QTimer::timeout, [hook, condition, action] {
    if (!condition()) return;
    // Stopping before the action matters: an action that opens a modal loop would otherwise let
    // this timer fire again inside it and play the action twice.
    hook->stop();
    action();
  });
  hook->start();
}

void MainWindowTest::WhenDialogOpens(std::function<void(QDialog &dialog)> action) {
  WhenRunning([] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()) != nullptr; },
              [action] {
                // A QPointer turns null if the action destroys the dialog, so the check below does
                // not touch a deleted object.
                QPointer<QDialog> dialog =
                    qobject_cast<QDialog *>(QApplication::activeModalWidget());
                action(*dialog);
                if (dialog != nullptr && dialog->isVisible()) {
                  ADD_FAILURE() << "the dialog was left open";
                  // Rejecting ends the dialog's exec loop so the test goes on instead of hanging.
                  dialog->reject();
                }
              });
}

TfrmMain &MainWindowTest::MakeWindow() {
  window_ = std::make_unique<TfrmMain>();
  // Both callbacks count their calls and answer with whatever the fixture fields hold at the
  // moment of the call.
  window_->SetFolderDialog([this](QWidget *) {
    ++folderDialogs_;
    return chosenFolder_;
  });
  window_->SetCookiesFileDialog([this](QWidget *, const std::string &current) {
    ++cookiesFileDialogs_;
    shownCookiesFile_ = current;
    return chosenCookiesFile_;
  });
  return *window_;
}

TfrmMain &MainWindowTest::ShowWindow() {
  MakeWindow();
  window_->show();
  return *window_;
}

void MainWindowTest::Type(const char *editName, const std::string &text) const {
  Control<QLineEdit>(editName)->setText(QString::fromStdString(text));
}

std::string MainWindowTest::Text(const char *editName) const {
  return Control<QLineEdit>(editName)->text().toStdString();
}

std::string MainWindowTest::Caption(const char *labelName) const {
  return Control<QLabel>(labelName)->text().toStdString();
}

bool MainWindowTest::Checked(const char *boxName) const {
  return Control<QAbstractButton>(boxName)->isChecked();
}

bool MainWindowTest::Enabled(const char *controlName) const {
  return Control<QWidget>(controlName)->isEnabled();
}

int32_t MainWindowTest::Value(const char *spinName) const {
  return Control<SpinEdit>(spinName)->Value();
}

void MainWindowTest::SetValue(const char *spinName, int32_t value) const {
  Control<SpinEdit>(spinName)->SetValue(value);
}

void MainWindowTest::TypeInBox(const char *spinName, const std::string &text) const {
  // The text goes into the spin edit's first QLineEdit child, bypassing SetValue, so the edit's
  // own parsing handles it.
  Control<SpinEdit>(spinName)->findChild<QLineEdit *>()->setText(QString::fromStdString(text));
}

} // namespace kestrawl::test
