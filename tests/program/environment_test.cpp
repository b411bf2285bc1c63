#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>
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
// users have, which write numbers with a decimal comma or a point, group
// the digits of large numbers and give the system's reasons in their
// language, under each variable that names one.
struct Locale {
  const char* label;
  const char* name;
  // Whether the row means anything only where the locale is installed.
  bool needs_installing;
  // Whether the C library gives its reasons in another language than
  // English there, where its translations are installed.
  bool translated;
};

void PrintTo(const Locale& locale, std::ostream* os) { *os << locale.name; }

// A variable that names a locale, and one set beside it where the C library
// heeds it only with another: LANGUAGE, only where the locale of messages
// is not "C", so the row sets LANG=C.UTF-8 too, as CI's environment does.
struct Variable {
  const char* name;
  const char* beside;
};

void PrintTo(const Variable& variable, std::ostream* os) {
  *os << variable.name;
  if (variable.beside != nullptr) {
    *os << " beside " << variable.beside;
  }
}

using LocaleParam = std::tuple<Variable, Locale>;

class LocaleEnvironment : public ::testing::TestWithParam<LocaleParam> {
 protected:
  void SetUp() override {
    const auto& [variable, locale] = GetParam();
    if (locale.needs_installing) {
      locale_t installed = ::newlocale(LC_ALL_MASK, locale.name, nullptr);
      if (installed == nullptr) {
        GTEST_SKIP() << locale.name
                     << " is not installed; the README says how to make it";
      }
      // Without the translations the reasons are English anyway, and the
      // test could not tell a program that uses the locale.
      const std::string reason = ::strerror_l(ENOSPC, installed);
      ::freelocale(installed);
      if (locale.translated && reason == "No space left on device") {
        GTEST_SKIP() << "the C library's messages in " << locale.name
                     << " are missing (Debian's libc-l10n)";
      }
    }
  }

  // The environment of the row: its variable naming its locale, and
  // nothing else but what the variable needs beside it.
  static std::vector<std::string> environment() {
    const auto& [variable, locale] = GetParam();
    std::vector<std::string> settings{std::string(variable.name) + "=" +
                                      locale.name};
    if (variable.beside != nullptr) {
      settings.emplace_back(variable.beside);
    }
    return settings;
  }
};

std::string LocaleEnvironmentName(
    const ::testing::TestParamInfo<LocaleParam>& test) {
  const auto& [variable, locale] = test.param;
  return std::string(variable.name) + "_" + locale.label;
}

// An answer in the locale's own forms, which the classic locale reads in
// part: the digits are not grouped, the height stops at its comma.
constexpr std::string_view kLocalAnswers = "abc 1234567 1234.5,72";

// The strings are built by append: at -O2, GCC 12 and 14 take + on a
// temporary string for a write past its end (-Warray-bounds).
const std::string kReadClassically =
    std::string(kOpening).append("abc\n1234567\n1234.5\nQuirbatelli\n");

constexpr std::string_view kFullDevice =
    "scheda: write error: No space left on device\n";

TEST_P(LocaleEnvironment, ChangesNothing) {
  const Outcome outcome =
      run_scheda(kLocalAnswers, {.environment = environment()});
  EXPECT_PRED_FORMAT2(SameOutput, outcome.out, kReadClassically);
  EXPECT_PRED_FORMAT2(SameOutput, outcome.err, "");
  EXPECT_EQ(outcome.ending.status, 0);
}

// The messages, the system's reasons in them too, are those that the
// README shows, in English.
TEST_P(LocaleEnvironment, MessagesAreTheDocumentedOnes) {
  const Descriptor full = open_file("/dev/full", O_WRONLY);
  const Outcome unwritten = run_scheda(
      "abc 17 1.72", {.out = full.get(), .environment = environment()});
  EXPECT_PRED_FORMAT2(SameOutput, unwritten.err, kFullDevice);
  EXPECT_EQ(unwritten.ending.status, 1);
  const Descriptor folder = open_file("/", O_RDONLY);
  const Outcome unread =
      run(scheda_exe(), {.in = folder.get(), .environment = environment()});
  EXPECT_PRED_FORMAT2(SameOutput, unread.err,
                      "scheda: read error: Is a directory\n");
  EXPECT_EQ(unread.ending.status, 1);
}

// The same at a terminal, where a program may take the user for a reader
// of the locale's forms: the answers typed, the output and a message on the
// screen are the same bytes as through pipes.
TEST_P(LocaleEnvironment, ChangesNothingAtATerminal) {
  // Appended, as g++ 12 at -O2 takes std::string(...) + "\n" here for a
  // copy out of bounds (-Warray-bounds).
  const std::optional<Screen> answered = run_at_terminal(
      std::string(kLocalAnswers).append("\n"), {.environment = environment()});
  if (!answered) {
    GTEST_SKIP() << "no pseudo-terminal can be made here: "
                 << std::strerror(errno);
  }
  EXPECT_PRED_FORMAT2(SameOutput, answered->shown, kReadClassically);
  EXPECT_EQ(answered->ending.status, 0);
  const Descriptor full = open_file("/dev/full", O_WRONLY);
  const std::optional<Screen> unwritten = run_at_terminal(
      "abc 17 1.72\n", {.out = full.get(), .environment = environment()});
  if (!unwritten) {
    FAIL() << "no second pseudo-terminal could be made";
  }
  EXPECT_PRED_FORMAT2(SameOutput, unwritten->shown, kFullDevice);
  EXPECT_EQ(unwritten->ending.status, 1);
}

// A locale that no system has, and those of tests/fixture/locales.txt.
std::vector<Locale> locales() {
  std::vector<Locale> all{Locale{.label = "missing",
                                 .name = "xx_XX.UTF-8",
                                 .needs_installing = false,
                                 .translated = false}};
  for (const UserLocale& locale : kUserLocales) {
    all.push_back(Locale{.label = locale.label,
                         .name = locale.name,
                         .needs_installing = true,
                         .translated = locale.translated});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Variables, LocaleEnvironment,
    ::testing::Combine(::testing::Values(Variable{"LC_ALL", nullptr},
                                         Variable{"LANG", nullptr},
                                         Variable{"LC_NUMERIC", nullptr},
                                         Variable{"LC_MESSAGES", nullptr},
                                         Variable{"LANGUAGE", "LANG=C.UTF-8"}),
                       ::testing::ValuesIn(locales())),
    LocaleEnvironmentName);

}  // namespace
