// The program that starts a run at once from its stored settings (tests/child/run_child.cpp),
// as a process of its own: offscreen, with its settings file in a temporary config folder.
#pragma once

#include "fixtures/temp_dir.hpp"

#include <QProcess>
#include <QProcessEnvironment>

#include <string>

#ifndef KESTRAWL_RUN_CHILD
#error "KESTRAWL_RUN_CHILD, the path of the program that starts a run at once, is set by the build"
#endif

namespace kestrawl::test {

// Where the program keeps its settings, below the config folder.
inline constexpr const char *kRunChildSettings = "Drovak/kestrawl_run_child.conf";

// Writes the settings (the lines of their [General] group) and starts the program.
inline void StartRunChild(QProcess &child, const TempDir &config, const std::string &settings) {
  config.write(kRunChildSettings, "[General]\n" + settings);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.folder()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.start(QString::fromUtf8(KESTRAWL_RUN_CHILD), {});
}

} // namespace kestrawl::test
