// End-to-end: the official MCP TypeScript SDK starts the built server and
// calls the tools on the Python and C# fixture workspaces, comparing the
// main answers whole.
//
//   node sdk_pycs.mjs <path to velkor_mcp>
//
// py_src_layout: package shop under src/, with absolute, relative and
//   importlib imports; cart ↔ orders, payments ↔ plugins and, one level
//   deeper, payments::gateway ↔ plugins::loader form loops.
// py_import_cycles: `from P import n` names the submodule P.n, else P's
//   __init__: fmt::__init__ ↔ fmt::concurrency, and driver → parse →
//   pytree → pygram → driver through `from . import parse` and
//   `from .pgen import driver`.
// cs_solution: Shop.sln with Api, Core and Data; Core ↔ Data form a loop
//   through their namespaces; generated files and obj/ are left out.
// py_pyproject_workspace, py_flat_requirements and cs_loose_project: fewer
//   answers compared whole, but every tool answers on them too.
//
// declare_dependency only ever writes into copies in a temporary folder;
// the fixtures are checked to be unchanged at the end.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startServer } from './mcp_server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../../..');

const binary = process.argv[2];
assert.ok(binary, 'usage: node sdk_pycs.mjs <velkor_mcp>');

const fixtures = path.join(root, 'tests', 'fixtures');
const python = path.join(fixtures, 'py_src_layout');
const flat = path.join(fixtures, 'py_flat_requirements');
const pyWorkspace = path.join(fixtures, 'py_pyproject_workspace');
const csharp = path.join(fixtures, 'cs_solution');
const loose = path.join(fixtures, 'cs_loose_project');
const cycles = path.join(fixtures, 'py_import_cycles');

const lines = (...texts) => texts.map((t) => `${t}\n`).join('');
const NO_RULES_NOTE =
  'No dependency rules are configured in `velkor.json`, so rule enforcement is off and only the structural ' +
  'cycle check ran. Define layers and rules in `velkor.json` to enable enforcement — `suggest-layers` proposes ' +
  'a ready-made, violation-free layering derived from the actual dependency graph, and the `architecture` tool ' +
  'shows the current structure.';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'velkor-e2e-pycs-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
const copyOf = (fixture, name) => {
  const target = path.join(scratch, name);
  fs.cpSync(fixture, target, { recursive: true });
  return target;
};
const pythonCopy = copyOf(python, 'python');
const csharpCopy = copyOf(csharp, 'csharp');
const pyWorkspaceCopy = copyOf(pyWorkspace, 'py-workspace');
// The folder's name is the package's name here.
const flatCopy = copyOf(flat, 'py_flat_requirements');
const looseCopy = copyOf(loose, 'loose');

