#!/usr/bin/env python3
"""Writes a synthetic workspace of N source files for the load benchmark.

    make_workspace.py N OUT_DIR               plain TypeScript packages
    make_workspace.py --monorepo N OUT_DIR    a TypeScript monorepo with Vue and Svelte
    make_workspace.py --cargo N OUT_DIR       a Cargo workspace of Rust crates

Plain: about 100 files per package under packages/pkg-<i>/src, two directory
levels deep. Each file imports 2 to 4 siblings of its package (always an
earlier file, so the package graph has no accidental cycles within a package),
now and then a module of another package, and a few external libraries, then
carries 30 to 90 lines of ordinary code.

Monorepo: a pnpm workspace of @bench/* packages, 100 files each, under
packages/ (libraries) and apps/ (every tenth package). Files are .ts (55%),
.tsx (15%), .vue (15%), .svelte (10%) and .js (5%). Besides sibling and
external imports they import earlier workspace packages by name and by subpath
(@bench/lib-3/mod_1/file_12); app files also load pages with import() and
import.meta.glob. Vue components put a <script setup lang="ts"> between a
template and a style block, Svelte components a <script lang="ts"> before
their markup, so line numbers count from the top of the component.

Cargo: a virtual workspace of crates named crate-<i> (written crate_<i> in
the source) under crates/, 100 .rs files each: src/lib.rs declares mod_0 to
mod_8, each a mod.rs directory module declaring its ten file_<k>.rs. Files use
earlier files of their crate through crate::, super:: and use groups, now
and then an item of an earlier crate and the standard library, then carry 30
to 90 lines of ordinary code with qualified paths in it.

The output is the same for the same arguments on every run.
"""

import json
import os
import random
import sys

FILES_PER_PACKAGE = 100
FILES_PER_DIR = 10
EXTERNALS = ["react", "lodash", "zod", "date-fns", "rxjs", "@tanstack/query-core"]
MONO_EXTERNALS = ["vue", "svelte", "react", "lodash-es", "zod", "pinia", "@tanstack/vue-query"]
# Extension of file i of a monorepo package: a fixed cycle of 20.
MONO_KINDS = ["ts"] * 11 + ["tsx"] * 3 + ["vue"] * 3 + ["svelte"] * 2 + ["js"]


def file_path(package, index):
    return f"mod_{index // FILES_PER_DIR}/file_{index}"


def body(rng, name, lines):
    out = [f"export interface {name}Options {{", "  id: string;", "  count: number;", "}", ""]
    out.append(f"export function {name}(options: {name}Options): number {{")
    out.append("  let total = 0;")
    while len(out) < lines - 3:
        k = rng.randint(1, 9)
        out.append(f"  for (let i = 0; i < options.count; i += {k}) {{")
        out.append(f"    total += i * {k} + options.id.length; // step {k}")
        out.append("  }")
    out.append("  return total;")
    out.append("}")
    return out


def relative_import(from_rel, to_rel):
    target = os.path.relpath(to_rel, os.path.dirname(from_rel))
    return target if target.startswith(".") else "./" + target


