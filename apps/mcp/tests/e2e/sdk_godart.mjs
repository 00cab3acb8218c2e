// End-to-end: the official MCP TypeScript SDK starts the built server and
// calls the tools on the Go and Dart fixtures, comparing the answers of
// architecture, find_circular_dependencies and explain_dependency whole and
// checking that every other tool answers without an error.
//
//   node sdk_godart.mjs <path to velkor_mcp>
//
// go_work_modules:  a go.work of api, api-client and ledger; api and ledger
//   import each other.
// go_single_module: `module myapp` (no dot in the path), a require block
//   with a comment, and a file that does not parse.
// dart_workspace:   app and core import each other through import, export,
//   part and deferred directives; a generated part and a nameless pubspec.
//
// declare_dependency only ever writes into copies in a temporary folder.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './mcp_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');

const binary = process.argv[2];
assert.ok(binary, 'usage: node sdk_godart.mjs <velkor_mcp>');

const fixtures = path.join(root, 'tests', 'fixtures');
const goWork = path.join(fixtures, 'go_work_modules');
const goSingle = path.join(fixtures, 'go_single_module');
const dart = path.join(fixtures, 'dart_workspace');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velkor-e2e-godart-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const copy = (workspace) => {
  const target = path.join(scratch, path.basename(workspace));
  fs.cpSync(workspace, target, { recursive: true });
  return target;
};
const goDeclared = copy(goWork);
const dartDeclared = copy(dart);

// Every line of a report ends with "\n": lines('a', '', 'b') is "a\n\nb\n".
const lines = (...texts) => texts.map((t) => `${t}\n`).join('');

const VIEWS_NOTE = 'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).';
const CYCLES_NOTE =
  '1 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the ' +
  'symbols to move and every edge inside each snarvel.';

