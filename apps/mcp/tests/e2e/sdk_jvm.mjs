// End-to-end on Java and Kotlin workspaces: the official MCP TypeScript SDK
// starts the built server and calls every tool on the JVM fixtures under
// tests/fixtures/jvm_*, comparing each answer text whole.
//
//   node sdk_jvm.mjs <path to velkor_mcp>
//
// jvm_gradle_kotlin_dsl: a Kotlin build with settings.gradle.kts whose root
//   project ("shop") is named apart from its folder; app -> core -> data and
//   data -> core, so core and data form a cycle; a test source set and a
//   file that does not parse.
// jvm_maven_multi: a Maven build, modules core and web (a commented-out and
//   an absolute module are left out); web -> core, and imports of outside
//   libraries that share the com. prefix stay outside.
// jvm_groovy_mixed: a Groovy settings.gradle whose include list goes on over
//   several lines, with Java and Kotlin sources: one build, scanned once,
//   while a named language still scans that language alone.
// jvm_java_kotlin: a Kotlin-script build whose projects import each other
//   across the two languages (api's Java Client -> core's Kotlin Engine ->
//   Client closes a cycle), with top-level layers in velkor.json that apply
//   to the whole build; a declaration from a Java to a Kotlin block is
//   accepted.
//
// declare_dependency writes only into a copy in a temporary folder; the
// fixtures are checked to be unchanged at the end.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './mcp_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');

const binary = process.argv[2];
assert.ok(binary, 'usage: node sdk_jvm.mjs <velkor_mcp>');

const fixtures = path.join(root, 'tests', 'fixtures');
const gradleKts = path.join(fixtures, 'jvm_gradle_kotlin_dsl');
const maven = path.join(fixtures, 'jvm_maven_multi');
const groovy = path.join(fixtures, 'jvm_groovy_mixed');
const javaKotlin = path.join(fixtures, 'jvm_java_kotlin');

// Every line of a report ends with "\n": lines('a', '', 'b') is "a\n\nb\n".
const lines = (...texts) => texts.map((t) => `${t}\n`).join('');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velkor-e2e-jvm-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const declared = path.join(scratch, 'declared');
fs.cpSync(gradleKts, declared, { recursive: true });
const declaredAcross = path.join(scratch, 'declared-across');
fs.cpSync(javaKotlin, declaredAcross, { recursive: true });

const fixtureFiles = (dir) => {
  const out = {};
  for (const entry of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out[path.relative(dir, file)] = fs.readFileSync(file, 'utf8');
  }
  return out;
};
const snapshot = () => ({
  gradleKts: fixtureFiles(gradleKts),
  maven: fixtureFiles(maven),
  groovy: fixtureFiles(groovy),
  javaKotlin: fixtureFiles(javaKotlin),
});
const fixturesBefore = snapshot();

