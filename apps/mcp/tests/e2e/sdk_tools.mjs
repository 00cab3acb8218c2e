// End-to-end: the official MCP TypeScript SDK starts the built server and
// calls every tool on the small workspaces under tests/fixtures/e2e_*,
// comparing each answer text whole (only temporary paths vary from run to
// run, and they are part of the expected texts as built here).
//
//   node sdk_tools.mjs <path to velkor_mcp>
//
// e2e_layered: web (ui) -> core (domain) -> db (data), with web -> db and
//   db -> core breaking the rules, so core and db form a cycle.
// e2e_plain:   app -> lib and no configuration file.
//
// Writes (declare_dependency) and git repositories (validate with `since`)
// only ever touch copies in a temporary folder; the fixtures are checked to
// be unchanged at the end.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './mcp_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');

const binary = process.argv[2];
assert.ok(binary, 'usage: node sdk_tools.mjs <velkor_mcp>');

const fixtures = path.join(root, 'tests', 'fixtures');
const layered = path.join(fixtures, 'e2e_layered');
const plain = path.join(fixtures, 'e2e_plain');

// Every line of a report ends with "\n": lines('a', '', 'b') is "a\n\nb\n".
const lines = (...texts) => texts.map((t) => `${t}\n`).join('');
const error = (message) => `# Error\n\n${message}\n`;

const NO_RULES_NOTE =
  'No dependency rules are configured in `velkor.json`, so rule enforcement is off and only the structural ' +
  'cycle check ran. Define layers and rules in `velkor.json` to enable enforcement — `suggest-layers` proposes ' +
  'a ready-made, violation-free layering derived from the actual dependency graph, and the `architecture` tool ' +
  'shows the current structure.';
const UNKNOWN_COBOL =
  'Unknown language: cobol. Supported: rust, javascript (also typescript), php, python, kotlin, java, go, csharp, dart';

// --- Temporary copies --------------------------------------------------------

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velkor-e2e-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const copyOf = (fixture, name) => {
  const target = path.join(scratch, name);
  fs.cpSync(fixture, target, { recursive: true });
  return target;
};
const declared = copyOf(layered, 'declared'); // declare_dependency into velkor.json
const declaredPlain = copyOf(plain, 'declared_plain'); // declare_dependency creating velkor.yaml
const repo = copyOf(layered, 'repo'); // validate with `since`
const missing = path.join(scratch, 'missing'); // never created

const git = (...args) =>
  execFileSync(
    'git',
    ['-C', repo, '-c', 'user.name=velkor-e2e', '-c', 'user.email=e2e@example.invalid', '-c', 'commit.gpgsign=false',
      '-c', 'core.hooksPath=/dev/null', ...args],
    { stdio: 'pipe' },
  );
git('init', '-q');
git('add', '-A');
git('commit', '-q', '-m', 'base');
// The scratch folder is outside every repository unless TMPDIR points into one.
let scratchOutsideGit = true;
try {
  execFileSync('git', ['-C', declared, 'rev-parse', '--git-dir'], { stdio: 'pipe' });
  scratchOutsideGit = false;
} catch {}

const fixtureFiles = (dir) => {
  const out = {};
  for (const entry of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out[path.relative(dir, file)] = fs.readFileSync(file, 'utf8');
  }
  return out;
};
const fixturesBefore = { layered: fixtureFiles(layered), plain: fixtureFiles(plain) };

// --- The expected answers ---------------------------------------------------

