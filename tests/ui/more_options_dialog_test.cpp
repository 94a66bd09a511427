// The More Options dialog: its pages and controls, OK with its checks, Cancel, and the values
// it hands the main window, which keeps them with its other settings.

#include "ui/more_options_dialog.hpp"

#include "platform/message_dlg.hpp"
#include "fixtures/temp_dir.hpp"
#include "ui/main_window_fixture.hpp"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

namespace kestrawl::test {
namespace {

// Mirrors MainWindowTest::Control for a dialog: a missing name is reported as a non-fatal failure
// naming the control, and null is returned.
template <class T> T *Find(QWidget &dialog, const char *name) {
  T *control = dialog.findChild<T *>(QString::fromUtf8(name));
  if (control == nullptr) ADD_FAILURE() << "no control " << name;
  return control;
}

void TypeMaxFileSize(QWidget &dialog, const char *text) {
  Find<QLineEdit>(dialog, "edtMaxFileSize")->setText(QString::fromUtf8(text));
}

TEST(MoreOptionsDialog, OpensModalWithTheDesignValuesNamedForAssistiveTechnology) {
  TdlgMoreOptions dialog(nullptr);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("More Options"));
  EXPECT_TRUE(dialog.isModal());
  // Compared with a default-built MoreOptions, so the test follows whatever the struct gives as
  // its default.
  EXPECT_EQ(dialog.Values().maxFileSize, MoreOptions{}.maxFileSize);
  EXPECT_EQ(Find<QLineEdit>(dialog, "edtMaxFileSize")->text(), QString());

