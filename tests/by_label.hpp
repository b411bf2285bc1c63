#ifndef SCHEDA_TESTS_BY_LABEL_HPP
#define SCHEDA_TESTS_BY_LABEL_HPP

#include <string>

// Names each case of a parameterised test after the `label` of its row.
struct ByLabel {
  template <typename Info>
  std::string operator()(const Info& test) const {
    return test.param.label;
  }
};

#endif  // SCHEDA_TESTS_BY_LABEL_HPP
