#include "app/dialogo.hpp"

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <new>
#include <string>

#include "app/failure.hpp"
#include "records/persona.hpp"
#include "records/studente.hpp"

// The stream reads standard input a buffer at a time, so at the end of a run
// the file may stand well past the last character the reads took. Putting a
// seekable input back there leaves the rest to the next reader of the same
// open file, as head(1) and the shell's read do. A pipe or a terminal cannot
// be rewound; there the seek fails and nothing changes. Asking for the
// position moves nothing; seeking to it drops what was read ahead.
static void give_back_unread_input() {
  std::streambuf& in = *std::cin.rdbuf();
  const std::streampos taken =
      in.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  if (taken != std::streampos(-1)) {
    in.pubseekpos(taken, std::ios_base::in);
  }
}

int dialogo() {
  // Odd input only sets failbit or eofbit, which stay silent: later reads
  // then do nothing and the values keep what they had. Only badbit throws,
  // so that a stream that breaks is told apart from input that ends, and so
  // that a name cut short by a failed allocation is never shown. With
  // badbit, the standard library rethrows the original exception
  // (std::bad_alloc, or the file buffer's std::ios_base::failure).
  std::cin.exceptions(std::ios_base::badbit);
  std::cout.exceptions(std::ios_base::badbit);
  const char* failure = nullptr;
  int error = 0;
  try {
    std::string nome = "Ruvano";
    std::string cognome = "Quirbatelli";
    std::int32_t eta = 10;
    float altezza = 1.85F;

    persona esempio(nome, eta, altezza);
    esempio.visual();

    // std::cin is tied to std::cout, so each read first flushes the prompt.
    std::cout << "nome" << '\n';
    std::cin >> nome;
    std::cout << "euta" << '\n';
    std::cin >> eta;
    std::cout << "altezzza" << '\n';
    std::cin >> altezza;

    studente alunno(cognome, nome, eta, altezza);
    alunno.visualizzazione();
    // Nothing in the run throws anything but these two, so the branch that
    // would pass on an exception of another type is never taken.
  } catch (const std::bad_alloc&) {  // GCOVR_EXCL_BR_LINE
    failure = "out of memory";
  } catch (const std::ios_base::failure&) {
    // The call that failed left errno set, and nothing since has changed
    // it: a read fails in std::cin's file buffer, a write in the buffer
    // that the program gives std::cout, and the stream then only throws.
    error = errno;
    failure = std::cout.bad() ? "write error" : "read error";
  }
  // Back to silent streams, so that flushing std::cout at exit cannot throw.
  std::cin.exceptions(std::ios_base::goodbit);
  std::cout.exceptions(std::ios_base::goodbit);
  give_back_unread_input();
  if (failure == nullptr) {
    return 0;
  }
  report_failure(failure, error);
  return 1;
}
