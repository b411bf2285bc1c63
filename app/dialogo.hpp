#ifndef SCHEDA_APP_DIALOGO_HPP
#define SCHEDA_APP_DIALOGO_HPP

// Runs the whole console dialogue on std::cin and std::cout: shows the sample
// person, asks for a name, an age and a height, and shows the student built
// from the answers. Returns the exit status: 0, whatever the input; 1 when
// standard output cannot be written, standard input cannot be read or memory
// runs out, after a one-line message on standard error. A seekable standard
// input is left just after the last character the reads took.
int dialogo();

#endif  // SCHEDA_APP_DIALOGO_HPP