  // Each child widget is asked for its accessible role; only edits, buttons, check boxes and spin
  // boxes must carry a name, and a failure reports the object name.
  for (QWidget *control : dialog.findChildren<QWidget *>()) {
    const QAccessible::Role role = QAccessible::queryAccessibleInterface(control)->role();
    if (role == QAccessible::EditableText || role == QAccessible::Button ||
        role == QAccessible::CheckBox || role == QAccessible::SpinBox) {
      EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
    }
  }
}

TEST(MoreOptionsDialog, SizesAreShownAndReadAsTyped) {
  struct Row {
    const char *typed;
    int64_t bytes;
  };
  // Blanks are trimmed, empty means 0, and the suffix reads in either case: "20M" is 20 << 20 =
  // 20,971,520 and " 2g " is 2 << 30 = 2,147,483,648, which exceeds a 32-bit int, hence
  // int64_t{2}.
  const std::vector<Row> rows = {{"", 0},        {"  ", 0},         {"0", 0},
                                 {"1500", 1500}, {"20M", 20 << 20}, {" 2g ", int64_t{2} << 30}};
  for (const Row &row : rows) {
    TdlgMoreOptions dialog(nullptr);
    TypeMaxFileSize(dialog, row.typed);
    EXPECT_EQ(dialog.Values().maxFileSize, row.bytes) << row.typed;
  }
  TdlgMoreOptions dialog(nullptr);
  MoreOptions values;
  values.maxFileSize = 20 << 20;
  // The other direction: 20,971,520 bytes are shown back as "20M", not as a plain byte count.
  dialog.SetValues(values);
  EXPECT_EQ(Find<QLineEdit>(dialog, "edtMaxFileSize")->text(), QStringLiteral("20M"));
}

TEST(MoreOptionsDialog, FollowRedirectionsHasAPageOfItsOwnAndIsOffByDesign) {
  TdlgMoreOptions dialog(nullptr);
  QCheckBox *box = Find<QCheckBox>(dialog, "chkFollowRedirects");
  QWidget *page = Find<QWidget>(dialog, "tabRedirections");
  // indexOf returns -1 for a widget that is not a tab, so >= 0 proves the page is one of pgcPages'
  // tabs.
  EXPECT_GE(Find<QTabWidget>(dialog, "pgcPages")->indexOf(page), 0);
  EXPECT_TRUE(page->isAncestorOf(box));
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(dialog.Values().followRedirects);
  box->setChecked(true);
  EXPECT_TRUE(dialog.Values().followRedirects);
  MoreOptions values;
  values.followRedirects = true;
  TdlgMoreOptions shown(nullptr);
  shown.SetValues(values);
  EXPECT_TRUE(Find<QCheckBox>(shown, "chkFollowRedirects")->isChecked());
}

TEST(MoreOptionsDialog, ThePolitenessPageHoldsThePerHostNumberAndTheBandwidthCap) {
  TdlgMoreOptions dialog(nullptr);
  QWidget *page = Find<QWidget>(dialog, "tabPoliteness");
  QSpinBox *perHost = Find<QSpinBox>(dialog, "spnMaxPerHost");
  QLineEdit *rate = Find<QLineEdit>(dialog, "edtLimitRate");
  EXPECT_TRUE(page->isAncestorOf(perHost));
  EXPECT_TRUE(page->isAncestorOf(rate));
  // By design neither holds a run back.
  EXPECT_EQ(perHost->text(), QStringLiteral("all"));
  EXPECT_EQ(rate->text(), QString());
  EXPECT_EQ(dialog.Values().maxPerHost, 0);
  EXPECT_EQ(dialog.Values().limitRate, 0);
  perHost->setValue(3);
  rate->setText(QStringLiteral(" 2m "));
  EXPECT_EQ(dialog.Values().maxPerHost, 3);
  EXPECT_EQ(dialog.Values().limitRate, 2 << 20);
  MoreOptions values;
  values.maxPerHost = 16;
  values.limitRate = 1500;
  TdlgMoreOptions shown(nullptr);
  shown.SetValues(values);
  EXPECT_EQ(Find<QSpinBox>(shown, "spnMaxPerHost")->value(), 16);
  EXPECT_EQ(Find<QLineEdit>(shown, "edtLimitRate")->text(), QStringLiteral("1500"));
}

TEST(MoreOptionsDialog, TheCertificatesPageTakesAFileFromTheBrowseButton) {
  TdlgMoreOptions dialog(nullptr);
  QWidget *page = Find<QWidget>(dialog, "tabCertificates");
  QLineEdit *file = Find<QLineEdit>(dialog, "edtCaFile");
  QToolButton *browse = Find<QToolButton>(dialog, "spdCaFile");
  EXPECT_TRUE(page->isAncestorOf(file));
  EXPECT_TRUE(page->isAncestorOf(browse));
  EXPECT_EQ(file->accessibleName(), QStringLiteral("Trust certificates from this file (PEM)"));
  EXPECT_EQ(browse->accessibleName(), QStringLiteral("Choose a certificate file"));
  // By design the system's authorities alone.
  EXPECT_EQ(file->text(), QString());
  EXPECT_EQ(dialog.Values().caFile, "");
  std::vector<std::string> shown;
  std::optional<std::string> chosen = "/tmp/own-authority.pem";
  // The stub records the path it was opened with; the first click sees "" and the second sees the
  // file chosen by the first.
  dialog.SetFileDialog([&](QWidget *, const std::string &current) {
    shown.push_back(current);
    return chosen;
  });
  browse->click();
  EXPECT_EQ(dialog.Values().caFile, "/tmp/own-authority.pem");
  // Cancelled, the dialog leaves the file as it was.
  chosen.reset();
  browse->click();
  EXPECT_EQ(shown, (std::vector<std::string>{"", "/tmp/own-authority.pem"}));
  EXPECT_EQ(dialog.Values().caFile, "/tmp/own-authority.pem");
  MoreOptions values;
  values.caFile = "/etc/ssl/own.pem";
  TdlgMoreOptions loaded(nullptr);
  loaded.SetValues(values);
  EXPECT_EQ(Find<QLineEdit>(loaded, "edtCaFile")->text(), QStringLiteral("/etc/ssl/own.pem"));
}

// --- From the main window ------------------------------------------------------------------

using MoreOptionsWindowTest = MainWindowTest;

TEST_F(MoreOptionsWindowTest, OkKeepsTheValuesWhichAreSavedAndLoadedWithTheSettings) {
  TfrmMain &window = ShowWindow();
  // The hook is set before the click because the click runs the dialog's modal loop and returns
  // only once it closes.
  WhenDialogOpens([&](QDialog &dialog) {
    EXPECT_EQ(dialog.parentWidget(), &window);
    TypeMaxFileSize(dialog, "20M");
    // Return in the size field accepts the dialog as OK would, so the value reaches the window.
    QTest::keyClick(Find<QLineEdit>(dialog, "edtMaxFileSize"), Qt::Key_Return);
  });
  QTest::mouseClick(Control<QPushButton>("btnMoreOptions"), Qt::LeftButton);
  EXPECT_EQ(window.MoreOptionValues().maxFileSize, 20 << 20);

  window.SaveSettings();
  // The size is stored as typed ("20M"), not as its byte count.
  EXPECT_EQ(StoredString("MaxFileSize"), "20M");
  window_.reset();
  EXPECT_EQ(ShowWindow().MoreOptionValues().maxFileSize, 20 << 20);
  WhenDialogOpens([&](QDialog &dialog) {
    EXPECT_EQ(Find<QLineEdit>(dialog, "edtMaxFileSize")->text(), QStringLiteral("20M"));
    Find<QPushButton>(dialog, "btnCancel")->click();
  });
  Control<QPushButton>("btnMoreOptions")->click();
}

TEST_F(MoreOptionsWindowTest, AMistypedValueIsNamedAndCancelKeepsWhatWasThere) {
  TfrmMain &window = ShowWindow();
  WhenDialogOpens([&](QDialog &dialog) {
    TypeMaxFileSize(dialog, "20 MB");
    // A rejected value leaves the dialog open and switches it to the page holding the field,
    // tabLimits here.
    Find<QPushButton>(dialog, "btnOK")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Find<QTabWidget>(dialog, "pgcPages")->currentWidget(),
              Find<QWidget>(dialog, "tabLimits"));
    Find<QPushButton>(dialog, "btnCancel")->click();
  });
  Control<QPushButton>("btnMoreOptions")->click();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            "The largest file must be a number of bytes, or a number followed by K, M or G "
            "(20M); leave it empty for no limit");
  // Cancel after the refusal leaves the window's value at the default 0.
  EXPECT_EQ(window.MoreOptionValues().maxFileSize, 0);
}

