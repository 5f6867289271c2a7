// A scale that prints its weighing (gross, net and tare, a ticket number, the date and the time)
// on a serial line or a network link: the weight published is its net, never its tare, and the
// lines around it that carry no weight publish nothing.
#include "qt_gtest_printers.h"
#include "scale_end.h"
#include "scale_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace scale_test;

bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

class Printout : public ::testing::TestWithParam<ScaleEnd::Kind> {};

INSTANTIATE_TEST_SUITE_P(Links, Printout,
                         ::testing::Values(ScaleEnd::Kind::serial, ScaleEnd::Kind::network),
                         [](const auto& info) {
                           return info.param == ScaleEnd::Kind::serial ? "serial" : "network";
                         });

// Each printout is followed by a rule of dashes, which reads as nothing: once the raw sample
// shows it, every line before it has been read.
TEST_P(Printout, EndsOnItsNet) {
  const struct {
    const char* name;
    QByteArray text;
  } printouts[] = {
      {"a line each", "GROSS 1.335kg\r\nNET 1.235kg\r\nTARE 0.100kg\r\n"},
      {"a ticket with its number, date and time",
       "0158 09.05.26 10:32\r\n    G    1.335 kg\r\n    T    0.100 kg\r\n    N    1.235 kg\r\n"
       "    PT   0.100 kg\r\n"},
      {"one line", "0158 09.05.26 10:32 G 1.335kg T 0.100kg N 1.235kg\r\n"},
  };
  for (const auto& p : printouts) {
    SCOPED_TRACE(p.name);
    ScaleEnd scale(GetParam());
    ScaleService service(fastOptions());
    Recorder rec(service);
    service.start(true, scale.settings());
    ASSERT_TRUE(scale.waitForService(service));
    scale.write(p.text + "----------------\r\n");
    ASSERT_TRUE(
        waitFor([&] { return service.current().rawSample.contains(QStringLiteral("-----")); },
                5000));
    ASSERT_FALSE(rec.readings.empty());
    for (const ScaleReading& r : rec.readings) {
      EXPECT_TRUE(r.weight == 0 || near(r.weight, 1.335) || near(r.weight, 1.235)) << r.weight;
    }
    EXPECT_TRUE(near(service.current().weight, 1.235)) << service.current().weight;
  }
}

// A weight whose whole part the scale leaves blank, at the start of its line: a fraction.
TEST_P(Printout, ABlankWholePartAtTheLineStartIsAFraction) {
  ScaleEnd scale(GetParam());
  ScaleService service(fastOptions());
  Recorder rec(service);
  service.start(true, scale.settings());
  ASSERT_TRUE(scale.waitForService(service));
  scale.write("   .500kg\r\n");
  ASSERT_TRUE(rec.waitFor([](const ScaleReading& r) { return r.connected; }));
  EXPECT_TRUE(near(service.current().weight, 0.5)) << service.current().weight;
}

}  // namespace
