#ifndef SCHEDA_RECORDS_STUDENTE_HPP
#define SCHEDA_RECORDS_STUDENTE_HPP

#include <cstdint>
#include <string>

#include "records/persona.hpp"

// A student: a person with a surname. The surname comes first in the
// constructor. Nothing uses a student through a persona, and there is no
// dynamic dispatch: visual() still shows only the three person lines.
class studente : public persona {
 public:
  studente(std::string cognome_dato, std::string nome_dato,
           std::int32_t eta_data, float altezza_data);

  // Writes the name, the age, the height and the surname, each on its own
  // line, without flushing.
  void visualizzazione();

 private:
  std::string cognome;
};

#endif  // SCHEDA_RECORDS_STUDENTE_HPP
