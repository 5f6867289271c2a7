// The one main of orvane_bench (bench files only register, none defines main): an application
// object, so that the program folder and its orvane_pos.ini are found as in the program, then
// every registered benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "platform/install_settings.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  platform::honourInstallSettingsOverride();  // each fixture names its own settings file
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
