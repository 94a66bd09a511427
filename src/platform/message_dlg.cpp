#include "platform/message_dlg.hpp"

#include "platform/application.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMessageBox>
#include <QString>
#include <utility>

namespace kestrawl {
namespace {

// The newest living stand-in; each one keeps the one it replaced.
ScriptedDialogs *scripted = nullptr;

QMessageBox::Icon IconOf(TMsgDlgType type) {
  switch (type) {
  case TMsgDlgType::mtWarning:
    return QMessageBox::Warning;
  case TMsgDlgType::mtError:
    return QMessageBox::Critical;
  case TMsgDlgType::mtInformation:
    return QMessageBox::Information;
  case TMsgDlgType::mtConfirmation:
    return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

struct ButtonMap {
  TMsgDlgButtons button;
  QMessageBox::StandardButton standard;
  TModalResult result;
};

constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
};

// Without a Cancel button Qt lets Escape and the close button press No (or a lone Yes), so a
// question closed unanswered would read as an answer. Such a box ends here without any
// button: the caller sees it closed, which the program treats unlike either answer.
class QuestionBox : public QMessageBox {
public:
  QuestionBox(Icon icon, const QString &text, QWidget *parent, bool closesUnanswered)
      : QMessageBox(icon, QString::fromUtf8(ApplicationTitle), text, NoButton, parent),
        closesUnanswered_(closesUnanswered) {}

protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (closesUnanswered_ && event->matches(QKeySequence::Cancel)) {
      reject();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent *event) override {
    if (closesUnanswered_) {
      QDialog::closeEvent(event);
      return;
    }
    QMessageBox::closeEvent(event);
  }

private:
  bool closesUnanswered_;
};

} // namespace

int MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons) {
  if (scripted != nullptr) {
    scripted->shown_.push_back({text, type, buttons});
    if (scripted->answers_.empty()) return mrNone;
    const int answer = scripted->answers_.front();
    scripted->answers_.erase(scripted->answers_.begin());
    return answer;
  }

  // A box without any known button would get Qt's OK anyway; say so, so that the answer
  // maps back.
  if ((buttons & (mbYes | mbNo | mbOK | mbCancel)) == 0) buttons = mbOK;

  const bool yesOrNo = (buttons & (mbYes | mbNo)) != 0;
  QuestionBox box(IconOf(type), QString::fromStdString(text), QApplication::activeWindow(),
                  yesOrNo && (buttons & mbCancel) == 0);
  box.setTextFormat(Qt::PlainText);
  for (const ButtonMap &map : kButtons) {
    if ((buttons & map.button) != 0) box.addButton(map.standard);
  }
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();

  // Escape and the window's close button answer as Cancel when there is one, or as a lone
  // OK; a box ended without any button (closed, or ended by the program) answers as closed.
  if (QAbstractButton *clicked = box.clickedButton(); clicked != nullptr) {
    const QMessageBox::StandardButton pressed = box.standardButton(clicked);
    for (const ButtonMap &map : kButtons) {
      if (pressed == map.standard) return map.result;
    }
  }
  return (buttons & mbCancel) != 0 ? mrCancel : mrNone;
}

ScriptedDialogs::ScriptedDialogs(std::vector<int> answers)
    : answers_(std::move(answers)), previous_(scripted) {
  scripted = this;
}

ScriptedDialogs::~ScriptedDialogs() {
  // Normally the newest goes first; should one outlive a newer one, it is taken out of the
  // chain all the same.
  if (scripted == this) {
    scripted = previous_;
    return;
  }
  for (ScriptedDialogs *newer = scripted; newer != nullptr; newer = newer->previous_) {
    if (newer->previous_ == this) {
      newer->previous_ = previous_;
      return;
    }
  }
}

void ScriptedDialogs::Queue(int answer) {
  answers_.push_back(answer);
}

} // namespace kestrawl
