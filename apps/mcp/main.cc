// velkor_mcp: the architecture guard as an MCP server on standard input and
// output. Everything but this entry point lives in the velkor_mcp_server
// library.

#include "apps/mcp/app.h"

int main() { return velkor::mcp::run_main(); }