def write(path, lines):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def plain(count, out_dir):
    rng = random.Random(count)
    packages = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "package.json"), "w") as f:
        json.dump({"name": "bench-root", "private": True, "workspaces": ["packages/*"]}, f, indent=2)
    written = 0
    for p in range(packages):
        name = f"pkg-{p}"
        pkg_dir = os.path.join(out_dir, "packages", name)
        in_package = min(FILES_PER_PACKAGE, count - written)
        deps = sorted({f"pkg-{rng.randrange(p)}" for _ in range(3)}) if p > 0 else []
        os.makedirs(pkg_dir, exist_ok=True)
        with open(os.path.join(pkg_dir, "package.json"), "w") as f:
            json.dump({"name": name, "version": "1.0.0", "main": "src/index.ts",
                       "dependencies": {d: "workspace:*" for d in deps}}, f, indent=2)
        for i in range(in_package):
            rel = file_path(p, i)
            lines = []
            for j in sorted(rng.sample(range(i), min(i, rng.randint(2, 4)))):
                lines.append(f"import {{ f{j} }} from '{relative_import(rel, file_path(p, j))}';")
            if deps and rng.random() < 0.3:
                d = rng.choice(deps)
                lines.append(f"import {{ f{rng.randrange(FILES_PER_PACKAGE // 2)} as other }} from '{d}';")
            for ext in rng.sample(EXTERNALS, rng.randint(1, 2)):
                lines.append(f"import * as ext{EXTERNALS.index(ext)} from '{ext}';")
            lines.append("")
            lines.extend(body(rng, f"f{i}", rng.randint(30, 90)))
            write(os.path.join(pkg_dir, "src", rel + ".ts"), lines)
            written += 1
    print(f"{written} files in {packages} packages under {out_dir}")


# --- monorepo -----------------------------------------------------------------

def mono_name(p):
    return f"app-{p}" if p % 10 == 9 else f"lib-{p}"


def mono_dir(p):
    return ("apps/" if p % 10 == 9 else "packages/") + mono_name(p)


def mono_kind(i):
    return MONO_KINDS[i % len(MONO_KINDS)]


