// A C++ host on another C++ runtime than the library's (built with clang++ -stdlib=libc++):
// its strings, vectors and exceptions never meet the library's, only the C interface does.
// It reads the sample folio, changes a title, a stamp item and a list row, writes and reads
// them back. Usage: host_libcxx <sample folio> <file to write>
#include <kestrix/c_api.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Free {
    void operator()(kx_record* r) const { kx_record_free(r); }
};
using Folio = std::unique_ptr<kx_folio, Free>;

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + " (cause " + std::to_string(kx_last_error_cause()) + ": " +
                                      kx_last_error_message() + ")");
}

std::string Text(const kx_record* r, const std::string& field) {
    const char* text = nullptr;
    size_t length = 0;
    Check(kx_record_get_text(&text, &length, r, field.c_str()) == 1, "get " + field);
    return std::string(text, length);
}

Folio Read(const std::string& path) {
    kx_folio* f = nullptr;
    Check(kx_folio_new(&f) == 1, "new folio");
    Folio folio(f);
    Check(kx_folio_init(f, path.c_str(), "") == 1, "init");
    Check(kx_folio_read(f) == 1, "read " + path);
    return folio;
}

struct Parts {
    kx_drawing* drawing = nullptr;
    kx_stamp_item* designer = nullptr;
    kx_row* row = nullptr;
    int countColumn = -1;
};

Parts Find(kx_folio* folio) {
    Parts p;
    kx_stamp* stamp = nullptr;
    kx_list* list = nullptr;
    Check(kx_folio_get_drawing(&p.drawing, folio, 1) == 1, "drawing 1");
    Check(kx_drawing_get_stamp(&stamp, p.drawing) == 1, "stamp");
    Check(kx_stamp_find_item(&p.designer, stamp, "设计") == 1, "stamp item");
    Check(kx_drawing_get_equipment(&list, p.drawing) == 1, "equipment list");
    Check(kx_list_get_row(&p.row, list, 1) == 1, "row 1");
    p.countColumn = kx_list_column_index(list, "数量");
    Check(p.countColumn >= 0, "column 数量");
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: host_libcxx <sample folio> <file to write>\n");
        return 2;
    }
    try {
        {
            std::ifstream in(argv[1], std::ios::binary);
            std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
            Check(in.good() && out.good(), std::string("copy ") + argv[1]);
        }
        // Longer than any short-string buffer.
        const std::string title = std::string("溶药间") + std::string(200, 'x');
        {
            Folio folio = Read(argv[2]);
            Parts p = Find(folio.get());
            Check(kx_record_set_text(p.drawing, "docTitle", title.c_str()) == 1, "set title");
            Check(kx_record_set_int(p.drawing, "skipLists", 0) == 1, "set skipLists");
            Check(kx_record_set_text(p.designer, "value", "周杰") == 1, "set stamp item");
            std::vector<std::string> cells = {"2", "台"};
            Check(kx_row_set_value(p.row, p.countColumn, cells[0].c_str()) == 1, "set cell");
            Check(kx_folio_write(folio.get()) == 1, "write");
        }
        Folio back = Read(argv[2]);
        Parts p = Find(back.get());
        Check(Text(p.drawing, "docTitle") == title, "title read back");
        Check(Text(p.designer, "value") == "周杰", "stamp item read back");
        const char* cell = nullptr;
        Check(kx_row_get_value(&cell, p.row, p.countColumn) == 1 && std::string(cell) == "2", "cell read back");
        // A failure inside the library reaches this runtime as a result and a cause.
        Check(kx_record_set_int(p.drawing, "docTitle", 1) == KX_ERROR && kx_last_error_cause() == KX_CAUSE_ARGUMENT,
              "a field of another kind refused");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host_libcxx: %s\n", e.what());
        return 1;
    }
    std::printf("host_libcxx: read, changed, wrote and read back %s\n", argv[2]);
    return 0;
}
