// A plain stand-in for the main window, for driving runs without widgets, waits or network:
// settings are fields, the display is recorded, questions are answered from a queue, and
// the user's actions between items are played by a hook on the handling of pending events.
// The transfers are the run's own (FakeTransferService).
#pragma once

#include "engine/run_window.hpp"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrawl::test {

class FakeRunWindow : public RunWindow, public HttpWorkListener {
public:
  struct Question {
    QuestionKind kind;
    std::string text;
  };

  // Settings.
  RunFields fields;
  TemplateSettings templateSettings{"http://h/img%s.jpg", true, false, atNumbers, 1, 1};
  SequenceNameSettings nameSettings{"/downloads/", "File_", atNumbers, 1, 1, true, false};
  bool chk2HasPriority = true;
  std::map<RunSpin, int32_t> spins{{RunSpin::Seq1Start, 1},      {RunSpin::Seq1Finish, 3},
                                   {RunSpin::Seq1DigitCount, 1}, {RunSpin::Seq2Start, 0},
                                   {RunSpin::Seq2Finish, 0},     {RunSpin::Seq2DigitCount, 1},
                                   {RunSpin::AutoAbortCount, 5}};
  bool useIE = false;
  bool autoAbort = false;
  bool pauseDown = false;
  std::vector<std::string> urlList;
  bool folderExists = true;
  int32_t connections = 1;
  bool skipExisting = false;
  WaitRange delay;
  bool retryBusy = false;
  std::vector<std::string> countdowns;
  bool rejectPages = false;
  bool wantsDigests = false;
  bool autoAbortQuiet = false;
  RequestHeaderSettings requestHeaders;
  MoreOptions moreOptions;

  // Display.
  bool running = false;
  bool bannerVisible = false;
  std::map<RunBar, int64_t> barMax{{RunBar::Seq1, 100}, {RunBar::Seq2, 100}};
  std::map<RunBar, int64_t> barPosition{{RunBar::Seq1, 0}, {RunBar::Seq2, 0}};
  bool bar2Visible = true;
  std::map<RunLabel, std::string> labels;
  std::string lastErrorCaption = "Last Error: ---";
  std::string lastErrorHint;
  std::deque<std::string> log;
  std::string title = "Kestrawl";
  std::vector<std::string> titles;
  // The progress of the item being reported, as "begin 1000", "work 5", "end".
  std::vector<std::string> progress;

  // What the run did.
  int hourglassesShown = 0;
  int hourglassesLive = 0;
  int settingsSaved = 0;
  int progressSaved = 0;
  int sleeps = 0;
  int pauseBeats = 0;
  std::vector<std::string> ensuredFolders;
  std::vector<Question> questions;
  std::deque<Answer> answers; // Other when empty
  std::vector<std::string> previewed;

  // Played at every handling of pending events: the user acting between items.
  std::function<void()> onProcessMessages;
  // Played at every beat of the pause wait.
  std::function<void()> onPauseBeat;
  // Played at every save of the values that resume a series.
  std::function<void()> onSaveProgress;

  RunFields &Fields() override { return fields; }
  TemplateSettings ReadTemplateSettings() override { return templateSettings; }
  SequenceNameSettings ReadNameSettings() override { return nameSettings; }
  bool Seq1Checked() override { return templateSettings.chk1; }
  bool Seq2Checked() override { return templateSettings.chk2; }
  bool Seq2HasPriority() override { return chk2HasPriority; }
  int32_t SpinValue(RunSpin spin) override { return spins.at(spin); }
  bool UseIE() override { return useIE; }
  bool AutoAbortChecked() override { return autoAbort; }
  void UncheckAutoAbort() override { autoAbort = false; }
  int32_t URLListLineCount() override { return static_cast<int32_t>(urlList.size()); }
  std::string URLListLine(int32_t index) override { return urlList.at(static_cast<size_t>(index)); }
  int32_t Connections() override { return connections; }
  bool SkipExisting() override { return skipExisting; }
  WaitRange DelayRange() override { return delay; }
  bool RetryBusy() override { return retryBusy; }
  void ShowWaitCountdown(const std::string &text) override { countdowns.push_back(text); }
  bool RejectPages() override { return rejectPages; }
  bool AutoAbortQuiet() override { return autoAbortQuiet; }
  RequestHeaderSettings RequestHeaderValues() override { return requestHeaders; }
  MoreOptions MoreOptionValues() override { return moreOptions; }
  bool WantsFileDigests() const override { return wantsDigests; }

  void SetRunningState(bool value) override { running = value; }
  bool PauseDown() override { return pauseDown; }
  void ReleasePause() override { pauseDown = false; }
  void SetPausedDisplay(bool hide) override { bannerVisible = !hide; }
  void SetBarMax(RunBar bar, int64_t maximum) override {
    if (maximum < 0) throw std::runtime_error("TProgressBar property out of range");
    barMax[bar] = maximum;
    barPosition[bar] = std::min(barPosition[bar], maximum);
  }
  void SetBarPosition(RunBar bar, int64_t position) override {
    barPosition[bar] = std::clamp<int64_t>(position, 0, barMax[bar]);
  }
  int64_t BarMax(RunBar bar) override { return barMax[bar]; }
  int64_t BarPosition(RunBar bar) override { return barPosition[bar]; }
  void SetBar2Visible(bool visible) override { bar2Visible = visible; }
  void SetLabel(RunLabel label, const std::string &caption) override { labels[label] = caption; }
  std::string Label(RunLabel label) override { return labels[label]; }
  void SetLastError(const std::string &caption, bool withHint) override {
    lastErrorCaption = caption;
    if (withHint) lastErrorHint = caption;
  }
  int32_t LogLineCount() override { return static_cast<int32_t>(log.size()); }
  void DeleteFirstLogLine() override { log.pop_front(); }
  void AppendLog(const std::string &line) override { log.push_back(line); }
  void ClearLog() override { log.clear(); }
  void SetTitle(const std::string &text) override {
    title = text;
    titles.push_back(text);
  }
  HttpWorkListener &TransferProgress() override { return *this; }

  bool EnsureFolder(const std::string &folder) override {
    ensuredFolders.push_back(folder);
    return folderExists;
  }
  std::shared_ptr<void> ShowHourglass() override {
    ++hourglassesShown;
    ++hourglassesLive;
    return std::shared_ptr<void>(nullptr, [this](void *) { --hourglassesLive; });
  }
  void SaveSettings() override { ++settingsSaved; }
  void SaveProgress() override {
    ++progressSaved;
    if (onSaveProgress) onSaveProgress();
  }
  Answer Ask(QuestionKind kind, const std::string &text) override {
    questions.push_back({kind, text});
    if (answers.empty()) return Answer::Other;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ProcessMessages() override {
    if (onProcessMessages) onProcessMessages();
  }
  void Sleep(int32_t) override { ++sleeps; }
  void PauseWait(int32_t) override {
    ++pauseBeats;
    if (onPauseBeat) onPauseBeat();
  }
  void PreviewFile(const std::string &fileName) override { previewed.push_back(fileName); }

  // The progress display, recorded.
  void OnWorkBegin(int64_t total) override { progress.push_back("begin " + std::to_string(total)); }
  void OnWork(int64_t count) override { progress.push_back("work " + std::to_string(count)); }
  void OnWorkEnd() override { progress.push_back("end"); }
  void OnResumed(int64_t at, int64_t total) override {
    progress.push_back("resumed " + std::to_string(at) + " of " + std::to_string(total));
  }
};

} // namespace kestrawl::test
