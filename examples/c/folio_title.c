/* Reads a folio, changes the title of its first drawing, writes it and reads it back, through
 * the C interface of Kestrix.
 *   folio_title <data file>
 * The data file is changed in place: try it on a copy of examples/folio.xml. */
#include <kestrix/c_api.h>

#include <stdio.h>
#include <string.h>

/* Says why the last call failed and answers 1, for main to return. */
static int fail(const char* what) {
    const kx_error* e = kx_last_error();
    fprintf(stderr, "folio_title: %s: %s (cause %d)\n", what, e->message, e->cause);
    return 1;
}

/* The first drawing of a folio read from path into *folio. */
static int read_first(kx_folio** folio, kx_drawing** drawing, const char* path) {
    if (kx_folio_new(folio) != 1) return 0;
    if (kx_folio_init(*folio, path, NULL) != 1) return 0;
    if (kx_folio_read(*folio) != 1) return 0;
    return kx_folio_get_drawing(drawing, *folio, 0) == 1;
}

int main(int argc, char** argv) {
    kx_folio* folio = NULL;
    kx_drawing* drawing = NULL;
    const char* title = NULL;
    const char* new_title = "总平面布置图";
    int result = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: folio_title <data file>\n");
        return 2;
    }
    printf("kestrix %s\n", kx_version());
    if (!read_first(&folio, &drawing, argv[1])) {
        result = fail("reading the folio");
        goto done;
    }
    if (kx_record_get_text(&title, NULL, drawing, "docTitle") != 1) {
        result = fail("reading the title");
        goto done;
    }
    printf("title before: %s\n", title);
    if (kx_record_set_text(drawing, "docTitle", new_title) != 1 || kx_folio_write(folio) != 1) {
        result = fail("writing the folio");
        goto done;
    }
    kx_record_free(folio); /* frees the drawing with it */
    folio = NULL;

    if (!read_first(&folio, &drawing, argv[1]) || kx_record_get_text(&title, NULL, drawing, "docTitle") != 1) {
        result = fail("reading the folio back");
        goto done;
    }
    printf("title after:  %s\n", title);
    if (strcmp(title, new_title) != 0) {
        fprintf(stderr, "folio_title: the title did not read back\n");
        result = 1;
    }
done:
    kx_record_free(folio);
    return result;
}
