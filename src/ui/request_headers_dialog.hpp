// The Request Headers dialog: the User-Agent, Referer, extra header lines and cookies file the
// main window keeps for the transfers. OK checks them and stays open, with a message, while
// anything is wrong; Cancel changes nothing.
#pragma once

#include "engine/request_headers.hpp"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ui {
class dlgRequestHeaders;
}

namespace kestrawl {

class TdlgRequestHeaders : public QDialog {
  Q_OBJECT
public:
  explicit TdlgRequestHeaders(QWidget *owner);
  ~TdlgRequestHeaders() override;
  TdlgRequestHeaders(const TdlgRequestHeaders &) = delete;
  TdlgRequestHeaders &operator=(const TdlgRequestHeaders &) = delete;

  void SetValues(const RequestHeaderSettings &values);
  // As the controls show them, the extra header lines joined by CR LF.
  RequestHeaderSettings Values() const;

  // The file dialog of spdCookiesFileClick: given the file shown, the chosen file, or
  // nothing when cancelled. Replaceable so that tests never block on a real dialog.
  using FileDialog =
      std::function<std::optional<std::string>(QWidget *owner, const std::string &current)>;
  void SetFileDialog(FileDialog dialog);

  void btnOKClick();
  void spdCookiesFileClick();

private:
  std::unique_ptr<Ui::dlgRequestHeaders> ui_;
  FileDialog fileDialog_;
};

// Lines ended by LF or CR LF, joined by CR LF as they are stored; a final line end is kept.
std::string JoinLinesCRLF(const std::string &text);

} // namespace kestrawl
