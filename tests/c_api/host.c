/* A host written in C: copies the sample folio, reads it, changes a drawing's title, a stamp
 * item with its person and a list cell, writes, and reads every change back through a fresh
 * folio. Built as C11 with -pedantic -Werror, so the header is proven to be plain C.
 * Usage: host <sample folio> <file to write> */
#include <kestrix/c_api.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                                       \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            fprintf(stderr, "%s:%d: failed: %s (cause %d: %s)\n", __FILE__, __LINE__, #cond, \
                    kx_last_error_cause(), kx_last_error_message());                      \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

static int copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    FILE* out = in ? fopen(to, "wb") : NULL;
    char buffer[4096];
    size_t n;
    int ok = in != NULL && out != NULL;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
    if (in) fclose(in);
    if (out && fclose(out) != 0) ok = 0;
    return ok;
}

static int text_is(const kx_record* record, const char* field, const char* expected) {
    const char* text = NULL;
    size_t length = 0;
    if (kx_record_get_text(&text, &length, record, field) != 1) return 0;
    return length == strlen(expected) && strcmp(text, expected) == 0;
}

/* The parts of the second drawing (the one with equipment) a change and its check need. */
struct parts {
    kx_drawing* drawing;
    kx_stamp_item* designer;
    kx_person* person;
    kx_row* row;
    int count_column;
};

static int find_parts(kx_folio* folio, struct parts* p) {
    kx_stamp* stamp = NULL;
    kx_list* equipment = NULL;
    if (kx_folio_get_drawing(&p->drawing, folio, 1) != 1) return 0;
    if (kx_drawing_get_stamp(&stamp, p->drawing) != 1) return 0;
    if (kx_stamp_find_item(&p->designer, stamp, "设计") != 1) return 0;
    if (kx_stamp_item_get_person(&p->person, p->designer, 0) != 1) return 0;
    if (kx_drawing_get_equipment(&equipment, p->drawing) != 1) return 0;
    if (kx_list_get_row(&p->row, equipment, 0) != 1) return 0;
    p->count_column = kx_list_column_index(equipment, "数量");
    return p->count_column >= 0;
}

int main(int argc, char** argv) {
    kx_folio* folio = NULL;
    kx_folio* back = NULL;
    struct parts p;
    const char* value = NULL;
    if (argc != 3) {
        fprintf(stderr, "usage: host <sample folio> <file to write>\n");
        return 2;
    }
    if (!copy_file(argv[1], argv[2])) {
        fprintf(stderr, "cannot copy %s to %s\n", argv[1], argv[2]);
        return 2;
    }
    CHECK(kx_abi_version() == KX_ABI_VERSION);
    CHECK(kx_is_xml_file_valid(argv[2]) == 1);

    CHECK(kx_folio_new(&folio) == 1);
    CHECK(kx_folio_init(folio, argv[2], NULL) == 1);
    CHECK(kx_folio_read(folio) == 1);
    CHECK(kx_folio_drawing_count(folio) == 3);
    CHECK(find_parts(folio, &p));
    if (failures) return 1;
    CHECK(text_is(p.drawing, "docTitle", "加药泵安装图"));
    CHECK(text_is(p.designer, "value", "李娜"));

    CHECK(kx_record_set_text(p.drawing, "docTitle", "加药泵安装图（修订）") == 1);
    CHECK(kx_record_set_int(p.drawing, "skipLists", 0) == 1);
    CHECK(kx_record_set_text(p.designer, "value", "赵敏") == 1);
    CHECK(kx_record_set_text(p.person, "name", "赵敏") == 1);
    CHECK(kx_row_set_value(p.row, p.count_column, "3") == 1);
    CHECK(kx_folio_write(folio) == 1);
    CHECK(kx_last_error_cause() == KX_CAUSE_NONE);

    CHECK(kx_folio_new(&back) == 1);
    CHECK(kx_folio_init(back, argv[2], "") == 1);
    CHECK(kx_folio_read(back) == 1);
    CHECK(find_parts(back, &p));
    if (failures) return 1;
    CHECK(text_is(p.drawing, "docTitle", "加药泵安装图（修订）"));
    CHECK(text_is(p.designer, "value", "赵敏"));
    CHECK(text_is(p.person, "name", "赵敏"));
    CHECK(kx_row_get_value(&value, p.row, p.count_column) == 1 && strcmp(value, "3") == 0);

    /* A failure crosses as a cause and a message, not as an exception. */
    CHECK(kx_record_set_text(p.drawing, "noSuchField", "x") == KX_ERROR);
    CHECK(kx_last_error_cause() == KX_CAUSE_ARGUMENT);
    CHECK(strstr(kx_last_error_message(), "noSuchField") != NULL);

    kx_record_free(back);
    kx_record_free(folio);
    if (failures == 0) printf("host: read, changed, wrote and read back %s\n", argv[2]);
    return failures == 0 ? 0 : 1;
}
