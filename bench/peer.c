/* The same dialogue written with C stdio, as a yardstick for the cost of a
   run. It handles the standard input the benchmark feeds it, not odd input. */
#include <stdio.h>

int main(void) {
  char nome[64] = "Ruvano";
  int eta = 10;
  float altezza = 1.85F;

  printf("%s\n%d\n%g\n", nome, eta, (double)altezza);
  printf("nome\n");
  fflush(stdout);
  if (scanf("%63s", nome) != 1) return 1;
  printf("euta\n");
  fflush(stdout);
  if (scanf("%d", &eta) != 1) return 1;
  printf("altezzza\n");
  fflush(stdout);
  if (scanf("%f", &altezza) != 1) return 1;
  printf("%s\n%d\n%g\nQuirbatelli\n", nome, eta, (double)altezza);
  return 0;
}
