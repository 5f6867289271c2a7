#pragma once
// The one source of "now" for the program. Stored times are local wall-clock texts without a
// zone; tests swap the clock for a fixed or stepping one.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform {

using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that returns a fixed instant until moved; for tests and benchmarks.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(TimePoint t) : t_(t) {}
  TimePoint now() const override { return t_; }
  void set(TimePoint t) { t_ = t; }
  void advance(std::chrono::microseconds d) { t_ += d; }

 private:
  TimePoint t_;
};

// The process-wide clock; defaults to the system clock.
const Clock& clock();
// Replaces the process-wide clock (nullptr restores the system clock).
void setClock(std::shared_ptr<Clock> c);

// Local time as "YYYY-MM-DDTHH:MM:SS.mmm", or ".uuuuuu" when the microseconds are not a whole
// millisecond.
std::string isoTimeText(TimePoint t);
// The same for the process clock's now.
std::string nowText();

// Builds a time point from local calendar fields (for tests and day windows).
TimePoint localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int microsecond = 0);

// Parses "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.f{1,6}]]" (also with a space for "T") as local
// time; returns false when the text does not parse.
bool parseIsoTime(const std::string& text, TimePoint& out);

}  // namespace platform
