// Exchanges two names in one step (renameat2 with RENAME_EXCHANGE), as a
// user who may write their directory swaps a file of his own with another
// under a reader's feet: once, or with --times N that many times, one
// exchange after the other (a swapper run in the background and killed).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--times") == 0)) {
        std::fprintf(stderr, "usage: exchange_tool NAME OTHER [--times N]\n");
        return 2;
    }
    long times = argc == 5 ? std::atol(argv[4]) : 1;
    for (long i = 0; i < times; ++i) {
        if (renameat2(AT_FDCWD, argv[1], AT_FDCWD, argv[2], RENAME_EXCHANGE) != 0) {
            std::fprintf(stderr, "exchange_tool: %s\n", std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