TEST_F(MoreOptionsWindowTest, ThePolitenessValuesAreCheckedKeptAndLoaded) {
  TfrmMain &window = ShowWindow();
  WhenDialogOpens([&](QDialog &dialog) {
    Find<QSpinBox>(dialog, "spnMaxPerHost")->setValue(2);
    Find<QLineEdit>(dialog, "edtLimitRate")->setText(QStringLiteral("fast"));
    // "fast" is refused and the page switches to tabPoliteness; the second OK with "500K"
    // succeeds, so exactly one message is shown.
    Find<QPushButton>(dialog, "btnOK")->click();
    EXPECT_EQ(Find<QTabWidget>(dialog, "pgcPages")->currentWidget(),
              Find<QWidget>(dialog, "tabPoliteness"));
    Find<QLineEdit>(dialog, "edtLimitRate")->setText(QStringLiteral("500K"));
    Find<QPushButton>(dialog, "btnOK")->click();
  });
  Control<QPushButton>("btnMoreOptions")->click();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            "The bandwidth cap must be a number of bytes a second, or a number followed by K, M "
            "or G (2M); leave it empty for no limit");
  window.SaveSettings();
  EXPECT_EQ(StoredString("MaxPerHost"), "2");
  EXPECT_EQ(StoredString("LimitRate"), "500K");
  window_.reset();
  EXPECT_EQ(ShowWindow().MoreOptionValues().maxPerHost, 2);
  // "500K" is 500 << 10 = 512,000 bytes a second.
  EXPECT_EQ(window_->MoreOptionValues().limitRate, 500 << 10);
  // A number the page cannot show loads as the design value.
  WriteSettings({{"MaxPerHost", "17"}, {"LimitRate", "-5"}});
  window_.reset();
  // 16 was shown earlier, yet a stored 17 and a stored -5 both load as 0.
  EXPECT_EQ(ShowWindow().MoreOptionValues().maxPerHost, 0);
  EXPECT_EQ(window_->MoreOptionValues().limitRate, 0);
}

TEST_F(MoreOptionsWindowTest, ACertificateFileThatCannotBeUsedIsNamedAndAGoodOneIsKept) {
  TfrmMain &window = ShowWindow();
  const TempDir dir;
  const std::string missing = dir.folder() + "missing.pem";
  // TempDir::write returns the full path; the file holds only a certificate header, and the dialog
  // accepts it, so OK does not reject it for this content.
  const std::string good = dir.write("own.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n");
  WhenDialogOpens([&](QDialog &dialog) {
    Find<QLineEdit>(dialog, "edtCaFile")->setText(QString::fromStdString(missing));
    Find<QPushButton>(dialog, "btnOK")->click();
    EXPECT_EQ(Find<QTabWidget>(dialog, "pgcPages")->currentWidget(),
              Find<QWidget>(dialog, "tabCertificates"));
    Find<QLineEdit>(dialog, "edtCaFile")->setText(QString::fromStdString(good));
    Find<QPushButton>(dialog, "btnOK")->click();
  });
  Control<QPushButton>("btnMoreOptions")->click();
  ASSERT_EQ(dialogs_->Shown().size(), 1u);
  EXPECT_EQ(dialogs_->Shown()[0].text,
            "The certificate file " + missing + " cannot be read: No such file or directory");
  EXPECT_EQ(window.MoreOptionValues().caFile, good);
  window.SaveSettings();
  EXPECT_EQ(StoredString("CaFile"), good);
  window_.reset();
  EXPECT_EQ(ShowWindow().MoreOptionValues().caFile, good);
}