const checks = [
  {
    name: 'architecture', args: { path: gradleKts },
    text: lines(
      '# Architecture',
      '',
      '## Packages',
      '- app (19 LOC)',
      '- core (10 LOC)',
      '- data (9 LOC)',
      '- shop (5 LOC)',
      '',
      '## Package dependencies',
      '- app → core, data',
      '- core → data',
      '- data → core',
      '- shop → app',
      '',
      '## Hotspots',
      '- Most imports (fan-out): app (2), app::com::shop::app::App (1), app::test::com::shop::app::AppTest (1), core (1), core::com::shop::core::Broken (1)',
      '- Most imported (fan-in): core (2), core::com::shop::core::Cart (2), data (2), data::com::shop::data::Store (2), app (1)',
      '- Largest files: app::com::shop::app::App (10 LOC), app::test::com::shop::app::AppTest (9 LOC), core::com::shop::core::Broken (5 LOC), core::com::shop::core::Cart (5 LOC), data::com::shop::data::Store (5 LOC)',
      '',
      '## Circular dependencies',
      '1 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the symbols to move and every edge inside each snarvel.',
      '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)',
      '',
      'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).'),
  },
  {
    name: 'find_circular_dependencies', args: { path: gradleKts, evidence: true },
    text: lines(
      '# Circular Dependencies',
      '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.',
      '',
      '- core → data → core (cross-package)',
      '  - priority: High (top level · 19 lines, 44% of the code)',
      '',
      '## Edges inside each snarvel',
      '',
      'Numbered in the order listed above.',
      '',
      '### Snarvel 1 (cross-package): 2 edges, 0 references',
      '- core → data',
      '- data → core'),
  },
  {
    name: 'explain_dependency', args: { path: gradleKts, from: 'core', to: 'data' },
    text: lines(
      '# Dependency evidence: core → data',
      '',
      '3 reference(s) from 0 file(s).',
      '',
      '- core::com::shop::core::Broken → data::com::shop::data::Store: `Store`',
      '- core::com::shop::core::Cart → data::com::shop::data::Store: `Store`',
      '- core → data: `data`'),
  },
  {
    name: 'validate', args: { path: gradleKts },
    text: lines(
      '> No velkor.json found: rule check skipped, only cycles were checked.',
      '',
      '# Validation',
      '',
      '## Rules',
      '',
      'All 0 cross-package dependencies are allowed by the rules.',
      '',
      '## Circular dependencies',
      '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.',
      '',
      '- core → data → core (cross-package)',
      '  - priority: High (top level · 19 lines, 44% of the code)'),
  },
  {
    name: 'suggest_layers', args: { path: gradleKts },
    text: lines(
      '# Suggested layers',
      '',
      '## Layers (top → bottom)',
      '',
      '- **Apps**',
      '  - shop (fan-in 0, fan-out 1, 5 LOC)',
      '- **Layer 1**',
      '  - app (fan-in 1, fan-out 2, 19 LOC)',
      '- **Core**',
      '  - core (fan-in 2, fan-out 1, 10 LOC)',
      '  - data (fan-in 2, fan-out 1, 9 LOC)',
      '',
      '## Implied rules (observed dependencies only)',
      '',
      '- Apps → Layer 1',
      '- Layer 1 → Core',
      '- Core → Core',
      '',
      '## Cycles sharing a layer',
      '',
      '- core ↔ data — mutually dependent, placed in one layer. Unsnarvel first (`check-circles`).',
      '',
      '## Apply',
      '',
      'The `--format json` output contains ready-to-use `layers` and `rules` for `velkor.json` (apply via `write-config` or accept in the desktop app). Derived from the actual dependency graph, this layering validates without violations.'),
  },
  {
    name: 'check_import', args: { path: gradleKts, from: 'data::com::shop::data::Store', to: 'app::com::shop::app::App' },
    text: lines(
      '# DENIED — do not add this import: data::com::shop::data::Store → app::com::shop::app::App',
      '',
      'No dependency rules are configured in `velkor.json`, so rule enforcement is off and only the structural cycle check ran. Define layers and rules in `velkor.json` to enable enforcement — `suggest-layers` proposes a ready-made, violation-free layering derived from the actual dependency graph, and the `architecture` tool shows the current structure.',
      '',
      '## Would create a cycle: data::com::shop::data::Store → app::com::shop::app::App',
      '',
      'Adding this edge closes the loop:',
      'data::com::shop::data::Store → app::com::shop::app::App → core::com::shop::core::Cart → data::com::shop::data::Store'),
  },
  {
    name: 'would_create_cycle', args: { path: gradleKts, from: 'data', to: 'shop' },
    text: lines(
      '## Would create a cycle: data → shop',
      '',
      'Adding this edge closes the loop:',
      'data → shop → app::com::shop::app::App → core::com::shop::core::Cart → data::com::shop::data::Store'),
  },
  {
    name: 'context', args: { path: gradleKts, node: 'core' },
    text: lines(
      '# Block context: core',
      '',
      '- Layer: none (not in any declared layer)',
      '- May depend on: nothing',
      '- May be depended on by: nothing',
      '- Cycle: participates in a circular dependency',
      '',
      '## Outgoing (1)',
      '',
      '- data::com::shop::data::Store (2 references)',
      '',
      '## Incoming (2)',
      '',
      '- app::com::shop::app::App (1 reference)',
      '- data::com::shop::data::Store (1 reference)',
      '',
      '## Blast radius (3 transitive dependents)',
      '',
      '- app::com::shop::app::App',
      '- data::com::shop::data::Store',
      '- shop::com::shop::Launcher'),
  },
  {
    name: 'placement', args: { path: gradleKts, node: 'core' },
    text: lines(
      '## Placement: core',
      '',
      '- Layer: none (not in any declared layer)',
      '- May depend on: nothing',
      '- May be depended on by: nothing'),
  },
  {
    name: 'check_dependency', args: { path: gradleKts, from: 'app', to: 'core' },
    text: lines(
      '## Allowed: app → core',
      '',
      'No rules configured — all dependencies are permitted.',
      '',
      'No dependency rules are configured in `velkor.json`, so rule enforcement is off and only the structural cycle check ran. Define layers and rules in `velkor.json` to enable enforcement — `suggest-layers` proposes a ready-made, violation-free layering derived from the actual dependency graph, and the `architecture` tool shows the current structure.'),
  },
  {
    name: 'declare_dependency', args: { path: declared, from: 'shop::com::shop::Launcher', to: 'data::com::shop::data::Store', via: 'reflection' },
    text: lines(
      '# Dependency declared',
      '',
      '`shop::com::shop::Launcher` → `data::com::shop::data::Store` via reflection, saved in `velkor.yaml`. The graph, cycles, rules, `context` and `architecture` now include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
  {
    name: 'validate_rules', args: { path: gradleKts },
    text: lines(
      '# Error',
      '',
      'No velkor.json configuration found. Create one to define rules.'),
    isError: true,
  },
  {
    name: 'architecture', args: { path: maven },
    text: lines(
      '# Architecture',
      '',
      '## Packages',
      '- core (11 LOC)',
      '- web (14 LOC)',
      '',
      '## Package dependencies',
      '- web → core',
      '',
      '## Hotspots',
      '- Most imports (fan-out): core::com::bank::core::Account (1), core::com::bank::core::audit::Ledger (1), web (1), web::com::bank::web::Controller (1), web::com::bank::web::ControllerTest (1)',
      '- Most imported (fan-in): core::com::bank::core::Account (2), core::com::bank::core::audit::Ledger (2), core (1)',
      '- Largest files: web::com::bank::web::Controller (7 LOC), web::com::bank::web::ControllerTest (7 LOC), core::com::bank::core::Account (6 LOC), core::com::bank::core::audit::Ledger (5 LOC)',
      '',
      '## Circular dependencies',
      '1 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the symbols to move and every edge inside each snarvel.',
      '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)',
      '',
      'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).'),
  },
  {
    name: 'explain_dependency', args: { path: maven, from: 'web', to: 'core' },
    text: lines(
      '# Dependency evidence: web → core',
      '',
      '3 reference(s) from 0 file(s).',
      '',
      '- web::com::bank::web::Controller → core::com::bank::core::Account: `Account`',
      '- web::com::bank::web::ControllerTest → core::com::bank::core::audit::Ledger: `Ledger`',
      '- web → core: `core`'),
  },
  {
    name: 'architecture', args: { path: groovy },
    text: lines(
      '# Architecture',
      '',
      '## Packages',
      '- app (18 LOC)',
      '- lib (12 LOC)',
      '- tools (8 LOC)',
      '',
      '## Package dependencies',
      '- app → lib, tools',
      '- tools → lib',
      '',
      '## Hotspots',
      '- Most imports (fan-out): app (2), app::org::mixed::app::Main (1), app::org::mixed::app::MainTest (1), lib::org::mixed::lib::Helper (1), tools (1)',
      '- Most imported (fan-in): lib (2), lib::org::mixed::lib::Api (2), lib::org::mixed::lib::util::Text (1), tools (1), tools::org::mixed::tools::Tool (1)',
      '- Largest files: app::org::mixed::app::Main (9 LOC), app::org::mixed::app::MainTest (9 LOC), lib::org::mixed::lib::Api (5 LOC), tools::org::mixed::tools::Tool (5 LOC), lib::org::mixed::lib::util::Text (4 LOC)',
      '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)',
      '',
      'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).'),
  },
  {
    name: 'explain_dependency', args: { path: groovy, language: 'java', from: 'app', to: 'tools' },
    text: lines(
      '# Dependency evidence: app → tools',
      '',
      '2 reference(s) from 0 file(s).',
      '',
      '- app::org::mixed::app::MainTest → tools::org::mixed::tools::Tool: `Tool`',
      '- app → tools: `tools`'),
  },
  {
    name: 'explain_dependency', args: { path: groovy, language: 'kotlin', from: 'tools', to: 'lib' },
    text: lines(
      '# Dependency evidence: tools → lib',
      '',
      '1 reference(s) from 0 file(s).',
      '',
      '- tools → lib: `lib`'),
  },
  {
    name: 'architecture', args: { path: javaKotlin },
    text: lines(
      '# Architecture',
      '',
      '## Layers',
      '- **app**',
      '  - cli',
      '- **service**',
      '  - api',
      '- **base**',
      '  - core',
      '',
      '## Allowed dependencies',
      '- app → service',
      '- app → base',
      '- service → base',
      '',
      '## Packages',
      '- api (service, 13 LOC)',
      '- cli (app, 6 LOC)',
      '- core (base, 11 LOC)',
      '',
      '## Package dependencies',
      '- api → core',
      '- cli → api, core',
      '- core → api',
      '',
      '## Hotspots',
      '- Most imports (fan-out): cli (2), cli::com::acme::cli::Main (2), api (1), api::com::acme::api::Client (1), core (1)',
      '- Most imported (fan-in): api (2), api::com::acme::api::Client (2), core (2), core::com::acme::core::Engine (1), core::com::acme::core::Legacy (1)',
      '- Largest files: api::com::acme::api::Client (8 LOC), cli::com::acme::cli::Main (6 LOC), core::com::acme::core::Legacy (6 LOC), api::test::com::acme::api::ClientTest (5 LOC), core::com::acme::core::Engine (5 LOC)',
      '',
      '## Circular dependencies',
      '1 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the symbols to move and every edge inside each snarvel.',
      '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)',
      '',
      'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).'),
  },
  {
    name: 'validate', args: { path: javaKotlin },
    text: lines(
      '# Validation',
      '',
      '## Rules',
      '',
      'Found 1 rule violations across 1 disallowed edge.',
      '',
      '### Disallowed edges',
      '- core → api (1 violation)',
      '',
      '### Violations',
      '- core::com::acme::core::Engine → api::com::acme::api::Client::Client',
      '',
      '## Circular dependencies',
      '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.',
      '',
      '- api → core → api (cross-package)',
      '  - priority: High (top level · 24 lines, 80% of the code)',
      "  - breaks a dependency rule: core → api (your rules don't allow it, so cut it first)"),
  },
  {
    name: 'explain_dependency', args: { path: javaKotlin, from: 'api', to: 'core' },
    text: lines(
      '# Dependency evidence: api → core',
      '',
      '2 reference(s) from 0 file(s).',
      '',
      '- api::com::acme::api::Client → core::com::acme::core::Engine: `Engine`',
      '- api → core: `core`'),
  },
  {
    // Java alone does not see the Kotlin half of the cycle.
    name: 'find_circular_dependencies', args: { path: javaKotlin, language: 'java' },
    text: lines(
      '# Circular Dependencies',
      '',
      'No circular dependencies found.'),
  },
  {
    name: 'declare_dependency',
    args: { path: declaredAcross, from: 'api::com::acme::api::Client', to: 'cli::com::acme::cli::Main', via: 'reflection' },
    text: lines(
      '# Dependency declared',
      '',
      '`api::com::acme::api::Client` → `cli::com::acme::cli::Main` via reflection, saved in `velkor.json`. The graph, cycles, rules, `context` and `architecture` now include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
];

let stderr = '';
const { client, child } = await startServer(binary, 'velkor-e2e-jvm', (chunk) => { stderr += chunk; });

const describe = (check) => `${check.name} ${JSON.stringify(check.args)}`;
for (const check of checks) {
  const result = await client.callTool({ name: check.name, arguments: check.args });
  assert.equal(result.content.length, 1, describe(check));
  assert.equal(result.content[0].type, 'text', describe(check));
  assert.equal(result.content[0].text, check.text, describe(check));
  assert.equal(result.isError === true, check.isError ?? false, `error flag of ${describe(check)}`);
}

// Every tool answered on a JVM fixture.
assert.equal(new Set(checks.map((c) => c.name)).size, 12);

// What declare_dependency wrote, in the copy only.
assert.equal(
  fs.readFileSync(path.join(declared, 'velkor.yaml'), 'utf8'),
  lines('dependencies:', '- from: [shop, com, shop, Launcher]', '  to: [data, com, shop, data, Store]', '  via: reflection'));
assert.deepEqual(JSON.parse(fs.readFileSync(path.join(declaredAcross, 'velkor.json'), 'utf8')).dependencies, [
  { from: ['api', 'com', 'acme', 'api', 'Client'], to: ['cli', 'com', 'acme', 'cli', 'Main'], via: 'reflection' },
]);
assert.deepEqual(snapshot(), fixturesBefore, 'fixtures changed');

// The absolute Maven module is skipped with a warning naming it.
assert.match(stderr, /WARN velkor_scanner::java::package_finder: Skipping absolute project path "\/opt\/elsewhere"/);

await client.close();
if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
assert.equal(child.exitCode, 0, `exit status ${child.exitCode}; stderr:\n${stderr}`);

console.log(`velkor_mcp end-to-end JVM: ok (${checks.length} calls)`);
