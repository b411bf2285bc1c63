#include <ios>

#include "app/dialogo.hpp"

int main() {
  // The program uses no C stdio. Unsynchronised, std::cin reads through a
  // buffered file stream, which reports a read error instead of taking it
  // for the end of input, and reads a long name at buffer speed.
  std::ios_base::sync_with_stdio(false);
  return dialogo();
}
