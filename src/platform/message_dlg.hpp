// Modal message boxes of a kind with fixed buttons, and a scripted stand-in for tests.
#pragma once

#include <string>
#include <vector>

namespace kestrawl {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons, combined with "|".
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYes = 1u << 0;
inline constexpr TMsgDlgButtons mbNo = 1u << 1;
inline constexpr TMsgDlgButtons mbOK = 1u << 2;
inline constexpr TMsgDlgButtons mbCancel = 1u << 3;

// The answer: which button was pressed. Escape or the window's close button answer as the
// box's Cancel button, or as a lone OK; any other box closed that way, or ended by the
// program without any button, gives mrCancel when it has a Cancel button and mrNone
// otherwise. So a Yes/No question that is closed gives neither Yes nor No.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Shows a modal box titled with the application title and waits for the answer.
int MessageDlg(const std::string &text, TMsgDlgType type, TMsgDlgButtons buttons);

// One box as it was asked for.
struct ShownDialog {
  std::string text;
  TMsgDlgType type;
  TMsgDlgButtons buttons;
};

// While one of these lives, MessageDlg shows nothing: it records each box and answers with
// the next queued answer, or mrNone (the box closed) when none is left. Instances nest;
// the newest one answers.
class ScriptedDialogs {
public:
  explicit ScriptedDialogs(std::vector<int> answers = {});
  ~ScriptedDialogs();
  ScriptedDialogs(const ScriptedDialogs &) = delete;
  ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

  void Queue(int answer);
  const std::vector<ShownDialog> &Shown() const { return shown_; }

private:
  friend int MessageDlg(const std::string &, TMsgDlgType, TMsgDlgButtons);
  std::vector<int> answers_;
  std::vector<ShownDialog> shown_;
  ScriptedDialogs *previous_;
};

} // namespace kestrawl
