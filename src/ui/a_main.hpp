// The main window aMain (TfrmMain): its controls hold every setting of a download series and
// show the progress of a run; it hosts the commands outside a run and the settings store.
//
// The controls are those of the form description a_main.ui, reached inside the class through
// `ui` by their names (ui->edtWebSite, ui->btnStart, ...) and from outside, tests included,
// by object name (findChild). Handlers keep the names of the form events they serve and are
// connected in code (ConnectHandlers); each runs guarded, so an error that escapes it shows
// the general error box and the program goes on.
#pragma once

#include "engine/file_naming.hpp"
#include "engine/url_template.hpp"

#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Ui {
class TfrmMain;
}

namespace kestrawl {

class SpinEdit;
class TRegistry;

// The maker's web site, shown by lblDrovak2 and opened by a click on it.
inline constexpr const char *MakerWebSite = "http://www.example.org/";

class TfrmMain : public QWidget {
  Q_OBJECT
public:
  explicit TfrmMain(QWidget *parent = nullptr);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain &) = delete;
  TfrmMain &operator=(const TfrmMain &) = delete;

  // Form events.
  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool &CanClose);
  void FormClose();

  // Commands outside a run.
  void edtWebSiteChange();
  void chk1Click();
  void chk2Click();
  void chkAutoAbortClick();
  void chkShowPreviewClick();
  void ControlChanged();
  void FileControlChanged();
  void PageControl1Change();
  void btnViewSequenceClick();
  void spdCopySeq1Click();
  void spdCopySeq2Click();
  void spdCopySeq1LastGoodClick();
  void spdCopySeq2LastGoodClick();
  void spdOpenClick();
  void spdViewFolderClick();
  void lblDrovak2Click();
  void memInfoDblClick();

  // Clipboard commands: connected to their buttons, filled in with the clipboard access.
  void spdInsertSymClick();
  void spdPasteClick();

  // Run commands: connected to their controls, filled in with the run. Sender is btnStart
  // or btnTest.
  void btnStartClick(QObject *Sender);
  void btnPauseClick();
  void btnAbortClick();
  void lblPausedClick();

  // Refreshes edtExample and edtFileExample from the current settings.
  void UpdateExamples();

  // The settings as the engine's rules take them, read from the controls at the moment of
  // the call.
  TemplateSettings ReadTemplateSettings() const;
  SequenceNameSettings ReadSequenceNameSettings() const;

  // The address of one item; the empty text when neither sequence is in use or the template
  // does not expand.
  std::string BuildURL(int32_t value1, int32_t value2) const;
  // memURLList's line count, as the list's lines: a final line break starts no new line.
  int32_t URLListLineCount() const;
  // Line index (from 0, below URLListLineCount) of memURLList without blanks at either end.
  std::string GetListURL(int32_t index) const;
  std::string BuildSequenceFileName(int32_t value1, int32_t value2,
                                    const std::string &extension) const;
  std::string BuildListFileName(const std::string &address) const;

  // The settings store: the load that opens FormShow, and the save of all values.
  void LoadSettings();
  void SaveSettings();

  // The preview window's entry points; they do nothing until the preview window exists.
  void ShowPreview();
  void HidePreview();
  void PreviewFile(const std::string &fileName);

  bool AbortRequested() const { return FAbortRequested; }
  bool ConciseLog() const { return FConciseLog; }

  // The folder dialog of spdOpenClick: the chosen folder, or nothing when cancelled.
  // Replaceable so that tests never block on a real dialog.
  using FolderDialog = std::function<std::optional<std::string>(QWidget *owner)>;
  void SetFolderDialog(FolderDialog dialog) { folderDialog_ = std::move(dialog); }

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void ApplyDesignValues();
  void ConnectHandlers();
  template <class Sender, class Signal, class Handler>
  void Bind(Sender *sender, Signal signal, Handler handler);
  template <class Handler> void RunHandler(Handler &&handler);
  void ThrowPendingHandlerError();

  // Changes made by code run the control's handler, as the user's changes do; an error in
  // that handler comes back here as from a direct call.
  void SetChecked(QCheckBox *box, bool checked);
  void SetText(QLineEdit *edit, const std::string &text);

  void CopyIntoStart(const QLabel *source, SpinEdit *start, bool lastGood);
  int32_t DigitCount(const SpinEdit *box) const;

  std::unique_ptr<Ui::TfrmMain> ui;
  FolderDialog folderDialog_;
  int handlerDepth_ = 0;
  std::exception_ptr pendingHandlerError_;

  // Shared with the run: FAbortRequested stops it after its current item; FConsecutiveErrors
  // and FLastErrorText track a series of identical errors; FConciseLog is the log style;
  // FWorkCountMax the announced size of the transfer under way.
  bool FAbortRequested = false;
  int32_t FConsecutiveErrors = 0;
  std::string FLastErrorText;
  bool FConciseLog = false;
  int32_t FWorkCountMax = 0;
};

} // namespace kestrawl
