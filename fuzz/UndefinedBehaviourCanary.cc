// Built with the fuzz targets' flags and run by scripts/fuzz before any
// target: its signed overflow must end the process. If it returns, undefined
// behaviour found while fuzzing would be printed and then ignored, and the
// run would pass. (Its name does not end in Fuzz.cpp, so the target glob
// leaves it out.)

#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char**) {
    volatile int largest = INT_MAX;
    const int overflowed = largest + argc; // argc >= 1: always overflows
    std::printf("undefined behaviour did not stop the process (%d)\n", overflowed);
    return 0;
}
