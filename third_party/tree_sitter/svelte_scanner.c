// Builds the Svelte grammar's external scanner with a destroy that also frees
// the tag table, which the scanner allocates with calloc outside its arena.
#define tree_sitter_svelte_external_scanner_destroy velkor_svelte_original_destroy
#include "scanner.c"
#undef tree_sitter_svelte_external_scanner_destroy

void tree_sitter_svelte_external_scanner_destroy(void *payload) {
  Scanner *scanner = (Scanner *)payload;
  if (scanner->m != NULL) {
    free(scanner->m->data);
  }
  velkor_svelte_original_destroy(payload);
}
