// no_huge_pages COMMAND [ARG ...]: runs COMMAND with transparent huge pages turned off for it, as
// on a desktop whose kernel gives none. The setting is inherited across exec and by children.
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: no_huge_pages COMMAND [ARG ...]\n", stderr);
    return 2;
  }
  if (prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
    std::perror("prctl(PR_SET_THP_DISABLE)");
    return 1;
  }
  execvp(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
