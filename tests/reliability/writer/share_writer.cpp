// A process that shares a data file with others, for the sharing tests:
//   test_share_writer entry <data file> <drawing GUID> <rounds>   adds 1 to the drawing's pieces, each round
//                                                                 a read and a write of that drawing
//   test_share_writer folio <data file> <rounds>                  sets the folio's project name to
//                                                                 "round <k>", each round a locked read,
//                                                                 change and write of the whole folio
//   test_share_writer retry <data file> <rounds>                  the same without the lock: a write
//                                                                 refused because another process
//                                                                 changed the file since the read is
//                                                                 read and made again (up to 1000 times)
//   test_share_writer hold <data file> <ready file>               holds the data file's lock until killed
//   test_share_writer read <data file> <rounds>                   reads the whole folio, each round
//   test_share_writer unlocked <data file> <rounds>               as an editor or a script: without any
//                                                                 lock, reads the file, sets the root's
//                                                                 "tick" to the round and renames a
//                                                                 temporary over the file; the exit
//                                                                 status counts the rounds that found
//                                                                 its previous change undone
// The exit status is the number of operations that answered 0 (at most 100).
#include <kestrix/base.h>
#include <kestrix/folio.h>
#include <kestrix/xml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Says why an operation answered 0.
void Why(const char* what) {
    std::printf("%s answered 0: %s\n", what, kestrix::ToUtf8(BcStGetLastError().message).c_str());
}

int Entry(const std::wstring& path, const std::wstring& guid, int rounds) {
    int failed = 0;
    for (int k = 0; k < rounds; ++k) {
        BcStFtInfo e;
        e.fileGuid = guid;
        e.Init(path, L"ctx");
        if (!e.GetDataFromFile()) {
            Why("a read");
            ++failed;
            continue;
        }
        e.Init(path, L"ctx");
        e.pieces += 1;
        if (!e.WriteDataToFile()) {
            Why("a write");
            ++failed;
        }
    }
    return failed;
}

int Read(const std::wstring& path, int rounds) {
    int failed = 0;
    for (int k = 0; k < rounds; ++k) {
        BcStTtInfo f;
        f.Init(path, L"ctx");
        if (!f.GetDataFromFile()) {
            Why("a folio read");
            ++failed;
        }
    }
    return failed;
}

int Retry(const std::wstring& path, int rounds) {
    int failed = 0, refused = 0;
    for (int k = 1; k <= rounds; ++k) {
        bool done = false;
        for (int attempt = 0; attempt < 1000 && !done; ++attempt) {
            BcStTtInfo f;
            f.Init(path, L"ctx");
            if (!f.GetDataFromFile()) break;
            f.projectName = L"round " + std::to_wstring(k);
            done = f.WriteDataToFile() == 1;
            if (!done) ++refused;
        }
        if (!done) ++failed;
    }
    std::printf("folio writes refused as stale and made again: %d\n", refused);
    return failed;
}

int Folio(const std::wstring& path, int rounds) {
    int failed = 0;
    for (int k = 1; k <= rounds; ++k) {
        BcStDataFileLock lock(path);
        BcStTtInfo f;
        f.Init(path, L"ctx");
        if (!lock.IsLocked() || !f.GetDataFromFile()) {
            ++failed;
            continue;
        }
        f.projectName = L"round " + std::to_wstring(k);
        if (!f.WriteDataToFile()) ++failed;
    }
    return failed;
}

// The root's tick="<n>", or -1 when the bytes hold none.
long TickOf(const std::string& bytes) {
    const std::size_t at = bytes.find(" tick=\"");
    return at == std::string::npos ? -1 : std::strtol(bytes.c_str() + at + 7, nullptr, 10);
}

int Unlocked(const std::string& path, int rounds) {
    int undone = 0;
    const std::string temp = path + ".edit";
    for (int k = 1; k <= rounds; ++k) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const long tick = TickOf(bytes);
        if (tick != (k == 1 ? -1 : k - 1)) ++undone;
        const std::size_t at = bytes.find(" tick=\"");
        const std::size_t root = bytes.find("<VORLA");
        if (root == std::string::npos) return 100;
        if (at != std::string::npos) bytes.erase(at, bytes.find('"', at + 7) + 1 - at);
        bytes.insert(root + 6, " tick=\"" + std::to_string(k) + "\"");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << bytes;
            if (!out.flush()) return 100;
        }
        std::filesystem::rename(temp, path);
    }
    std::printf("unlocked changes found undone: %d of %d\n", undone, rounds);
    return undone;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "entry" && argc == 5)
            return std::min(100, Entry(kestrix::FromUtf8(argv[2]), kestrix::FromUtf8(argv[3]), std::atoi(argv[4])));
        if (mode == "folio" && argc == 4) return std::min(100, Folio(kestrix::FromUtf8(argv[2]), std::atoi(argv[3])));
        if (mode == "retry" && argc == 4) return std::min(100, Retry(kestrix::FromUtf8(argv[2]), std::atoi(argv[3])));
        if (mode == "read" && argc == 4) return std::min(100, Read(kestrix::FromUtf8(argv[2]), std::atoi(argv[3])));
        if (mode == "unlocked" && argc == 4) return std::min(100, Unlocked(argv[2], std::atoi(argv[3])));
        if (mode == "hold" && argc == 4) {
            BcStDataFileLock lock(kestrix::FromUtf8(argv[2]));
            if (!lock.IsLocked()) return 1;
            std::FILE* ready = std::fopen(argv[3], "wb");
            if (!ready || std::fclose(ready) != 0) return 1;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test_share_writer: %s\n", e.what());
        return 101;
    }
    std::fprintf(stderr, "usage: test_share_writer entry|folio|retry|hold|read|unlocked ...\n");
    return 102;
}