def mono_imports(rng, p, i, rel, deps, dynamic):
    """Import lines of file i of package p (TypeScript syntax)."""
    lines = []
    for j in sorted(rng.sample(range(i), min(i, rng.randint(2, 4)))):
        target = relative_import(rel, file_path(p, j))
        if mono_kind(j) in ("vue", "svelte"):
            lines.append(f"import C{j} from '{target}.{mono_kind(j)}';")
        else:
            lines.append(f"import {{ f{j} }} from '{target}';")
    if deps and rng.random() < 0.5:
        d = rng.choice(deps)
        if rng.random() < 0.5:
            lines.append(f"import {{ f0 as shared{d} }} from '@bench/{mono_name(d)}';")
        else:
            j = rng.randrange(FILES_PER_PACKAGE // 2)
            while mono_kind(j) in ("vue", "svelte"):
                j += 1
            lines.append(f"import {{ f{j} as sub{d} }} from '@bench/{mono_name(d)}/{file_path(d, j)}';")
    for ext in rng.sample(MONO_EXTERNALS, rng.randint(1, 2)):
        lines.append(f"import * as ext{MONO_EXTERNALS.index(ext)} from '{ext}';")
    if rng.random() < 0.1:
        lines.append("import type { Ref } from 'vue';")
    if dynamic and i > 10 and rng.random() < 0.3:
        j = rng.randrange(i)
        suffix = f".{mono_kind(j)}" if mono_kind(j) in ("vue", "svelte") else ""
        lines.append(f"export const lazy{i} = () => import('{relative_import(rel, file_path(p, j))}{suffix}');")
    if dynamic and i % 25 == 0:
        lines.append(f"export const pages{i} = import.meta.glob('./pages/**/*.vue');")
    return lines


def vue_component(rng, name, imports):
    out = ["<template>", f'  <section class="{name}">']
    for k in range(rng.randint(4, 16)):
        out.append(f'    <div v-if="count > {k}" @click="step({k})">{{{{ label }}}} {k}</div>')
    out += ["  </section>", "</template>", "", '<script setup lang="ts">']
    out += imports
    out += ["", "const props = defineProps<{ label: string }>();", "const count = ref(0);"]
    for k in range(rng.randint(5, 25)):
        out.append(f"function step{k}(n: number) {{ count.value += n * {k}; }}")
    out += ["</script>", "", "<style scoped>", f".{name} {{ display: grid; gap: 4px; }}", "</style>"]
    return out


def svelte_component(rng, name, imports):
    out = ['<script lang="ts">'] + imports
    out += ["", "  export let label: string;", "  let count = 0;"]
    for k in range(rng.randint(5, 25)):
        out.append(f"  function step{k}(n: number) {{ count += n * {k}; }}")
    out += ["</script>", "", f'<section class="{name}">']
    for k in range(rng.randint(4, 16)):
        out.append(f"  {{#if count > {k}}}<button on:click={{() => step{k % 5}({k})}}>{{label}} {k}</button>{{/if}}")
    out += ["</section>", "", "<style>", f"  .{name} {{ display: grid; }}", "</style>"]
    return out


def tsx_body(rng, name, lines):
    out = [f"export function {name}(props: {{ label: string }}) {{"]
    while len(out) < lines - 3:
        k = rng.randint(1, 9)
        out.append(f"  const v{len(out)} = <div key=\"{k}\" className=\"c{k}\">{{props.label}} {k}</div>;")
    out += ["  return <section>{props.label}</section>;", "}"]
    return out


def js_body(rng, name, lines):
    out = [f"export function {name}(options) {{", "  let total = 0;"]
    while len(out) < lines - 2:
        k = rng.randint(1, 9)
        out.append(f"  for (let i = 0; i < options.count; i += {k}) total += i * {k};")
    out += ["  return total;", "}"]
    return out


def monorepo(count, out_dir):
    rng = random.Random(count * 7 + 1)
    packages = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "package.json"), "w") as f:
        json.dump({"name": "bench-monorepo", "private": True}, f, indent=2)
    with open(os.path.join(out_dir, "pnpm-workspace.yaml"), "w") as f:
        f.write("packages:\n  - 'packages/*'\n  - 'apps/*'\n")
    written = 0
    for p in range(packages):
        pkg_dir = os.path.join(out_dir, mono_dir(p))
        in_package = min(FILES_PER_PACKAGE, count - written)
        deps = sorted({rng.randrange(p) for _ in range(4)}) if p > 0 else []
        app = p % 10 == 9
        os.makedirs(pkg_dir, exist_ok=True)
        with open(os.path.join(pkg_dir, "package.json"), "w") as f:
            json.dump({"name": f"@bench/{mono_name(p)}", "version": "1.0.0", "type": "module",
                       "dependencies": {f"@bench/{mono_name(d)}": "workspace:*" for d in deps} | {"vue": "^3.4.0"},
                       "devDependencies": {"typescript": "^5.4.0", "vite": "^5.2.0"}}, f, indent=2)
        for i in range(in_package):
            rel = file_path(p, i)
            kind = mono_kind(i)
            imports = mono_imports(rng, p, i, rel, deps, app)
            lines_wanted = rng.randint(30, 90)
            if kind == "vue":
                text = vue_component(rng, f"c{i}", imports)
            elif kind == "svelte":
                text = svelte_component(rng, f"c{i}", ["  " + line for line in imports])
            elif kind == "tsx":
                text = imports + [""] + tsx_body(rng, f"f{i}", lines_wanted)
            elif kind == "js":
                js_imports = [line.replace("import type ", "import ") for line in imports]
                text = js_imports + [""] + js_body(rng, f"f{i}", lines_wanted)
            else:
                text = imports + [""] + body(rng, f"f{i}", lines_wanted)
            write(os.path.join(pkg_dir, "src", f"{rel}.{kind}"), text)
            written += 1
    print(f"{written} files in {packages} packages under {out_dir}")


# --- cargo --------------------------------------------------------------------

CARGO_DIRS = 9


def rust_body(rng, name, lines):
    out = [f"pub struct {name.capitalize()}Options {{", "    pub id: String,", "    pub count: usize,", "}", ""]
    out.append(f"pub fn {name}(options: &{name.capitalize()}Options) -> usize {{")
    out.append("    let mut total: usize = 0;")
    while len(out) < lines - 3:
        k = rng.randint(1, 9)
        out.append(f"    for i in (0..options.count).step_by({k}) {{")
        out.append(f"        total += i * {k} + options.id.len(); // step {k}")
        out.append("    }")
    out.append("    total")
    out.append("}")
    return out


