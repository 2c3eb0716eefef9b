// The writer the kill test ends at random moments where there is no fork: it writes the
// test's two folios in turn over the data file until it is killed.
//   test_kill_writer <data file> <drawings> <ready file>
// The ready file is made once both folios are built, just before the first write.
#include "reliability/reliability.h"

#include <kestrix/base.h>
#include <kestrix/folio.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: test_kill_writer <data file> <drawings> <ready file>\n");
        return 2;
    }
    try {
        const std::wstring path = kestrix::FromUtf8(argv[1]);
        const int n = std::atoi(argv[2]);
        BcStTtInfo a = kestrix::test::FolioA(path, n), b = kestrix::test::FolioB(path, n);
        std::FILE* ready = std::fopen(argv[3], "wb");
        if (!ready || std::fclose(ready) != 0) return 1;
        for (;;) {
            b.WriteDataToFile();
            a.WriteDataToFile();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test_kill_writer: %s\n", e.what());
    }
    return 3;
}
