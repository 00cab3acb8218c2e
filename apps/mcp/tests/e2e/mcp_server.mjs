// The server under test for the end-to-end suites: starts the built binary
// over stdio through the official MCP TypeScript SDK (resolved from the
// repository's node_modules) and connects a client to it.
//
//   let stderr = '';
//   const { client, child } = await startServer(binary, 'velkor-e2e', (chunk) => { stderr += chunk; });

import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');
const require = createRequire(path.join(root, 'package.json'));
const load = async (name) => import(pathToFileURL(require.resolve(name)).href);
const { Client } = await load('@modelcontextprotocol/sdk/client/index.js');
const { StdioClientTransport } = await load('@modelcontextprotocol/sdk/client/stdio.js');

// Starts `binary` without colours or analytics, hands every piece of its
// stderr to `onStderr`, and returns the connected client and the child
// process (for its exit status).
export async function startServer(binary, clientName, onStderr) {
  const transport = new StdioClientTransport({
    command: binary,
    args: [],
    env: { ...process.env, NO_COLOR: '1', CI: '1', VELKOR_ANALYTICS_ENDPOINT: '' },
    stderr: 'pipe',
  });
  transport.stderr?.on('data', onStderr);
  const client = new Client({ name: clientName, version: '1.0.0' });
  await client.connect(transport);
  return { client, child: transport._process };
}
