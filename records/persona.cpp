#include "records/persona.hpp"

#include <iostream>

// The name is copied, not moved: each record owns a copy of its own.
persona::persona(std::string nome_dato, std::int32_t eta_data,
                 float altezza_data)
    : nome(nome_dato), eta(eta_data), altezza(altezza_data) {}

void persona::visual() {
  std::cout << nome << '\n';
  std::cout << eta << '\n';
  std::cout << altezza << '\n';
}
