// The program's icon, from the picture sizes built into the program, for every window it
// opens, and the desktop entry that names the program to the desktop.
#pragma once

#include <QIcon>

namespace kestrawl {

// The name of the desktop entry (without ".desktop"), which is also the program's
// application id on Wayland.
inline constexpr const char *DesktopFileName = "org.example.kestrawl";

// The icon in every size it is drawn in, so that each screen, high-density ones included,
// gets a picture made for its size rather than a scaled one.
QIcon ApplicationIcon();

// Sets the icon as the application's, so that every window (the main window and the preview)
// carries it, and names the desktop entry. Needs the QApplication.
void SetUpApplicationIcon();

} // namespace kestrawl
