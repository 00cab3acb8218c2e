// End-to-end on a Cargo workspace: the official MCP TypeScript SDK starts
// the built server and calls every tool on tests/fixtures/rust_workspace,
// comparing each answer text whole.
//
//   node sdk_rust.mjs <path to velkor_mcp>
//
// rust_workspace: three crates. my-core and my-api (library name `api`) use
// each other, written my_core and my_api in the source; cli is a binary
// without a source directory whose submodule commands/broken.rs does not
// parse (read line by line). Modules come in the name.rs and mod.rs forms,
// with an inline module, re-exports and a prelude.
//
// declare_dependency only ever writes into a copy in a temporary folder;
// the fixture is checked to be unchanged at the end.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './mcp_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');

const binary = process.argv[2];
assert.ok(binary, 'usage: node sdk_rust.mjs <velkor_mcp>');

const workspace = path.join(root, 'tests', 'fixtures', 'rust_workspace');

// Every line of a report ends with "\n": lines('a', '', 'b') is "a\n\nb\n".
const lines = (...texts) => texts.map((t) => `${t}\n`).join('');

const NO_RULES_NOTE =
  'No dependency rules are configured in `velkor.json`, so rule enforcement is off and only the structural ' +
  'cycle check ran. Define layers and rules in `velkor.json` to enable enforcement — `suggest-layers` proposes ' +
  'a ready-made, violation-free layering derived from the actual dependency graph, and the `architecture` tool ' +
  'shows the current structure.';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velkor-e2e-rust-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const declared = path.join(scratch, 'declared');
fs.cpSync(workspace, declared, { recursive: true });

const fixtureFiles = (dir) => {
  const out = {};
  for (const entry of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out[path.relative(dir, file)] = fs.readFileSync(file, 'utf8');
  }
  return out;
};
const fixtureBefore = fixtureFiles(workspace);

const CYCLE = [
  '- my-api → my-core → my-api (cross-package)',
  '  - priority: High (top level · 56 lines, 80% of the code)',
  '  - crates/my-api/src/handlers.rs:1',
  '  - crates/my-api/src/handlers.rs:5',
  '  - crates/my-api/src/handlers.rs:7',
  '  - crates/my-api/src/lib.rs:3',
  '  - crates/my-core/src/lib.rs:23',
];
const PACKAGE_DEPENDENCIES = ['## Package dependencies', '- cli → my-api, my-core', '- my-api → my-core', '- my-core → my-api'];
const HOTSPOTS = [
  '## Hotspots',
  '- Most imports (fan-out): my-api::handlers (4), my-core::lib (4), cli::main::commands::broken (2), ' +
    'cli::main::mod (2), my-api::lib (2)',
  '- Most imported (fan-in): my-core::model::mod (6), my-api::handlers (4), my-api (3), my-core (2), ' +
    'my-core::model::user (2)',
  '- Largest files: my-core::lib (21 LOC), my-api::handlers (7 LOC), my-core::store::db (7 LOC), ' +
    'my-core::store::mod (7 LOC), cli::main::mod (6 LOC)',
];
const ARCHITECTURE_TAIL = [
  '## Circular dependencies',
  '1 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, ' +
    'the symbols to move and every edge inside each snarvel.', '',
  '## Views', '- Between packages (built-in)', '- Within packages (built-in)', '',
  'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).',
];

