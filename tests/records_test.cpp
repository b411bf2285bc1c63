/*
 * Checks the text that persona and studente write to std::cout, byte for byte, and that writing it
 * causes no flush. A fixture swaps the stream's buffer for a counting one before each test and
 * puts the old one back afterwards; in between, take() hands over the text written so far. Two
 * tables of rows drive the parameterized tests, and a last test covers how long the records' texts
 * live.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "records/persona.hpp"
#include "records/studente.hpp"
#include "tests/helpers.hpp"

// Points std::cout at a string for the fixture's lifetime and counts
// flushes, since a display must leave flushing to its caller.
class CoutCapture : public ::testing::Test {
 protected:
  // std::flush and std::endl reach a stream buffer through the virtual sync(), so overriding it
  // sees each flush of std::cout while the text still gathers in the string.
  class CountingBuffer : public std::stringbuf {
   public:
    int syncs = 0;

   protected:
    int sync() override {
      ++syncs;
      return std::stringbuf::sync();
    }
  };

  CountingBuffer buffer;

  // Returns what was written since the last call.
  std::string take() {
    std::string text = buffer.str();
    // Emptying the text lets a test check two displays in turn; the flush count is left alone and
    // covers the whole test.
    buffer.str("");
    return text;
  }

  void SetUp() override { saved_ = std::cout.rdbuf(&buffer); }
  // Must happen before the fixture's buffer is destroyed, or std::cout would keep pointing at a
  // dead object.
  void TearDown() override { std::cout.rdbuf(saved_); }

 private:
  std::streambuf* saved_ = nullptr;
};

struct PersonaCase {
  const char* label;
  std::string nome;
  std::int32_t eta;
  float altezza;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PersonaCase.
void PrintTo(const PersonaCase& c, std::ostream* os) {
  *os << c.label << ": persona(" << printable(c.nome) << ", " << c.eta << ", "
      << c.altezza << ")";
}

// CoutCapture already brings in ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class PersonaDisplay : public CoutCapture,
                       public ::testing::WithParamInterface<PersonaCase> {};

TEST_P(PersonaDisplay, WritesOneValuePerLineWithoutFlushing) {
  const PersonaCase& c = GetParam();
  persona p(c.nome, c.eta, c.altezza);
  p.visual();
  EXPECT_EQ(take(), c.expected);
  EXPECT_EQ(buffer.syncs, 0);
}

constexpr float kFloatMax = std::numeric_limits<float>::max();

// Expected heights follow a stream's default six significant digits: 123456.7 becomes 123457, and
// 2.0 loses its point and zero. The rows for 1e-4 and 1e-5 stand on either side of the switch to
// exponent form.
INSTANTIATE_TEST_SUITE_P(
    Values, PersonaDisplay,
    ::testing::Values(
        PersonaCase{"sample", "Ruvano", 10, 1.85F, "Ruvano\n10\n1.85\n"},
        PersonaCase{"height_whole", "a", 1, 2.0F, "a\n1\n2\n"},
        PersonaCase{"height_180", "a", 1, 180.0F, "a\n1\n180\n"},
        PersonaCase{"height_half", "a", 1, 0.5F, "a\n1\n0.5\n"},
        PersonaCase{"height_negative", "a", 1, -1.5F, "a\n1\n-1.5\n"},
        PersonaCase{"height_zero", "a", 1, 0.0F, "a\n1\n0\n"},
        PersonaCase{"height_six_digits", "a", 1, 123456.7F, "a\n1\n123457\n"},
        PersonaCase{"height_2e6", "a", 1, 2e6F, "a\n1\n2e+06\n"},
        PersonaCase{"height_1e_minus_4", "a", 1, 1e-4F, "a\n1\n0.0001\n"},
        PersonaCase{"height_1e_minus_5", "a", 1, 1e-5F, "a\n1\n1e-05\n"},
        PersonaCase{"height_largest", "a", 1, kFloatMax, "a\n1\n3.40282e+38\n"},
        PersonaCase{"height_lowest", "a", 1, -kFloatMax,
                    "a\n1\n-3.40282e+38\n"},
        PersonaCase{"age_negative", "a", -3, 1.0F, "a\n-3\n1\n"},
        PersonaCase{"age_largest", "a",
                    std::numeric_limits<std::int32_t>::max(), 1.0F,
                    "a\n2147483647\n1\n"},
        PersonaCase{"age_lowest", "a", std::numeric_limits<std::int32_t>::min(),
                    1.0F, "a\n-2147483648\n1\n"},
        PersonaCase{"name_empty", "", 10, 1.85F, "\n10\n1.85\n"},
        PersonaCase{"name_inner_blanks", "Anna  Maria\tRossi", 10, 1.85F,
                    "Anna  Maria\tRossi\n10\n1.85\n"},
        PersonaCase{"name_not_ascii", "Jos\xc3\xa9\xff", 10, 1.85F,
                    "Jos\xc3\xa9\xff\n10\n1.85\n"}),
    ByLabel());

// The surname comes first here, as in the constructor call, though the display writes it last.
struct StudenteCase {
  const char* label;
  std::string cognome;
  std::string nome;
  std::int32_t eta;
  float altezza;
  std::string expected;
};

void PrintTo(const StudenteCase& c, std::ostream* os) {
  *os << c.label << ": studente(" << printable(c.cognome) << ", "
      << printable(c.nome) << ", " << c.eta << ", " << c.altezza << ")";
}

class StudenteDisplay : public CoutCapture,
                        public ::testing::WithParamInterface<StudenteCase> {};

// visual() on a student is the person's display: the same first three lines.
TEST_P(StudenteDisplay, WritesFourLinesAndVisualWritesTheFirstThree) {
  const StudenteCase& c = GetParam();
  studente s(c.cognome, c.nome, c.eta, c.altezza);
  s.visualizzazione();
  EXPECT_EQ(take(), c.expected);
  s.visual();
  const std::string person_lines = take();
  // Cuts the surname and its line end off the full display. For the row "typed", 24 bytes less 11
  // less 1 leaves the 12 of "abc\n17\n1.72\n"; an empty surname still loses its line end.
  EXPECT_EQ(person_lines,
            c.expected.substr(0, c.expected.size() - c.cognome.size() - 1));
  EXPECT_EQ(buffer.syncs, 0);
}

// The row "texts_swapped" exchanges the two texts of "typed", so a constructor that mixed up its
// two string arguments would show. Empty texts must still give a line each.
INSTANTIATE_TEST_SUITE_P(
    Values, StudenteDisplay,
    ::testing::Values(StudenteCase{"typed", "Quirbatelli", "abc", 17, 1.72F,
                                   "abc\n17\n1.72\nQuirbatelli\n"},
                      StudenteCase{"sample", "Quirbatelli", "Ruvano", 10, 1.85F,
                                   "Ruvano\n10\n1.85\nQuirbatelli\n"},
                      StudenteCase{"surname_empty", "", "abc", 17, 1.72F,
                                   "abc\n17\n1.72\n\n"},
                      StudenteCase{"both_empty", "", "", 0, 0.0F, "\n0\n0\n\n"},
                      StudenteCase{"formats", "De Luca", "abc", -3, 2e6F,
                                   "abc\n-3\n2e+06\nDe Luca\n"},
                      StudenteCase{"texts_swapped", "abc", "Quirbatelli", 17,
                                   1.72F, "Quirbatelli\n17\n1.72\nabc\n"}),
    ByLabel());

// A record keeps texts of its own: it shows them whole after the strings it
// was built from are gone. The texts are long, so that they live on the
// heap, where a record that only pointed at them would read freed memory
// (which the sanitizer build reports).
TEST_F(CoutCapture, RecordsOutliveTheTextsTheyWereBuiltFrom) {
  const std::string nome(100, 'n');
  const std::string cognome(100, 'c');
  // The inner std::string makes a temporary copy that dies at the end of this declaration, while
  // nome itself lives on to build the expected text.
  persona p(std::string(nome), 10, 1.85F);
  studente s(std::string(cognome), std::string(nome), 17, 1.72F);
  p.visual();
  s.visualizzazione();
  // Nothing was taken between the two displays, so the person's three lines and the student's four
  // arrive as one text.
  EXPECT_EQ(take(),
            nome + "\n10\n1.85\n" + nome + "\n17\n1.72\n" + cognome + "\n");
}