def cargo(count, out_dir):
    rng = random.Random(count * 13 + 5)
    crates = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "Cargo.toml"), "w") as f:
        f.write('[workspace]\nmembers = ["crates/*"]\n')
    written = 0
    for p in range(crates):
        crate_dir = os.path.join(out_dir, "crates", f"crate-{p}")
        in_crate = min(FILES_PER_PACKAGE, count - written)
        deps = sorted({rng.randrange(p) for _ in range(3)}) if p > 0 else []
        os.makedirs(crate_dir, exist_ok=True)
        with open(os.path.join(crate_dir, "Cargo.toml"), "w") as f:
            f.write(f'[package]\nname = "crate-{p}"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n')
            f.write('serde = "1"\n')
            for d in deps:
                f.write(f'crate-{d} = {{ path = "../crate-{d}" }}\n')
        # lib.rs, one mod.rs per directory, the rest file modules.
        files = max(0, in_crate - 1 - CARGO_DIRS)
        dirs = min(CARGO_DIRS, max(1, (files + FILES_PER_DIR - 1) // FILES_PER_DIR)) if files else 0
        lib = [f"pub mod mod_{d};" for d in range(dirs)] + ["", "pub use crate::mod_0::file_0::f0;", ""]
        lib += rust_body(rng, "root", 20)
        write(os.path.join(crate_dir, "src", "lib.rs"), lib)
        written += 1
        per_dir = [[] for _ in range(dirs)]
        for i in range(files):
            per_dir[min(i // FILES_PER_DIR, dirs - 1)].append(i)
        for d in range(dirs):
            mod = [f"pub mod file_{i};" for i in per_dir[d]] + [""] + rust_body(rng, f"dir{d}", 12)
            write(os.path.join(crate_dir, "src", f"mod_{d}", "mod.rs"), mod)
            written += 1
        for d in range(dirs):
            for i in per_dir[d]:
                lines = ["use std::collections::HashMap;"]
                earlier = [j for j in range(i) if j // FILES_PER_DIR < dirs]
                picks = sorted(rng.sample(earlier, min(len(earlier), rng.randint(2, 4))))
                for j in picks:
                    jd = min(j // FILES_PER_DIR, dirs - 1)
                    if jd == d:
                        lines.append(f"use super::file_{j}::{{f{j}, F{j}Options}};")
                    else:
                        lines.append(f"use crate::mod_{jd}::file_{j}::f{j};")
                if deps and rng.random() < 0.3:
                    dep = rng.choice(deps)
                    lines.append(f"use crate_{dep}::mod_0::file_0::f0 as other;")
                lines.append("")
                lines.extend(rust_body(rng, f"f{i}", rng.randint(30, 90)))
                lines.append(f"pub fn table_{i}() -> HashMap<String, usize> {{ std::collections::HashMap::new() }}")
                if picks:
                    j = picks[-1]
                    jd = min(j // FILES_PER_DIR, dirs - 1)
                    lines.append(f"pub fn call_{i}() -> usize {{ crate::mod_{jd}::file_{j}::f{j}(&crate::mod_{jd}::file_{j}::F{j}Options {{ id: String::new(), count: 3 }}) }}")
                write(os.path.join(crate_dir, "src", f"mod_{d}", f"file_{i}.rs"), lines)
                written += 1
    print(f"{written} files in {crates} crates under {out_dir}")


def main():
    args = sys.argv[1:]
    if args and args[0] == "--monorepo":
        monorepo(int(args[1]), args[2])
    elif args and args[0] == "--cargo":
        cargo(int(args[1]), args[2])
    else:
        plain(int(args[0]), args[1])


if __name__ == "__main__":
    main()