const checks = [
  {
    name: 'architecture', args: { path: workspace },
    text: lines(
      '# Architecture', '',
      '## Packages', '- cli (14 LOC)', '- my-api (13 LOC)', '- my-core (43 LOC)', '',
      ...PACKAGE_DEPENDENCIES, '', ...HOTSPOTS, '', ...ARCHITECTURE_TAIL),
  },
  {
    name: 'architecture', args: { path: workspace, depth: 2, language: 'rust' },
    text: lines(
      '# Architecture', '',
      '## Packages',
      '- cli (14 LOC)', '  - main (14 LOC)', '    - commands (8 LOC)', '    - mod (6 LOC)',
      '- my-api (13 LOC)', '  - handlers (7 LOC)', '  - lib (6 LOC)',
      '- my-core (43 LOC)', '  - lib (21 LOC)', '  - model (7 LOC)', '    - mod (3 LOC)', '    - user (4 LOC)',
      '  - store (14 LOC)', '    - db (7 LOC)', '    - mod (7 LOC)', '  - tests (1 LOC)', '',
      ...PACKAGE_DEPENDENCIES, '',
      '## Module dependencies',
      '- my-api: lib → handlers',
      '- my-core: lib → model::mod, store::db',
      '- my-core: model::user → model::mod',
      '- my-core: store::db → model::mod',
      '- my-core: store::mod → model::mod, model::user',
      '- my-core: tests → store::mod', '',
      ...HOTSPOTS, '', ...ARCHITECTURE_TAIL),
  },
  {
    name: 'find_circular_dependencies', args: { path: workspace },
    text: lines(
      '# Circular Dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      ...CYCLE),
  },
  {
    name: 'find_circular_dependencies', args: { path: workspace, evidence: true },
    text: lines(
      '# Circular Dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      ...CYCLE, '',
      '## Edges inside each snarvel', '',
      'Numbered in the order listed above.', '',
      '### Snarvel 1 (cross-package): 2 edges, 5 references',
      '- my-api → my-core',
      '  - crates/my-api/src/handlers.rs:1 `use my_core::store::{self, db::Db as Database};`',
      '  - crates/my-api/src/handlers.rs:5 `pub fn handle() -> my_core::User {`',
      '  - crates/my-api/src/handlers.rs:7 `store::save(&my_core::model::user::User { model: my_core::model::Model });`',
      '  - crates/my-api/src/lib.rs:3 `use my_core::User;`',
      '- my-core → my-api',
      '  - crates/my-core/src/lib.rs:23 `use my_api::handlers::Handler;`'),
  },
  {
    name: 'explain_dependency', args: { path: workspace, from: 'my-core', to: 'my-api' },
    text: lines(
      '# Dependency evidence: my-core → my-api', '',
      '2 reference(s) from 1 file(s).', '',
      '- my-core → my-api: `my-api`',
      '- crates/my-core/src/lib.rs:23 → my-api::handlers: `Handler`',
      '  `use my_api::handlers::Handler;`'),
  },
  {
    // Through the crate root's re-export of User, and a library name.
    name: 'explain_dependency', args: { path: workspace, from: 'my-api', to: 'my-core' },
    text: lines(
      '# Dependency evidence: my-api → my-core', '',
      '8 reference(s) from 2 file(s).', '',
      '- my-api → my-core: `my-core`',
      '- crates/my-api/src/handlers.rs:1 → my-core::store::db: `Db`',
      '  `use my_core::store::{self, db::Db as Database};`',
      '- crates/my-api/src/handlers.rs:1 → my-core::store::mod: `self`',
      '  `use my_core::store::{self, db::Db as Database};`',
      '- crates/my-api/src/handlers.rs:5 → my-core::model::mod: `User`',
      '  `pub fn handle() -> my_core::User {`',
      '- crates/my-api/src/handlers.rs:7 → my-core::model::mod: `Model`',
      '  `store::save(&my_core::model::user::User { model: my_core::model::Model });`',
      '- crates/my-api/src/handlers.rs:7 → my-core::model::user: `User`',
      '  `store::save(&my_core::model::user::User { model: my_core::model::Model });`',
      '- crates/my-api/src/handlers.rs:7 → my-core::store::mod: `save`',
      '  `store::save(&my_core::model::user::User { model: my_core::model::Model });`',
      '- crates/my-api/src/lib.rs:3 → my-core::model::mod: `User`',
      '  `use my_core::User;`'),
  },
  {
    // The file that does not parse still gives its use lines.
    name: 'explain_dependency', args: { path: workspace, from: 'cli::main::commands::broken', to: 'my-api' },
    text: lines(
      '# Dependency evidence: cli::main::commands::broken → my-api', '',
      '1 reference(s) from 1 file(s).', '',
      '- apps/cli/commands/broken.rs:2 → my-api::handlers: `Handler`',
      '  `use api::handlers::Handler as H;`'),
  },
  {
    name: 'context', args: { path: workspace, node: 'crates/my-core/src/store/db.rs' },
    text: lines(
      '# Block context: my-core::store::db', '',
      '- Layer: none (not in any declared layer)',
      '- May depend on: nothing',
      '- May be depended on by: nothing',
      '- Cycle: no cycle involvement', '',
      '## Outgoing (1)', '', '- my-core::model::mod (1 reference)', '',
      '## Incoming (2)', '', '- my-api::handlers (1 reference)', '- my-core::lib (1 reference)', '',
      '## Blast radius (5 transitive dependents)', '',
      '- cli::main::commands::broken', '- cli::main::mod', '- my-api::handlers', '- my-api::lib', '- my-core::lib'),
  },
  {
    name: 'would_create_cycle', args: { path: workspace, from: 'my-core::store', to: 'cli' },
    pattern: /^## Would create a cycle: my-core::store → cli\n\nAdding this edge closes the loop:\nmy-core::store → cli → /,
  },
  {
    name: 'check_import', args: { path: workspace, from: 'cli::main', to: 'my-core::store' },
    text: lines(
      '# ALLOWED (no dependency rules configured; cycle check only): cli::main → my-core::store', '',
      NO_RULES_NOTE, '',
      '## No cycle: cli::main → my-core::store is safe to add', '',
      '`cli::main` is not reachable from `my-core::store`, so this dependency would not close a loop.'),
  },
  {
    name: 'suggest_layers', args: { path: workspace },
    text: lines(
      '# Suggested layers', '',
      '## Layers (top → bottom)', '',
      '- **Apps**', '  - cli (fan-in 0, fan-out 2, 14 LOC)',
      '- **Core**', '  - my-api (fan-in 2, fan-out 1, 13 LOC)', '  - my-core (fan-in 2, fan-out 1, 43 LOC)', '',
      '## Implied rules (observed dependencies only)', '',
      '- Apps → Core', '- Core → Core', '- cli internal dependencies allowed', '',
      '## Cycles sharing a layer', '',
      '- my-api ↔ my-core — mutually dependent, placed in one layer. Unsnarvel first (`check-circles`).', '',
      '## Apply', '',
      'The `--format json` output contains ready-to-use `layers` and `rules` for `velkor.json` (apply via ' +
        '`write-config` or accept in the desktop app). Derived from the actual dependency graph, this layering ' +
        'validates without violations.'),
  },
  {
    name: 'validate', args: { path: workspace },
    text: lines(
      '> No velkor.json found: rule check skipped, only cycles were checked.', '',
      '# Validation', '',
      '## Rules', '',
      'All 0 cross-package dependencies are allowed by the rules.', '',
      '## Circular dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      ...CYCLE),
  },
  {
    name: 'validate_rules', args: { path: workspace }, isError: true,
    text: lines('# Error', '', 'No velkor.json configuration found. Create one to define rules.'),
  },
  {
    name: 'check_dependency', args: { path: workspace, from: 'cli', to: 'my-core' },
    text: lines('## Allowed: cli → my-core', '', 'No rules configured — all dependencies are permitted.', '', NO_RULES_NOTE),
  },
  {
    name: 'placement', args: { path: workspace, node: 'cli' },
    text: lines(
      '## Placement: cli', '',
      '- Layer: none (not in any declared layer)',
      '- May depend on: nothing',
      '- May be depended on by: nothing'),
  },
  {
    name: 'declare_dependency', args: { path: declared, from: 'cli::main', to: 'my-core::store', via: 'http' },
    text: lines(
      '# Dependency declared', '',
      '`cli::main` → `my-core::store` via http, saved in `velkor.yaml`. The graph, cycles, rules, `context` and ' +
        '`architecture` now include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
  {
    name: 'explain_dependency', args: { path: declared, from: 'cli', to: 'my-core' },
    text: lines(
      '# Dependency evidence: cli → my-core', '',
      '2 reference(s) from 2 file(s).', '',
      '- apps/cli/commands/broken.rs:1 → my-core: `store`',
      '  `use my_core::store::{Db, save};`',
      '- velkor.yaml:1 → my-core::store: `http`',
      '  `declared: cli::main -> my-core::store via http`'),
  },
];

// --- Running them -----------------------------------------------------------

let stderr = '';
const { client, child } = await startServer(binary, 'velkor-e2e-rust', (chunk) => { stderr += chunk; });

const describe = (check) => `${check.name} ${JSON.stringify(check.args)}`;

for (const check of checks) {
  const result = await client.callTool({ name: check.name, arguments: check.args });
  assert.deepEqual(Object.keys(result).filter((k) => k !== 'isError'), ['content'], describe(check));
  assert.equal(result.content.length, 1, describe(check));
  assert.equal(result.content[0].type, 'text', describe(check));
  const text = result.content[0].text;
  if (check.pattern) assert.match(text, check.pattern, describe(check));
  else assert.equal(text, check.text, describe(check));
  assert.equal(result.isError === true, check.isError ?? false, `error flag of ${describe(check)}`);
}

assert.deepEqual(fixtureFiles(workspace), fixtureBefore, 'fixture changed');

await client.close();
if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
assert.equal(child.exitCode, 0, `exit status ${child.exitCode}; stderr:\n${stderr}`);

console.log(`velkor_mcp end-to-end Rust: ok (${checks.length} calls)`);
