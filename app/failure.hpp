#ifndef SCHEDA_APP_FAILURE_HPP
#define SCHEDA_APP_FAILURE_HPP

// Writes "scheda: <what>" to standard error, followed by ": " and the
// system's text for `error` when it is not 0, and a line end, in one write
// so that the line does not interleave with another process's output. It
// needs no memory, so it can report that memory ran out, and no stream, so
// it can report that the streams failed.
void report_failure(const char* what, int error);

#endif  // SCHEDA_APP_FAILURE_HPP