// Each check: the tool, its arguments, and the whole answer text (or a
// pattern, for text that comes from git itself). `isError` defaults to false.
// `before` runs just before the call.
const wired = [
  // check_import: the rule verdict and the cycle check under one heading.
  {
    name: 'check_import', args: { path: layered, from: 'web::main', to: 'core::orders' },
    text: lines(
      '# ALLOWED: web::main → core::orders', '',
      '## Allowed: web::main → core::orders', '',
      'Allowed by rule ui → domain ("screens call services").', '',
      '## No cycle: web::main → core::orders is safe to add', '',
      '`web::main` is not reachable from `core::orders`, so this dependency would not close a loop.'),
  },
  {
    // A source file path is resolved to its module; the heading shows the module.
    name: 'check_import', args: { path: layered, from: 'apps/web/src/main.ts', to: 'db::store' },
    text: lines(
      '# DENIED — do not add this import: web::main → db::store', '',
      '## Denied: web::main → db::store', '',
      '`web::main` is in layer `ui`; `db::store` is in layer `data`. No rule permits ui → data. ' +
        'Allowed targets from `web::main`: domain (ui → domain).', '',
      '## No cycle: web::main → db::store is safe to add', '',
      '`web::main` is not reachable from `db::store`, so this dependency would not close a loop.'),
  },
  {
    // The rule allows it, the loop denies it.
    name: 'check_import', args: { path: layered, from: 'core::model', to: 'db::store', language: 'TypeScript' },
    text: lines(
      '# DENIED — do not add this import: core::model → db::store', '',
      '## Allowed: core::model → db::store', '',
      'Allowed by rule domain → data.', '',
      '## Would create a cycle: core::model → db::store', '',
      'Adding this edge closes the loop:',
      'core::model → db::store → core::model'),
  },
  {
    name: 'check_import', args: { path: plain, from: 'app::main', to: 'lib::util' },
    text: lines(
      '# ALLOWED (no dependency rules configured; cycle check only): app::main → lib::util', '',
      NO_RULES_NOTE, '',
      '## No cycle: app::main → lib::util is safe to add', '',
      '`app::main` is not reachable from `lib::util`, so this dependency would not close a loop.'),
  },
  {
    name: 'check_import', args: { path: plain, from: 'lib::util', to: 'app::main' },
    text: lines(
      '# DENIED — do not add this import: lib::util → app::main', '',
      NO_RULES_NOTE, '',
      '## Would create a cycle: lib::util → app::main', '',
      'Adding this edge closes the loop:',
      'lib::util → app::main → lib::util'),
  },

  // check_dependency: configuration only, endpoints shown as written.
  {
    name: 'check_dependency', args: { path: layered, from: 'ui', to: 'data' },
    text: lines(
      '## Denied: ui → data', '',
      '`web` is in layer `ui`; `db` is in layer `data`. No rule permits ui → data. ' +
        'Allowed targets from `web`: domain (ui → domain).'),
  },
  {
    name: 'check_dependency', args: { path: layered, from: 'core::orders', to: 'db' },
    text: lines('## Allowed: core::orders → db', '', 'Allowed by rule domain → data.'),
  },
  {
    name: 'check_dependency', args: { path: plain, from: 'app', to: 'lib' },
    text: lines('## Allowed: app → lib', '', 'No rules configured — all dependencies are permitted.', '', NO_RULES_NOTE),
  },

  // placement
  {
    name: 'placement', args: { path: layered, node: 'domain' },
    text: lines(
      '## Placement: domain', '',
      '- Layer: domain',
      '- May depend on:',
      '  - data (domain → data)',
      '- May be depended on by:',
      '  - ui (ui → domain)'),
  },
  {
    name: 'placement', args: { path: layered, node: 'web::main' },
    text: lines(
      '## Placement: web::main', '',
      '- Layer: ui',
      '- May depend on:',
      '  - domain (ui → domain)',
      '- May be depended on by: nothing'),
  },
  {
    name: 'placement', args: { path: plain, node: 'app' },
    text: lines(
      '## Placement: app', '',
      '- Layer: none (not in any declared layer)',
      '- May depend on: nothing',
      '- May be depended on by: nothing'),
  },

  // would_create_cycle: module paths taken as written, file paths included.
  {
    name: 'would_create_cycle', args: { path: layered, from: 'db::store', to: 'core::orders' },
    text: lines(
      '## Would create a cycle: db::store → core::orders', '',
      'Adding this edge closes the loop:',
      'db::store → core::orders → db::store'),
  },
  {
    name: 'would_create_cycle', args: { path: layered, from: 'apps/web/src/main.ts', to: 'core' },
    text: lines(
      '## No cycle: apps/web/src/main.ts → core is safe to add', '',
      '`apps/web/src/main.ts` is not reachable from `core`, so this dependency would not close a loop.'),
  },

  // explain_dependency: file:line evidence; one line per file, line and target.
  {
    name: 'explain_dependency', args: { path: layered, from: 'web', to: 'db' },
    text: lines(
      '# Dependency evidence: web → db', '',
      '1 reference(s) from 1 file(s).', '',
      '- apps/web/src/main.ts:2 → db::store: `Store`',
      "  `import { Store } from 'db/store'`"),
  },
  {
    // Endpoints without their package segment; a statement over four lines
    // is written on one.
    name: 'explain_dependency', args: { path: layered, from: 'orders', to: 'store' },
    text: lines(
      '# Dependency evidence: orders → store', '',
      '2 reference(s) from 1 file(s).', '',
      '- packages/core/src/orders.ts:1 → db::store: `Row`, `Store`',
      "  `import { Store, Row, } from 'db/store'`"),
  },
  {
    name: 'explain_dependency', args: { path: layered, from: 'db', to: 'web' },
    text: lines(
      '# Dependency evidence: db → web', '',
      'No references found. Either the dependency does not exist, or the endpoints did not match any scanned ' +
        'module (endpoints are `pkg::module` prefixes; the package segment may be omitted).'),
  },

  // context
  {
    name: 'context', args: { path: layered, node: 'core' },
    text: lines(
      '# Block context: core', '',
      '- Layer: domain',
      '- May depend on:',
      '  - data (domain → data)',
      '- May be depended on by:',
      '  - ui (ui → domain)',
      '- Cycle: participates in a circular dependency', '',
      '## Outgoing (1)', '',
      '- db::store (1 reference)', '',
      '## Incoming (2)', '',
      '- db::store (1 reference)',
      '- web::main (1 reference)', '',
      '## Blast radius (2 transitive dependents)', '',
      '- db::store',
      '- web::main'),
  },
  {
    name: 'context', args: { path: layered, node: 'packages/db/src/store.ts', direction: 'outgoing' },
    text: lines(
      '# Block context: db::store', '',
      '- Layer: data',
      '- May depend on: nothing',
      '- Cycle: no cycle involvement', '',
      '## Outgoing (1)', '',
      '- core::model (1 reference)'),
  },
  {
    name: 'context', args: { path: layered, node: 'web::main', direction: 'Incoming' },
    text: lines(
      '# Block context: web::main', '',
      '- Layer: ui',
      '- May be depended on by: nothing',
      '- Cycle: no cycle involvement', '',
      '## Incoming (0)', '',
      '## Blast radius (0 transitive dependents)', '',
      'Nothing depends on this block.'),
  },

  // declare_dependency, into copies only.
  {
    name: 'declare_dependency',
    args: { path: declared, from: 'apps/web/src/main.ts', to: 'core::model', via: 'grpc', description: 'order events' },
    text: lines(
      '# Dependency declared', '',
      '`web::main` → `core::model` via grpc, saved in `velkor.json`. The graph, cycles, rules, `context` and ' +
        '`architecture` now include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
  {
    // Same from, to and via: nothing written, whatever the description.
    name: 'declare_dependency', args: { path: declared, from: 'web::main', to: 'core::model', via: 'grpc' },
    text: lines('# Already declared', '', '`web::main` → `core::model` via grpc is already in `velkor.json`.'),
  },
  {
    name: 'declare_dependency', args: { path: declared, from: 'nosuch::x', to: 'core' },
    text: error('Not declared: `from`: no package `nosuch`'), isError: true,
  },
  {
    // The declaration now counts as an edge web::main -> core::model.
    name: 'context', args: { path: declared, node: 'core::model', direction: 'incoming' },
    text: lines(
      '# Block context: core::model', '',
      '- Layer: domain',
      '- May be depended on by:',
      '  - ui (ui → domain)',
      '- Cycle: no cycle involvement', '',
      '## Incoming (2)', '',
      '- db::store (1 reference)',
      '- web::main (1 reference)', '',
      '## Blast radius (3 transitive dependents)', '',
      '- core::orders',
      '- db::store',
      '- web::main'),
  },
  {
    // No configuration file: velkor.yaml is created. `app` alone means its root module, app::main.
    name: 'declare_dependency', args: { path: declaredPlain, from: 'lib::util', to: 'app' },
    text: lines(
      '# Dependency declared', '',
      '`lib::util` → `app`, saved in `velkor.yaml`. The graph, cycles, rules, `context` and `architecture` now ' +
        'include it; run `validate` to see whether it breaks a rule or closes a cycle.'),
  },
  {
    // app::main imports lib::util already: the declared edge back closed the loop.
    name: 'check_import', args: { path: declaredPlain, from: 'app::main', to: 'lib::util' },
    text: lines(
      '# DENIED — do not add this import: app::main → lib::util', '',
      NO_RULES_NOTE, '',
      '## Already in a cycle: app::main → lib::util', '',
      'This dependency exists already and lies on the loop:',
      'app::main → lib::util → app::main'),
  },

  // Error results of the wired tools.
  {
    name: 'check_dependency', args: { path: layered, from: 'hollow', to: 'db' },
    text: error('Layer `hollow` has no workspace paths, so it cannot be resolved.'), isError: true,
  },
  {
    name: 'placement', args: { path: layered, node: '::' },
    text: error('`::` is not a valid workspace path (expected something like `apps::web`).'), isError: true,
  },
  {
    name: 'check_import', args: { path: layered, from: 'apps/web/src/nope.ts', to: 'core' },
    text: error('`apps/web/src/nope.ts` looks like a file path, but no scanned building block has that path. ' +
      'Pass a path relative to the workspace root, or a `pkg::module` name.'),
    isError: true,
  },
  {
    name: 'context', args: { path: layered, node: 'nosuch' },
    text: error('No building block named `nosuch`. Pass a `pkg::module` name or a file path relative to the ' +
      'workspace root. Packages: core, db, web'),
    isError: true,
  },
  {
    name: 'context', args: { path: layered, node: 'core', direction: 'sideways' },
    text: error('unknown direction `sideways` (expected incoming, outgoing or both)'), isError: true,
  },
  {
    // The direction is checked before the language, and quoted lowercased.
    name: 'context', args: { path: layered, node: 'core', direction: 'SideWays', language: 'Cobol' },
    text: error('unknown direction `sideways` (expected incoming, outgoing or both)'), isError: true,
  },
  ...[
    ['check_import', { from: 'web::main', to: 'core' }],
    ['would_create_cycle', { from: 'web::main', to: 'core' }],
    ['explain_dependency', { from: 'web', to: 'core' }],
    ['context', { node: 'core' }],
    ['declare_dependency', { from: 'web::main', to: 'core' }],
  ].flatMap(([name, rest]) => [
    { name, args: { path: layered, language: 'Cobol', ...rest }, text: error(UNKNOWN_COBOL), isError: true },
    // Nothing to scan where nothing exists.
    {
      name, args: { path: missing, ...rest }, isError: true,
      text: error(`Failed to scan workspace: No supported language detected in workspace: ${missing}`),
    },
  ]),
];

const validationLayered = lines(
  '# Validation', '',
  '## Rules', '',
  'Found 2 rule violations across 2 disallowed edges.', '',
  '### Disallowed edges',
  '- web → db (1 violation)',
  '- db → core (1 violation)', '',
  '### Violations',
  '- web::main → db::store::Store',
  '  - apps/web/src/main.ts:2',
  '- db::store → core::model::Order',
  '  - packages/db/src/store.ts:1', '',
  '## Circular dependencies', '',
  'Found 1 circular dependency.',
  'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
  '- core → db → core (cross-package)',
  '  - priority: High (top level · 15 lines, 83% of the code)',
  "  - breaks a dependency rule: db → core (your rules don't allow it, so cut it first)",
  '  - packages/core/src/orders.ts:1',
  '  - packages/db/src/store.ts:1', '',
  // The declaration in velkor.json names a package that does not exist.
  '## Declared dependencies not added',
  '- web::main → payments: `to`: no package `payments`');

const cyclesLayered = lines(
  '# Circular Dependencies', '',
  'Found 1 circular dependency.',
  'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
  '- core → db → core (cross-package)',
  '  - priority: High (top level · 15 lines, 83% of the code)',
  "  - breaks a dependency rule: db → core (your rules don't allow it, so cut it first)",
  '  - packages/core/src/orders.ts:1',
  '  - packages/db/src/store.ts:1',
  '  - symbols to move into a module below their importers (the new home must not import back into the snarvel):',
  '    - `Order` from core::model, imported by db — breaks 1 of 1 loops');

const architectureHead = lines(
  '# Architecture', '',
  '## Layers',
  '- **ui**',
  '  - web',
  '- **domain**',
  '  - core',
  '- **data**',
  '  - db',
  '- **hollow**', '',
  '## Allowed dependencies',
  '- ui → domain — screens call services',
  '- domain → data', '',
  '## Packages');
const architectureModules = lines(
  '- core (domain, 8 LOC)',
  '  - model (3 LOC)',
  '  - orders (5 LOC)',
  '- db (data, 7 LOC)',
  '  - store (7 LOC)',
  '- web (ui, 3 LOC)',
  '  - main (3 LOC)');
const architecturePackageEdges = lines('', '## Package dependencies', '- core → db', '- db → core', '- web → core, db');
const architectureTail = (views) => lines(
  '',
  '## Hotspots',
  '- Most imports (fan-out): web::main (2), core::orders (1), db::store (1)',
  '- Most imported (fan-in): db::store (2), core::model (1), core::orders (1)',
  '- Largest files: db::store (7 LOC), core::orders (5 LOC), core::model (3 LOC), web::main (3 LOC)', '',
  '## Circular dependencies',
  '1 found. `check-circles --evidence` (MCP: `find_circular_dependencies` with `evidence`) lists the cuts, the ' +
    'symbols to move and every edge inside each snarvel.', '',
  '## Views',
  ...views, '',
  'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).');
const APPLY = lines(
  '', '## Apply', '',
  'The `--format json` output contains ready-to-use `layers` and `rules` for `velkor.json` (apply via ' +
    '`write-config` or accept in the desktop app). Derived from the actual dependency graph, this layering ' +
    'validates without violations.');

// The checks of the validation and architecture tools.
const reports = [
  { name: 'validate', args: { path: layered }, text: validationLayered },
  {
    name: 'validate', args: { path: plain },
    text: lines(
      '> No velkor.json found: rule check skipped, only cycles were checked.', '',
      '# Validation', '',
      '## Rules', '',
      'All 0 cross-package dependencies are allowed by the rules.', '',
      '## Circular dependencies', '',
      'No circular dependencies found.'),
  },
  { name: 'validate', args: { path: repo, since: 'HEAD' }, text: lines('# No new architecture issues since `HEAD`') },
  {
    // A change on top of HEAD: db reaches back into web.
    name: 'validate', args: { path: repo, since: 'HEAD' },
    before: () => fs.writeFileSync(path.join(repo, 'packages/db/src/retry.ts'),
      "import { checkout } from 'web/main'\n\nexport const retry = () => checkout\n"),
    text: lines(
      '# New architecture issues since `HEAD`', '',
      '## Rules', '',
      'Found 1 rule violations across 1 disallowed edge.', '',
      '### Disallowed edges',
      '- db → web (1 violation)', '',
      '### Violations',
      '- db::retry → web::main::checkout',
      '  - packages/db/src/retry.ts:1', '',
      '## Circular dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      '- Snarvel of 3 modules (cross-package): core, db, web',
      '  - representative loop: core → db → core',
      '  - priority: High (top level · 20 lines, 100% of the code)',
      "  - breaks a dependency rule: db → core (your rules don't allow it, so cut it first)",
      "  - breaks a dependency rule: db → web (your rules don't allow it, so cut it first)",
      "  - breaks a dependency rule: web → db (your rules don't allow it, so cut it first)",
      '  - packages/core/src/orders.ts:1',
      '  - packages/db/src/store.ts:1',
      '  - packages/db/src/retry.ts:1',
      '  - apps/web/src/main.ts:1',
      '  - apps/web/src/main.ts:2',
      '  - suggested cuts to dissolve the snarvel (3 loops):',
      '    - cut db → web — breaks 2 of 3 loops, 1 reference, breaks a dependency rule (run check-circles for the exact statements)',
      '    - cut db → core — breaks 1 of 3 loops, 1 reference, breaks a dependency rule (run check-circles for the exact statements)',
      '    - cut web → db — breaks 0 of 3 loops, 1 reference, breaks a dependency rule (run check-circles for the exact statements)'),
  },
  {
    name: 'validate', args: { path: repo, since: 'no-such-ref' }, isError: true,
    pattern: /^# Error\n\nFailed to scan workspace: git error: \S.*no-such-ref.*\n$/s,
  },
  ...(scratchOutsideGit
    ? [{
      name: 'validate', args: { path: declared, since: 'HEAD' }, isError: true,
      text: error('Failed to scan workspace: not a git repository'),
    }]
    : []),

  {
    name: 'validate_rules', args: { path: layered },
    text: lines(
      '# Rule Validation', '',
      'Found 2 rule violations across 2 disallowed edges.', '',
      '### Disallowed edges',
      '- web → db (1 violation)',
      '- db → core (1 violation)', '',
      '### Violations',
      '- web::main → db::store::Store',
      '  - apps/web/src/main.ts:2',
      '- db::store → core::model::Order',
      '  - packages/db/src/store.ts:1'),
  },
  {
    name: 'validate_rules', args: { path: plain }, isError: true,
    text: error('No velkor.json configuration found. Create one to define rules.'),
  },

  { name: 'find_circular_dependencies', args: { path: layered }, text: cyclesLayered },
  {
    name: 'find_circular_dependencies', args: { path: layered, evidence: true },
    text: cyclesLayered + lines(
      '', '## Edges inside each snarvel', '',
      'Numbered in the order listed above.', '',
      '### Snarvel 1 (cross-package): 2 edges, 2 references',
      '- core → db',
      "  - packages/core/src/orders.ts:1 `import { Store, Row, } from 'db/store'`",
      '- db → core',
      "  - packages/db/src/store.ts:1 `import { Order } from 'core/model'`"),
  },
  {
    name: 'find_circular_dependencies', args: { path: plain, evidence: true },
    text: lines('# Circular Dependencies', '', 'No circular dependencies found.'),
  },

  {
    name: 'architecture', args: { path: layered },
    text: architectureHead + lines('- core (domain, 8 LOC)', '- db (data, 7 LOC)', '- web (ui, 3 LOC)') +
      architecturePackageEdges + architectureTail(['- Between packages (built-in)', '- Within packages (built-in)']),
  },
  {
    name: 'architecture', args: { path: layered, depth: 1 },
    text: architectureHead + architectureModules + architecturePackageEdges +
      architectureTail(['- Between packages (built-in)', '- Within packages (built-in)']),
  },
  {
    // The built-in view, named in any case: modules, no package edges.
    name: 'architecture', args: { path: layered, view: 'within PACKAGES' },
    text: architectureHead + architectureModules +
      architectureTail(['- Between packages (built-in)', '- Within packages (built-in, shown)']),
  },
  {
    name: 'architecture', args: { path: layered, view: 'nope' }, isError: true,
    text: error('No view named "nope". Available views: Between packages, Within packages'),
  },
  {
    name: 'architecture', args: { path: plain },
    text: lines(
      '# Architecture', '',
      '## Packages',
      '- app (2 LOC)',
      '- lib (1 LOC)', '',
      '## Package dependencies',
      '- app → lib', '',
      '## Hotspots',
      '- Most imports (fan-out): app::main (1)',
      '- Most imported (fan-in): lib::util (1)',
      '- Largest files: app::main (2 LOC), lib::util (1 LOC)', '',
      '## Views',
      '- Between packages (built-in)',
      '- Within packages (built-in)', '',
      'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).'),
  },

  {
    name: 'suggest_layers', args: { path: layered },
    text: lines(
      '# Suggested layers', '',
      'Warning: the config already declares layers — applying this suggestion replaces them.', '',
      '## Layers (top → bottom)', '',
      '- **Apps**',
      '  - web (fan-in 0, fan-out 2, 3 LOC)',
      '- **Core**',
      '  - core (fan-in 2, fan-out 1, 8 LOC)',
      '  - db (fan-in 2, fan-out 1, 7 LOC)', '',
      '## Implied rules (observed dependencies only)', '',
      '- Apps → Core',
      '- Core → Core', '',
      '## Cycles sharing a layer', '',
      '- core ↔ db — mutually dependent, placed in one layer. Unsnarvel first (`check-circles`).') + APPLY,
  },
  {
    name: 'suggest_layers', args: { path: plain },
    text: lines(
      '# Suggested layers', '',
      '## Layers (top → bottom)', '',
      '- **Apps**',
      '  - app (fan-in 0, fan-out 1, 2 LOC)',
      '- **Core**',
      '  - lib (fan-in 1, fan-out 0, 1 LOC)', '',
      '## Implied rules (observed dependencies only)', '',
      '- Apps → Core') + APPLY,
  },

  ...['validate', 'validate_rules', 'find_circular_dependencies', 'architecture', 'suggest_layers'].flatMap((name) => [
    { name, args: { path: layered, language: 'Cobol' }, text: error(UNKNOWN_COBOL), isError: true },
    {
      name, args: { path: missing }, isError: true,
      text: error(`Failed to scan workspace: No supported language detected in workspace: ${missing}`),
    },
  ]),
];

// --- Running them -----------------------------------------------------------

let stderr = '';
const { client, child } = await startServer(binary, 'velkor-e2e-tools', (chunk) => { stderr += chunk; });

const describe = (check) => `${check.name} ${JSON.stringify(check.args)}`;

async function answer(check) {
  check.before?.();
  const result = await client.callTool({ name: check.name, arguments: check.args });
  // One text item and the error flag; never structured content.
  assert.deepEqual(Object.keys(result).filter((k) => k !== 'isError'), ['content'], describe(check));
  assert.equal(result.content.length, 1, describe(check));
  assert.equal(result.content[0].type, 'text', describe(check));
  return { text: result.content[0].text, isError: result.isError === true };
}

function expect(check, { text, isError }) {
  if (check.pattern) assert.match(text, check.pattern, describe(check));
  else assert.equal(text, check.text, describe(check));
  assert.equal(isError, check.isError ?? false, `error flag of ${describe(check)}`);
}

for (const check of wired) expect(check, await answer(check));

for (const check of reports) expect(check, await answer(check));

// What declare_dependency wrote, in the copies only.
const written = JSON.parse(fs.readFileSync(path.join(declared, 'velkor.json'), 'utf8'));
assert.deepEqual(written.dependencies, [
  { from: ['web', 'main'], to: ['payments'], via: 'http' },
  { from: ['web', 'main'], to: ['core', 'model'], via: 'grpc', description: 'order events' },
]);
assert.deepEqual(written.layers.map((l) => l.name), ['ui', 'domain', 'data', 'hollow']);
assert.equal(written.rules.length, 2);
assert.deepEqual(fs.readdirSync(declaredPlain).filter((f) => f.startsWith('velkor.')), ['velkor.yaml']);
assert.match(fs.readFileSync(path.join(declaredPlain, 'velkor.yaml'), 'utf8'), /lib[\s\S]*util[\s\S]*app/);
assert.deepEqual({ layered: fixtureFiles(layered), plain: fixtureFiles(plain) }, fixturesBefore, 'fixtures changed');

await client.close();
if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
assert.equal(child.exitCode, 0, `exit status ${child.exitCode}; stderr:\n${stderr}`);

console.log(`velkor_mcp end-to-end tools: ok (${wired.length + reports.length} calls)`);
