// A small child program for the runner tests on Windows: its first argument
// says what to do.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stderr-first") {
        // Much more than a pipe's buffer on standard error before any output.
        std::string block(1024, 'e');
        for (int i = 0; i < 200; ++i) std::fprintf(stderr, "%s\n", block.c_str());
        std::fflush(stderr);
        std::printf("out\n");
        return 0;
    }
    if (mode == "read-stdin") {
        int c;
        long count = 0;
        while ((c = std::getchar()) != EOF) ++count;
        std::printf("read %ld\n", count);
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "exit") return argc > 2 ? std::atoi(argv[2]) : 0;
    return 2;
}
