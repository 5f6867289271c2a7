/*
 * Keeps one replaceable process-wide clock behind a mutex, and converts between time points and
 * local wall-clock texts. setClock swaps the shared clock, and a null pointer puts a system clock
 * back; clock() hands out a reference to whichever clock is installed. isoTimeText writes local
 * time to milliseconds, or to microseconds when needed, and parseIsoTime reads those shapes back
 * through localTime.
 */
#include "platform/clock.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Clock>& clockSlot() {
  // A function-local static is built on first use, so the slot already holds a system clock before
  // anything calls setClock.
  static std::shared_ptr<Clock> c = std::make_shared<SystemClock>();
  return c;
}

}  // namespace

const Clock& clock() {
  std::lock_guard<std::mutex> lock(clockMutex());
  return *clockSlot();
}

void setClock(std::shared_ptr<Clock> c) {
  std::lock_guard<std::mutex> lock(clockMutex());
  clockSlot() = c ? std::move(c) : std::make_shared<SystemClock>();
}

std::string isoTimeText(TimePoint t) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
  long long secs = us / 1000000;
  long long frac = us % 1000000;
  // Division truncates toward zero, so times before the epoch give a negative remainder; borrowing
  // a second fixes it: -1500000 µs gives secs -1, frac -500000, then secs -2, frac 500000.
  if (frac < 0) {
    frac += 1000000;
    secs -= 1;
  }
  const std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  localtime_r(&tt, &tm);
  char buf[48];
  // For example, frac 250000 prints ".250", while frac 250001 prints ".250001".
  if (frac % 1000 == 0) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac / 1000);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac);
  }
  return buf;
}

std::string nowText() { return isoTimeText(clock().now()); }

TimePoint localTime(int year, int month, int day, int hour, int minute, int second,
                    int microsecond) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving applies at that local time.
  tm.tm_isdst = -1;
  const std::time_t tt = std::mktime(&tm);
  return std::chrono::system_clock::from_time_t(tt) + std::chrono::microseconds(microsecond);
}

bool parseIsoTime(const std::string& text, TimePoint& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  int n = 0;
  // %n records how many characters were read, so a one-digit month or day ends short of 10 and is
  // refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return false;
  size_t pos = 10;
  int micro = 0;
  if (pos < text.size()) {
    if (text[pos] != 'T' && text[pos] != ' ') return false;
    ++pos;
    int m = 0;
    if (std::sscanf(text.c_str() + pos, "%2d:%2d%n", &h, &mi, &m) != 2 || m != 5) return false;
    pos += 5;
    if (pos < text.size() && text[pos] == ':') {
      if (std::sscanf(text.c_str() + pos, ":%2d%n", &s, &m) != 1 || m != 3) return false;
      pos += 3;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int digits = 0;
        // Digits past the sixth are consumed but dropped.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
          if (digits < 6) {
            micro = micro * 10 + (text[pos] - '0');
            ++digits;
          }
          ++pos;
        }
        if (digits == 0) return false;
        // Scales to microseconds: ".5" reads as 5 and becomes 500000.
        for (int i = digits; i < 6; ++i) micro *= 10;
      }
    }
    if (pos != text.size()) return false;
  }
  // A date alone leaves hour, minute and second at zero (midnight); a second of 60 is let through.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  out = localTime(y, mo, d, h, mi, s, micro);
  return true;
}

}  // namespace platform