const exact = [
  {
    name: 'architecture', args: { path: goWork },
    text: lines(
      '# Architecture', '',
      '## Packages',
      '- api (13 LOC)',
      '- api-client (2 LOC)',
      '- ledger (7 LOC)', '',
      '## Package dependencies',
      '- api → api-client, ledger',
      '- ledger → api', '',
      '## Hotspots',
      '- Most imports (fan-out): api::api::main (3), api (2), api::handlers::handlers (1), ledger (1), ' +
        'ledger::client::client (1)',
      '- Most imported (fan-in): api::handlers (2), ledger (2), api (1), api-client (1), api-client::x (1)',
      '- Largest files: api::api::main (10 LOC), ledger::client::client (5 LOC), api::handlers::handlers (3 LOC), ' +
        'api-client::x::x (2 LOC), ledger::ledger::ledger (2 LOC)', '',
      '## Circular dependencies',
      CYCLES_NOTE, '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)', '',
      VIEWS_NOTE),
  },
  {
    name: 'find_circular_dependencies', args: { path: goWork },
    text: lines(
      '# Circular Dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      '- api → ledger → api (cross-package)',
      '  - priority: High (top level · 20 lines, 90% of the code)',
      '  - api/main.go:8',
      '  - api/handlers/handlers.go:3',
      '  - ledger/client/client.go:4'),
  },
  {
    name: 'explain_dependency', args: { path: goWork, from: 'api', to: 'ledger' },
    text: lines(
      '# Dependency evidence: api → ledger', '',
      '3 reference(s) from 2 file(s).', '',
      '- api → ledger: `ledger`',
      '- api/handlers/handlers.go:3 → ledger: `ledger`',
      '  `import "example.com/acme/ledger"`',
      '- api/main.go:8 → ledger::client: `client`',
      '  `"example.com/acme/ledger/client"`'),
  },
  {
    // The own imports of `module myapp` are edges, the broken file's among them.
    name: 'architecture', args: { path: goSingle },
    text: lines(
      '# Architecture', '',
      '## Packages',
      '- myapp (21 LOC)', '',
      '## Hotspots',
      '- Most imports (fan-out): broken::broken (1), internal::db::db (1), myapp::main (1)',
      '- Most imported (fan-in): internal::db (2), internal::model (1)',
      '- Largest files: myapp::main (9 LOC), broken::broken (7 LOC), internal::db::db (3 LOC), ' +
        'internal::model::model (2 LOC)', '',
      '## Views',
      '- Within packages (built-in)', '',
      VIEWS_NOTE),
  },
  {
    name: 'explain_dependency', args: { path: goSingle, from: 'myapp::main', to: 'internal::db' },
    text: lines(
      '# Dependency evidence: myapp::main → internal::db', '',
      '1 reference(s) from 1 file(s).', '',
      '- main.go:7 → myapp::internal::db: `db`',
      '  `"myapp/internal/db"`'),
  },
  {
    name: 'architecture', args: { path: dart },
    text: lines(
      '# Architecture', '',
      '## Packages',
      '- app (20 LOC)',
      '- core (4 LOC)', '',
      '## Package dependencies',
      '- app → core',
      '- core → app', '',
      '## Hotspots',
      '- Most imports (fan-out): app::lib::main (5), core::lib::core (2), app (1), app::lib::src::screen (1), core (1)',
      '- Most imported (fan-in): app::lib::src::screen (2), core::lib::src::model (2), app (1), ' +
        'app::lib::src::heavy (1), app::lib::src::part_one (1)',
      '- Largest files: app::lib::main (11 LOC), app::lib::src::screen (5 LOC), core::lib::core (3 LOC), ' +
        'app::lib::src::part_one (2 LOC), app::lib::src::heavy (1 LOC)', '',
      '## Circular dependencies',
      CYCLES_NOTE, '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)', '',
      VIEWS_NOTE),
  },
  {
    name: 'find_circular_dependencies', args: { path: dart },
    text: lines(
      '# Circular Dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      '- app → core → app (cross-package)',
      '  - priority: High (top level · 24 lines, 100% of the code)',
      '  - app/lib/main.dart:4',
      '  - app/lib/src/screen.dart:1',
      '  - core/lib/core.dart:2'),
  },
  {
    name: 'explain_dependency', args: { path: dart, from: 'core', to: 'app' },
    text: lines(
      '# Dependency evidence: core → app', '',
      '2 reference(s) from 1 file(s).', '',
      '- core → app: `app`',
      '- core/lib/core.dart:2 → app::lib::src::screen: `screen`',
      "  `import 'package:app/src/screen.dart';`"),
  },
  {
    // A deferred import is an edge like any other.
    name: 'explain_dependency', args: { path: dart, from: 'app::lib::main', to: 'app::lib::src::heavy' },
    text: lines(
      '# Dependency evidence: app::lib::main → app::lib::src::heavy', '',
      '1 reference(s) from 1 file(s).', '',
      '- app/lib/main.dart:6 → app::lib::src::heavy: `heavy`',
      "  `import 'src/heavy.dart' deferred as heavy;`"),
  },
  {
    name: 'declare_dependency', args: { path: goDeclared, from: 'api-client::x', to: 'ledger::client', via: 'http' },
    text: lines(
      '# Dependency declared', '',
      '`api-client::x` → `ledger::client` via http, saved in `velkor.yaml`. The graph, cycles, rules, `context` and ' +
        '`architecture` now include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
  {
    name: 'explain_dependency', args: { path: goDeclared, from: 'api-client', to: 'ledger' },
    text: lines(
      '# Dependency evidence: api-client → ledger', '',
      '1 reference(s) from 1 file(s).', '',
      '- velkor.yaml:1 → ledger::client: `http`',
      '  `declared: api-client::x -> ledger::client via http`'),
  },
  {
    name: 'declare_dependency', args: { path: dartDeclared, from: 'core::lib::core', to: 'app::lib::main', via: 'grpc' },
    text: lines(
      '# Dependency declared', '',
      '`core::lib::core` → `app::lib::main` via grpc, saved in `velkor.yaml`. The graph, cycles, rules, `context` and ' +
        '`architecture` now include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
];

// Every other tool that reads code answers on each fixture without an error.
const answers = [goWork, goSingle, dart].flatMap((workspace) => [
  { name: 'validate', args: { path: workspace } },
  // Without a configuration file the rule check has nothing to check.
  {
    name: 'validate_rules', args: { path: workspace },
    error: '# Error\n\nNo velkor.json configuration found. Create one to define rules.\n',
  },
  { name: 'find_circular_dependencies', args: { path: workspace, evidence: true } },
  { name: 'suggest_layers', args: { path: workspace } },
  { name: 'context', args: { path: workspace, node: workspace === goSingle ? 'myapp' : workspace === dart ? 'app' : 'api' } },
  { name: 'placement', args: { path: workspace, node: 'x' } },
  { name: 'check_dependency', args: { path: workspace, from: 'a', to: 'b' } },
]).concat([
  { name: 'check_import', args: { path: goWork, from: 'api-client', to: 'api' } },
  { name: 'check_import', args: { path: dart, from: 'core::lib::core', to: 'app::lib::main' } },
  { name: 'would_create_cycle', args: { path: goWork, from: 'api-client::x', to: 'api' } },
  { name: 'would_create_cycle', args: { path: dart, from: 'core::lib::src::model', to: 'app::lib::main' } },
  { name: 'architecture', args: { path: goWork, language: 'go', depth: 2 } },
  { name: 'architecture', args: { path: dart, language: 'dart' } },
]);

let stderr = '';
const { client, child } = await startServer(binary, 'velkor-e2e-godart', (chunk) => { stderr += chunk; });

const describe = (check) => `${check.name} ${JSON.stringify(check.args)}`;

async function answer(check) {
  const result = await client.callTool({ name: check.name, arguments: check.args });
  assert.equal(result.content.length, 1, describe(check));
  assert.equal(result.content[0].type, 'text', describe(check));
  return { text: result.content[0].text, isError: result.isError === true };
}

for (const check of exact) {
  const { text, isError } = await answer(check);
  assert.equal(text, check.text, describe(check));
  assert.equal(isError, false, `error flag of ${describe(check)}`);
}
for (const check of answers) {
  const { text, isError } = await answer(check);
  if (check.error) {
    assert.equal(text, check.error, describe(check));
    assert.equal(isError, true, `error flag of ${describe(check)}`);
    continue;
  }
  assert.equal(isError, false, `${describe(check)}:\n${text}`);
  assert.ok(text.length > 0 && !text.startsWith('# Error'), describe(check));
}

// The scanners' warnings reach the log, never the protocol stream.
assert.match(stderr, /go\.work entry is an absolute path, skipping: \/opt\/elsewhere\/module/);
assert.match(stderr, /tree-sitter failed to parse Go file — using fallback/);
assert.match(stderr, /pubspec\.yaml has no `name` field/);
assert.match(stderr, /Relative import escapes package root, skipping: \.\.\/\.\.\/\.\.\/outside\.dart/);

await client.close();
if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
assert.equal(child.exitCode, 0, `exit status ${child.exitCode}; stderr:\n${stderr}`);

console.log(`velkor_mcp end-to-end Go and Dart: ok (${exact.length + answers.length} calls)`);
