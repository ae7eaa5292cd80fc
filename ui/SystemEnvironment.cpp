/*
 * Real chance and time for the conversation engine: a clock-seeded Mersenne twister that draws in
 * [0, 1), today's local date from the C library, and elapsed time from the steady clock.
 */
#include "ui/SystemEnvironment.h"

#include <chrono>
#include <ctime>

void ClockSeededRandom::SeedFromClock() {
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  // The shift moves the steady count's fast-changing low bits away from the wall clock's before
  // the two are mixed.
  Seed(static_cast<std::uint64_t>(wall) ^ (static_cast<std::uint64_t>(steady) << 17));
}

double ClockSeededRandom::NextUniform() {
  // generate_canonical can round up to exactly 1.0 on some standard libraries; the engine needs
  // [0, 1), so a draw of 1.0 is taken again.
  for (;;) {
    const double r = std::generate_canonical<double, 53>(generator_);
    if (r < 1.0) return r;
  }
}

std::chrono::year_month_day LocalClock::LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm counts years from 1900 and months from 0, so tm_year 0 with tm_mon 0 is January 1900.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

std::chrono::milliseconds LocalClock::Elapsed() {
  // The count starts at the steady clock's own epoch, so only the difference between two calls has
  // meaning.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}
