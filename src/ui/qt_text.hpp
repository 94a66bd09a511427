// The windows' passage of text between the program's strings and Qt's.
#pragma once

#include <QLineEdit>
#include <QString>

#include <string>

namespace kestrawl {

inline QString ToQt(const std::string &text) {
  return QString::fromStdString(text);
}

inline std::string Text(const QLineEdit *edit) {
  return edit->text().toStdString();
}

} // namespace kestrawl
