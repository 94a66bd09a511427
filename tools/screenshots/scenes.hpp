// The scenes the README shows, each set up in a fresh main window as a user would leave it,
// and saved into the output folder.
#pragma once

#include <QString>

namespace kestrawl::screenshots {

// Takes every scene; a real run downloads from a local gallery server into a temporary
// folder. Throws with the reason when a scene cannot be made as intended.
void TakeAllScenes(const QString &outputFolder);

} // namespace kestrawl::screenshots
