#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/helpers.hpp"
#include "tests/locales.hpp"
#include "tests/process.hpp"
#include "tests/program/program.hpp"

// The locale variables of the environment, which change nothing.

namespace {

// The program runs in the classic locale whatever the environment names: a
// locale that is not installed changes nothing, and neither do those that
// users have, which write numbers with a decimal comma or a point, and
// group the digits of large numbers, under each variable that names one.
struct Locale {
  const char* label;
  const char* name;
  // Whether the row means anything only where the locale is installed.
  bool needs_installing;
};

void PrintTo(const Locale& locale, std::ostream* os) { *os << locale.name; }

using LocaleParam = std::tuple<const char*, Locale>;

class LocaleEnvironment : public ::testing::TestWithParam<LocaleParam> {};

std::string LocaleEnvironmentName(
    const ::testing::TestParamInfo<LocaleParam>& test) {
  const auto& [variable, locale] = test.param;
  return std::string(variable) + "_" + locale.label;
}

TEST_P(LocaleEnvironment, ChangesNothing) {
  const auto& [variable, locale] = GetParam();
  if (locale.needs_installing) {
    locale_t installed = ::newlocale(LC_ALL_MASK, locale.name, nullptr);
    if (installed == nullptr) {
      GTEST_SKIP() << locale.name
                   << " is not installed; the README says how to make it";
    }
    ::freelocale(installed);
  }
  const Outcome outcome =
      run_scheda("abc 1234567 1234.5,72",
                 {.environment = {std::string(variable) + "=" + locale.name}});
  // Appended, as g++ 12 at -O2 takes std::string(kOpening) + "..." here for
  // a copy out of bounds (-Warray-bounds).
  const std::string expected =
      std::string(kOpening).append("abc\n1234567\n1234.5\nQuirbatelli\n");
  EXPECT_PRED_FORMAT2(SameBytes, outcome.out, expected);
  EXPECT_PRED_FORMAT2(SameBytes, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// A locale that no system has, and those of tests/fixture/locales.txt.
std::vector<Locale> locales() {
  std::vector<Locale> all{{"missing", "xx_XX.UTF-8", false}};
  for (const UserLocale& locale : kUserLocales) {
    all.push_back({locale.label, locale.name, true});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Variables, LocaleEnvironment,
                         ::testing::Combine(::testing::Values("LC_ALL", "LANG",
                                                              "LC_NUMERIC"),
                                            ::testing::ValuesIn(locales())),
                         LocaleEnvironmentName);

}  // namespace
