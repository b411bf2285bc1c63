#include "records/studente.hpp"

#include <iostream>

// Both texts are copied, not moved: each record owns a copy of its own.
studente::studente(std::string cognome_dato, std::string nome_dato,
                   std::int32_t eta_data, float altezza_data)
    : persona(nome_dato, eta_data, altezza_data), cognome(cognome_dato) {}

void studente::visualizzazione() {
  std::cout << nome << '\n';
  std::cout << eta << '\n';
  std::cout << altezza << '\n';
  std::cout << cognome << '\n';
}
