// End-to-end: the official MCP TypeScript SDK starts the built server over
// stdio, checks its identity and instructions, lists the twelve tools with
// their schemas, makes a few calls, closes, and expects exit status 0.
//
//   node sdk_client.mjs <path to velkor_mcp>
// The SDK is resolved from the repository's node_modules.

import assert from 'node:assert/strict';

import { startServer } from './mcp_server.mjs';

const binary = process.argv[2];
assert.ok(binary, 'usage: node sdk_client.mjs <velkor_mcp>');

let stderr = '';
const { client, child } = await startServer(binary, 'velkor-e2e', (chunk) => { stderr += chunk; });

// Identity, capabilities and instructions.
assert.deepEqual(client.getServerVersion(), { name: 'velkor', version: '0.4.1' });
assert.deepEqual(client.getServerCapabilities(), { tools: {} });
const instructions = client.getInstructions();
assert.ok(instructions.startsWith("Velkor enforces a codebase's architecture: layers, dependency rules, and cycle-freedom."));
assert.ok(instructions.includes('`validate` with `since: "HEAD"` reports only the issues the change added.'));
assert.ok(instructions.endsWith('show it to the user before writing the config.'));

// The twelve tools, sorted by name, each with only name, description and schema.
const { tools, nextCursor } = await client.listTools();
assert.equal(nextCursor, undefined);
assert.deepEqual(tools.map((t) => t.name), [
  'architecture', 'check_dependency', 'check_import', 'context', 'declare_dependency', 'explain_dependency',
  'find_circular_dependencies', 'placement', 'suggest_layers', 'validate', 'validate_rules', 'would_create_cycle',
]);
for (const tool of tools) {
  assert.deepEqual(Object.keys(tool), ['name', 'description', 'inputSchema'], tool.name);
  // The SDK's own parsing reorders keys; the byte order on the wire is
  // checked by the unit tests.
  assert.deepEqual(Object.keys(tool.inputSchema).sort(), ['$schema', 'properties', 'required', 'type'], tool.name);
  assert.equal(tool.inputSchema.$schema, 'https://json-schema.org/draft/2020-12/schema');
  assert.equal(tool.inputSchema.required[0], 'path', tool.name);
}
const byName = Object.fromEntries(tools.map((t) => [t.name, t]));
assert.deepEqual(byName.placement.inputSchema, {
  $schema: 'https://json-schema.org/draft/2020-12/schema',
  properties: {
    node: { description: 'The node to place: a workspace path like `apps::web` or a layer name like `Apps`', type: 'string' },
    path: { description: 'Path to the workspace directory containing velkor.json', type: 'string' },
  },
  required: ['path', 'node'],
  type: 'object',
});
assert.deepEqual(byName.architecture.inputSchema.properties.depth, {
  default: null,
  description: "Drill-down depth: 0 = packages only (default), 1 = top-level modules, 2+ = sub-modules. Capped at 4. With `view`, overrides the view's depth.",
  format: 'uint8', maximum: 255, minimum: 0, type: ['integer', 'null'],
});
assert.deepEqual(byName.find_circular_dependencies.inputSchema.properties.evidence.default, false);
assert.ok(byName.declare_dependency.description.startsWith('Record a dependency that has no import'));

// Calls whose answers do not depend on the tool bodies.
const bad = await client.callTool({ name: 'check_import', arguments: { path: '.', to: 'b' } });
assert.equal(bad.isError, true);
assert.deepEqual(bad.content, [{ type: 'text', text: 'failed to deserialize parameters: missing field `from`' }]);
const language = await client.callTool({ name: 'validate', arguments: { path: '.', language: 'Cobol' } });
assert.equal(language.isError, true);
assert.ok(language.content[0].text.startsWith('# Error\n\nUnknown language: cobol. Supported: '));
await assert.rejects(client.callTool({ name: 'no_such_tool', arguments: {} }), (e) => e.code === -32602 && /tool not found/.test(e.message));
await client.ping();

await client.close();
if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
assert.equal(child.exitCode, 0, `exit status ${child.exitCode}; stderr:\n${stderr}`);
assert.ok(stderr.split('\n')[0].endsWith(' INFO velkor_mcp: Starting Velkor MCP server'), stderr);
console.log('velkor_mcp end-to-end: ok');
