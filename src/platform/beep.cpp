#include "platform/beep.hpp"

#include <QApplication>

namespace kestrawl {
namespace {

// The newest living stand-in; each one keeps the one it replaced.
CountedBeeps *counted = nullptr;

} // namespace

void MessageBeep() {
  if (counted != nullptr) {
    ++counted->count_;
    return;
  }
  QApplication::beep();
}

CountedBeeps::CountedBeeps() : previous_(counted) {
  counted = this;
}

CountedBeeps::~CountedBeeps() {
  counted = previous_;
}

} // namespace kestrawl