TEST_F(MoreOptionsWindowTest, AStoredValueThatIsNoSizeLoadsAsTheDesignValue) {
  WriteSettings({{"MaxFileSize", "lots"}});
  // "lots" loads as 0; "3K" below loads as 3 × 1024 = 3072.
  EXPECT_EQ(ShowWindow().MoreOptionValues().maxFileSize, 0);
  WriteSettings({{"MaxFileSize", "3K"}});
  window_.reset();
  EXPECT_EQ(ShowWindow().MoreOptionValues().maxFileSize, 3072);
}

// The Archive page: recording on, Only new and Check for changes off by design; each box is
// kept with the settings under its own name and read back.
TEST_F(MoreOptionsWindowTest, TheArchivePageKeepsItsThreeOptions) {
  struct Box {
    const char *name;
    const char *stored;
    // A member pointer, so one loop body reads and checks each of the three fields.
    bool MoreOptions::*field;
  };
  const std::vector<Box> boxes = {{"chkArchive", "Archive", &MoreOptions::archive},
                                  {"chkOnlyNew", "OnlyNew", &MoreOptions::onlyNew},
                                  {"chkCheckChanges", "CheckChanges", &MoreOptions::checkChanges}};
  const MoreOptions design;
  EXPECT_TRUE(design.archive);
  EXPECT_FALSE(design.onlyNew);
  EXPECT_FALSE(design.checkChanges);
  for (const Box &box : boxes) {
    SCOPED_TRACE(box.name);
    // Writes nothing new; it only syncs and checks the store, so boxes flipped in earlier rounds
    // stay stored, while this round checks its own key alone.
    WriteSettings({});
    // The previous round's window is destroyed before a new one loads the store.
    window_.reset();
    TfrmMain &window = ShowWindow();
    WhenDialogOpens([&](QDialog &dialog) {
      QCheckBox *check = Find<QCheckBox>(dialog, box.name);
      EXPECT_EQ(check->isChecked(), design.*box.field);
      EXPECT_TRUE(
          Find<QLabel>(dialog, "lblArchiveFile")->text().endsWith("/kestrawl/archive.sqlite"));
      // The click lands 4 px from the left edge at mid height, where the check box's indicator
      // sits in a left-to-right layout, so it toggles as a user's click would.
      QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(4, check->height() / 2));
      Find<QPushButton>(dialog, "btnOK")->click();
    });
    Control<QPushButton>("btnMoreOptions")->click();
    EXPECT_EQ(window.MoreOptionValues().*box.field, !(design.*box.field));
    window.SaveSettings();
    // Booleans are stored as the text "True" or "False"; archive is on by design, so after the
    // flip it is stored as "False".
    EXPECT_EQ(StoredString(box.stored), design.*box.field ? "False" : "True");
    window_.reset();
    EXPECT_EQ(ShowWindow().MoreOptionValues().*box.field, !(design.*box.field));
  }
}

// The Series End page: the open end off with 5 by design; its two values are kept.
TEST_F(MoreOptionsWindowTest, TheSeriesEndPageKeepsTheOpenEnd) {
  TfrmMain &window = ShowWindow();
  WhenDialogOpens([&](QDialog &dialog) {
    QCheckBox *check = Find<QCheckBox>(dialog, "chkOpenEnd");
    QSpinBox *spin = Find<QSpinBox>(dialog, "spnUntilMissing");
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 1000);
    check->setChecked(true);
    spin->setValue(12);
    Find<QLineEdit>(dialog, "edtMinFileSize")->setText(QStringLiteral("2K"));
    Find<QPushButton>(dialog, "btnOK")->click();
  });
  Control<QPushButton>("btnMoreOptions")->click();
  EXPECT_TRUE(window.MoreOptionValues().openEnd);
  EXPECT_EQ(window.MoreOptionValues().untilMissing, 12);
  // "2K" typed into the minimum size becomes 2048 bytes and is stored back as "2K".
  EXPECT_EQ(window.MoreOptionValues().minFileSize, 2048);
  window.SaveSettings();
  EXPECT_EQ(StoredString("OpenEnd"), "True");
  EXPECT_EQ(StoredString("UntilMissing"), "12");
  EXPECT_EQ(StoredString("MinFileSize"), "2K");
  // 5000 is above the spin box's maximum of 1000, so the next window loads the design value 5
  // instead.
  WriteSettings({{"OpenEnd", "True"}, {"UntilMissing", "5000"}});
  window_.reset();
  EXPECT_EQ(ShowWindow().MoreOptionValues().untilMissing, 5);
}

} // namespace
} // namespace kestrawl::test
