// The C++ side of bench/python_read: writes a generated folio of n drawings to a path and
// times its read (BcStTtInfo::GetDataFromFile, the records freed after it), the median of
// several, in milliseconds.
//   kestrix_read_time PATH DRAWINGS REPETITIONS
#include "bench/folio_generator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: kestrix_read_time PATH DRAWINGS REPETITIONS\n");
        return 2;
    }
    const std::wstring path = kestrix::FromUtf8(argv[1]);
    const int drawings = std::atoi(argv[2]), repetitions = std::max(1, std::atoi(argv[3]));
    if (kestrix::bench::MakeFolio(path, drawings).WriteDataToFile() != 1) {
        std::fprintf(stderr, "kestrix_read_time: the folio could not be written to %s\n", argv[1]);
        return 1;
    }
    std::vector<double> ms;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        {  // the records freed again, as a host's read ends
            BcStTtInfo folio;
            folio.Init(path, L"");
            if (folio.GetDataFromFile() != 1 || folio.files.GetSize() != drawings) {
                std::fprintf(stderr, "kestrix_read_time: the folio did not read back\n");
                return 1;
            }
        }
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.3f\n", ms[ms.size() / 2]);
    return 0;
}
