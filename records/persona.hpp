#ifndef SCHEDA_RECORDS_PERSONA_HPP
#define SCHEDA_RECORDS_PERSONA_HPP

#include <cstdint>
#include <string>

// A person: a name, an age and a height. The record keeps its own copy of
// the name and shows itself on standard output, one value per line.
class persona {
 public:
  persona(std::string nome_dato, std::int32_t eta_data, float altezza_data);

  // Writes the name, the age and the height, each on its own line, without
  // flushing: the caller decides when output reaches the console.
  void visual();

 protected:
  // Derived records show these fields themselves.
  std::string nome;
  std::int32_t eta;
  float altezza;
};

#endif  // SCHEDA_RECORDS_PERSONA_HPP