const fixtureFiles = (dir) => {
  const out = {};
  for (const entry of fs.readdirSync(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const file = path.join(entry.parentPath ?? entry.path, entry.name);
    out[path.relative(dir, file)] = fs.readFileSync(file, 'utf8');
  }
  return out;
};
const declared = { python, csharp, pyWorkspace, flat, loose, cycles };
const allFixtureFiles = () => Object.fromEntries(Object.entries(declared).map(([k, dir]) => [k, fixtureFiles(dir)]));
const fixturesBefore = allFixtureFiles();

const VIEWS = (...views) => [
  '## Views', ...views.map((v) => `- ${v}`), '',
  'Pass a view name to scope this summary to one view (CLI: `--view "<name>"`, MCP: `view`).',
];
const CIRCLES = (count) =>
  `${count} found. \`check-circles --evidence\` (MCP: \`find_circular_dependencies\` with \`evidence\`) lists the ` +
  'cuts, the symbols to move and every edge inside each snarvel.';
const PYTHON_LOOPS = [
  '- shop::cart → shop::orders → shop::cart (within `shop`)',
  '  - priority: High (one level down · 14 lines, 56% of the code)',
  '- shop::payments → shop::plugins → shop::payments (within `shop`)',
  '  - priority: High (one level down · 9 lines, 36% of the code)',
  '- Snarvel of 3 modules (within `shop`, finer view of snarvel 2): shop::payments::gateway, ' +
    'shop::plugins::hooks, shop::plugins::loader',
  '  - representative loop: shop::payments::gateway → shop::plugins::loader → shop::payments::gateway',
  '  - priority: High (deeper inside · 9 lines, 36% of the code)',
  '  - suggested cuts to dissolve the snarvel (2 loops):',
  '    - cut shop::plugins::loader → shop::payments::gateway — breaks 1 of 2 loops, 0 references',
  '    - cut shop::plugins::loader → shop::plugins::hooks — breaks 1 of 2 loops, 0 references',
];

// Each check: the tool, its arguments, and the whole answer text.
const exact = [
  {
    name: 'architecture', args: { path: python },
    text: lines(
      '# Architecture', '',
      '## Packages', '- shop (25 LOC)', '',
      '## Hotspots',
      '- Most imports (fan-out): cart (2), payments::gateway (2), plugins::loader (2), orders (1), plugins::hooks (1)',
      '- Most imported (fan-in): plugins::loader (2), pricing (2), cart (1), orders (1), payments::gateway (1)',
      '- Largest files: cart (8 LOC), orders (6 LOC), plugins::loader (5 LOC), payments::gateway (3 LOC), pricing (2 LOC)',
      '',
      '## Circular dependencies', CIRCLES(3), '',
      ...VIEWS('Within packages (built-in)')),
  },
  {
    name: 'find_circular_dependencies', args: { path: python },
    text: lines(
      '# Circular Dependencies', '',
      'Found 3 circular dependencies.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.',
      'Numbered in the order listed. A finer view shows an earlier snarvel one level deeper; ' +
        'symbols already suggested there are left out.', '',
      ...PYTHON_LOOPS),
  },
  {
    // A nested module reached by an absolute import names its own block.
    name: 'explain_dependency', args: { path: python, from: 'shop::plugins::hooks', to: 'shop::plugins::loader' },
    text: lines(
      '# Dependency evidence: shop::plugins::hooks → shop::plugins::loader', '',
      '1 reference(s) from 0 file(s).', '',
      '- shop::plugins::hooks → shop::plugins::loader: `*`'),
  },
  {
    // ... and so does a relative one that climbs a level: from ..payments import gateway.
    name: 'explain_dependency', args: { path: python, from: 'shop::plugins', to: 'shop::payments' },
    text: lines(
      '# Dependency evidence: shop::plugins → shop::payments', '',
      '1 reference(s) from 0 file(s).', '',
      '- shop::plugins::loader → shop::payments::gateway: `*`'),
  },
  {
    name: 'find_circular_dependencies', args: { path: cycles },
    text: lines(
      '# Circular Dependencies', '',
      'Found 3 circular dependencies.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.',
      'Numbered in the order listed. A finer view shows an earlier snarvel one level deeper; ' +
        'symbols already suggested there are left out.', '',
      '- Snarvel of 3 modules (within `fmt`): fmt::lib2::pgen, fmt::lib2::pygram, fmt::lib2::pytree',
      '  - representative loop: fmt::lib2::pgen → fmt::lib2::pytree → fmt::lib2::pygram → fmt::lib2::pgen',
      '  - priority: High (deeper inside · 13 lines, 50% of the code)',
      '  - suggested cuts to dissolve the snarvel (1 loops):',
      '    - cut fmt::lib2::pygram → fmt::lib2::pgen — breaks 1 of 1 loops, 0 references',
      '- Snarvel of 4 modules (within `fmt`, finer view of snarvel 1): fmt::lib2::pgen::driver, ' +
        'fmt::lib2::pgen::parse, fmt::lib2::pygram, fmt::lib2::pytree',
      '  - representative loop: fmt::lib2::pgen::driver → fmt::lib2::pgen::parse → fmt::lib2::pytree → ' +
        'fmt::lib2::pygram → fmt::lib2::pgen::driver',
      '  - priority: High (deeper inside · 12 lines, 46% of the code)',
      '  - suggested cuts to dissolve the snarvel (1 loops):',
      '    - cut fmt::lib2::pygram → fmt::lib2::pgen::driver — breaks 1 of 1 loops, 0 references',
      '- fmt::fmt::__init__ → fmt::fmt::concurrency → fmt::fmt::__init__ (within `fmt`)',
      '  - priority: High (deeper inside · 8 lines, 30% of the code)'),
  },
  {
    // The three tools agree: the loop is found, the module is in it, and its
    // existing import is no new cycle.
    name: 'check_import', args: { path: cycles, from: 'fmt::fmt::concurrency', to: 'fmt::fmt::__init__' },
    text: lines(
      '# DENIED — do not add this import: fmt::fmt::concurrency → fmt::fmt::__init__', '',
      NO_RULES_NOTE, '',
      '## Already in a cycle: fmt::fmt::concurrency → fmt::fmt::__init__', '',
      'This dependency exists already and lies on the loop:',
      'fmt::fmt::concurrency → fmt::fmt::__init__ → fmt::fmt::concurrency'),
  },
  {
    // A name of the package itself comes from its __init__, a submodule from its own file.
    name: 'explain_dependency', args: { path: cycles, from: 'fmt::fmt::cli', to: 'fmt::fmt' },
    text: lines(
      '# Dependency evidence: fmt::fmt::cli → fmt::fmt', '',
      '2 reference(s) from 0 file(s).', '',
      '- fmt::fmt::cli → fmt::fmt::__init__: `*`',
      '- fmt::fmt::cli → fmt::fmt::mode: `*`'),
  },
  {
    name: 'architecture', args: { path: pyWorkspace },
    text: lines(
      '# Architecture', '',
      '## Packages', '- alpha (5 LOC)', '- beta-tools (5 LOC)', '',
      '## Package dependencies', '- alpha → beta-tools', '- beta-tools → alpha', '',
      '## Hotspots',
      '- Most imports (fan-out): alpha::api (2), beta-tools::cli (2)',
      '- Most imported (fan-in): alpha (1), alpha::core (1), beta-tools (1), beta-tools::formatting (1)',
      '- Largest files: alpha::core (3 LOC), beta-tools::cli (3 LOC), alpha::api (2 LOC), beta-tools::formatting (2 LOC)',
      '',
      '## Circular dependencies', CIRCLES(1), '',
      ...VIEWS('Between packages (built-in)', 'Within packages (built-in)')),
  },
  {
    name: 'architecture', args: { path: csharp },
    text: lines(
      '# Architecture', '',
      '## Packages', '- Api (22 LOC)', '- Core (8 LOC)', '- Data (5 LOC)', '',
      '## Package dependencies', '- Api → Core, Data', '- Core → Data', '- Data → Core', '',
      '## Hotspots',
      '- Most imports (fan-out): Api (2), Api::MyCo::Api::Controllers::OrdersController (2), ' +
        'Api::default::GlobalUsings (1), Core (1), Core::MyCo::Core::Services::OrderService (1)',
      '- Most imported (fan-in): Core (2), Core::MyCo::Core::Services (2), Data (2), ' +
        'Core::MyCo::Core::Services::OrderService (1), Data::MyCo::Data::Stores (1)',
      '- Largest files: Api::MyCo::Api::Controllers::OrdersController (10 LOC), Api::MyCo::Api::Program (10 LOC), ' +
        'Core::MyCo::Core::Services::OrderService (8 LOC), Data::MyCo::Data::Stores::OrderStore (5 LOC), ' +
        'Api::default::GlobalUsings (2 LOC)',
      '',
      '## Circular dependencies', CIRCLES(1), '',
      ...VIEWS('Between packages (built-in)', 'Within packages (built-in)')),
  },
  {
    name: 'find_circular_dependencies', args: { path: csharp },
    text: lines(
      '# Circular Dependencies', '',
      'Found 1 circular dependency.',
      'Listed most urgent first (priority: High, Medium, Low): start with the first one.', '',
      '- Core → Data → Core (cross-package)',
      '  - priority: High (top level · 13 lines, 37% of the code)'),
  },
  {
    // A global using and an aliased using both reach the project that declares the namespace.
    name: 'explain_dependency', args: { path: csharp, from: 'Api', to: 'Core' },
    text: lines(
      '# Dependency evidence: Api → Core', '',
      '3 reference(s) from 0 file(s).', '',
      '- Api → Core: `Core`',
      '- Api::MyCo::Api::Controllers::OrdersController → Core::MyCo::Core::Services: `Services`',
      '- Api::default::GlobalUsings → Core::MyCo::Core::Services: `Services`'),
  },
  {
    name: 'architecture', args: { path: loose },
    text: lines(
      '# Architecture', '',
      '## Packages', '- Tool (12 LOC)', '',
      '## Hotspots',
      '- Most imports (fan-out): Tool::Main (1)',
      '- Most imported (fan-in): Tool::Commands (1)',
      '- Largest files: Tool::Main (7 LOC), Tool::Commands::Greet (5 LOC)',
      '',
      ...VIEWS('Within packages (built-in)')),
  },
  {
    name: 'find_circular_dependencies', args: { path: flat },
    text: lines('# Circular Dependencies', '', 'No circular dependencies found.'),
  },
];

// Every other tool answers on the same workspaces without an error.
const answers = (workspace, from, to, node) => [
  { name: 'validate', args: { path: workspace } },
  // Rules need a configuration file, which these workspaces do not have.
  { name: 'validate_rules', args: { path: workspace }, isError: true,
    text: lines('# Error', '', 'No velkor.json configuration found. Create one to define rules.') },
  { name: 'suggest_layers', args: { path: workspace } },
  { name: 'check_import', args: { path: workspace, from, to } },
  { name: 'check_dependency', args: { path: workspace, from, to } },
  { name: 'would_create_cycle', args: { path: workspace, from, to } },
  { name: 'context', args: { path: workspace, node } },
  { name: 'placement', args: { path: workspace, node } },
  { name: 'find_circular_dependencies', args: { path: workspace, evidence: true } },
];
const smoke = [
  ...answers(python, 'shop::pricing', 'shop::cart', 'shop::plugins::loader'),
  ...answers(flat, 'py_flat_requirements::app::views', 'py_flat_requirements::manage',
    'py_flat_requirements::app::routes'),
  ...answers(csharp, 'Data', 'Api', 'Api::MyCo::Api::Program'),
  ...answers(loose, 'Tool::Tool::Commands::Greet', 'Tool::Tool::Main', 'Tool::Tool::Main'),
  ...answers(pyWorkspace, 'beta-tools::formatting', 'alpha::api', 'alpha::api'),
  ...answers(cycles, 'fmt::lib2::pytree', 'fmt::lib2::pgen::grammar', 'fmt::fmt::concurrency'),
  { name: 'architecture', args: { path: flat } },
  { name: 'explain_dependency', args: { path: pyWorkspace, from: 'alpha', to: 'beta-tools' } },
  {
    name: 'explain_dependency',
    args: { path: flat, from: 'py_flat_requirements::app::routes', to: 'py_flat_requirements::app::models' },
  },
  { name: 'explain_dependency', args: { path: loose, from: 'Tool::Tool::Main', to: 'Tool::Tool::Commands' } },
  { name: 'declare_dependency', args: { path: pythonCopy, from: 'shop::pricing', to: 'shop::plugins', via: 'entry points' } },
  {
    name: 'declare_dependency',
    args: { path: csharpCopy, from: 'Data::MyCo::Data::Stores::OrderStore', to: 'Api::MyCo::Api::Program', via: 'http' },
  },
  { name: 'declare_dependency', args: { path: pyWorkspaceCopy, from: 'alpha::core', to: 'beta-tools::formatting' } },
  { name: 'declare_dependency', args: { path: flatCopy, from: 'py_flat_requirements::manage', to: 'py_flat_requirements::app::models' } },
  { name: 'declare_dependency', args: { path: looseCopy, from: 'Tool::Tool::Commands', to: 'Tool::Tool::Main', via: 'events' } },
];

let stderr = '';
const { client, child } = await startServer(binary, 'velkor-e2e-pycs', (chunk) => { stderr += chunk; });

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
for (const check of smoke) {
  const { text, isError } = await answer(check);
  if (check.text !== undefined) {
    assert.equal(text, check.text, describe(check));
    assert.equal(isError, check.isError ?? false, `error flag of ${describe(check)}`);
    continue;
  }
  assert.equal(isError, false, `${describe(check)}:\n${text}`);
  assert.ok(!text.startsWith('# Error') && text.length > 0, describe(check));
}

// A source file's path, as it stands on disk, names the block it became.
const filePaths = [
  ['context', python, 'src/shop/payments/gateway.py', 'shop::payments::gateway'],
  ['explain_dependency', python, 'src/shop/cart.py', 'shop::cart', 'shop::pricing'],
  ['context', csharp, 'src/Api/Controllers/OrdersController.cs', 'Api::MyCo::Api::Controllers::OrdersController'],
  ['check_import', csharp, 'src/Data/OrderStore.cs', 'Data::MyCo::Data::Stores::OrderStore', 'Api'],
];
for (const [name, workspace, file, module, to] of filePaths) {
  const check = { name, args: to === undefined ? { path: workspace, node: file } : { path: workspace, from: file, to } };
  const { text, isError } = await answer(check);
  assert.equal(isError, false, `${describe(check)}:\n${text}`);
  const first = text.split('\n')[0];
  assert.ok(to === undefined ? first === `# Block context: ${module}` : first.endsWith(`: ${module} → ${to}`),
    `${describe(check)}:\n${text}`);
}

// The loops found by the scan reach the validation report too.
const validated = await answer({ name: 'validate', args: { path: python } });
// (Its cuts add a pointer to check-circles.)
for (const line of PYTHON_LOOPS) {
  assert.ok(validated.text.includes(line.startsWith('    - cut ') ? `${line} (` : `${line}\n`), line);
}

// context agrees with find_circular_dependencies on a module of the loop.
const inLoop = await answer({ name: 'context', args: { path: cycles, node: 'fmt::fmt::concurrency' } });
assert.ok(inLoop.text.includes('- Cycle: participates in a circular dependency\n'), inLoop.text);

// What declare_dependency wrote, in the copies only.
const declarations = [
  [pythonCopy, 'shop::pricing', 'shop::plugins'],
  [csharpCopy, 'Data::MyCo::Data::Stores::OrderStore', 'Api::MyCo::Api::Program'],
  [pyWorkspaceCopy, 'alpha::core', 'beta-tools::formatting'],
  [flatCopy, 'py_flat_requirements::manage', 'py_flat_requirements::app::models'],
  [looseCopy, 'Tool::Tool::Commands', 'Tool::Tool::Main'],
];
for (const [copy, from, to] of declarations) {
  const written = fs.readdirSync(copy).filter((f) => f.startsWith('velkor.'));
  assert.deepEqual(written, ['velkor.yaml'], copy);
  const yaml = fs.readFileSync(path.join(copy, 'velkor.yaml'), 'utf8');
  for (const segment of [...from.split('::'), ...to.split('::')]) assert.ok(yaml.includes(segment), `${segment} in ${yaml}`);
}
assert.deepEqual(allFixtureFiles(), fixturesBefore, 'fixtures changed');

await client.close();
if (child.exitCode === null) await new Promise((resolve) => child.once('exit', resolve));
assert.equal(child.exitCode, 0, `exit status ${child.exitCode}; stderr:\n${stderr}`);

console.log(`velkor_mcp end-to-end Python and C#: ok (${exact.length + smoke.length + filePaths.length + 2} calls)`);
