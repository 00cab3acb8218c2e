#!/usr/bin/env python3
"""Writes a synthetic workspace of N source files for the load benchmark.

    make_workspace.py N OUT_DIR               plain TypeScript packages
    make_workspace.py --monorepo N OUT_DIR    a TypeScript monorepo with Vue and Svelte
    make_workspace.py --vue N OUT_DIR         the same monorepo of Vue components and stores
    make_workspace.py --gradle N OUT_DIR      a Gradle multi-project build, Java and Kotlin
    make_workspace.py --maven N OUT_DIR       a Maven multi-module build, Java and Kotlin
    make_workspace.py --go N OUT_DIR          a go.work workspace of Go modules
    make_workspace.py --dart N OUT_DIR        a workspace of Dart packages
    make_workspace.py --python N OUT_DIR      one Python package in the src/ layout
    make_workspace.py --csharp N OUT_DIR      a .NET solution of C# projects
    make_workspace.py --cargo N OUT_DIR       a Cargo workspace of Rust crates
    make_workspace.py --php N OUT_DIR         a Composer package mapped by PSR-4
    make_workspace.py --cargo-members N OUT_DIR  a Cargo workspace of N one-file crates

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

Vue: the monorepo's layout with four files in five Vue components (the
fifth a .ts store), so most of a load is spent on components.

Gradle and Maven: projects of 100 files each directly under the root,
alternately Java (src/main/java, .java) and Kotlin (src/main/kotlin, .kt),
packages com.bench.p<i>.m<k> of 10 files. Each file imports 2 to 4 classes of
its own project, now and then one of a project it depends on (always an
earlier one), and outside libraries under com. and org.; Gradle projects
declare their dependencies in build.gradle.kts, Maven modules in their pom.

Go: a go.work of modules example.com/bench/mod-<i>, 100 files each in
package directories of 10 files. Each file imports 1 to 3 earlier package
directories of its module, now and then a package of an earlier module, and
a few standard-library packages, then carries 30 to 90 lines of code.

Dart: packages pkg_<i> with a pubspec.yaml listing earlier packages, 100
files each under lib/src/mod_<k>. Each file imports 2 to 4 earlier files by
relative URI, now and then a file of an earlier package by package: URI, a
dart: library and an outside package; every tenth file exports a sibling and
every twentieth loads one deferred.

Python: pyproject.toml names the package bench; its modules lie under
src/bench/sub_<p>/mod_<d>/file_<i>.py, 100 files to a subpackage. Each file
imports 2 to 4 earlier siblings (absolute and relative), now and then a module
of an earlier subpackage, a standard-library module and an outside one, and
loads one module with importlib.import_module.

C#: Bench.sln lists src/Proj<p>/Proj<p>.csproj, 100 files to a project, each
in the namespace Bench.Proj<p>.Mod<d>. Files use System namespaces, sibling
namespaces of their own project and namespaces of earlier projects, with
global usings and aliases now and then.

Cargo: a virtual workspace of crates named crate-<i> (written crate_<i> in
the source) under crates/, 100 .rs files each: src/lib.rs declares mod_0 to
mod_8, each a mod.rs directory module declaring its ten file_<k>.rs. Files use
earlier files of their crate through crate::, super:: and use groups, now
and then an item of an earlier crate and the standard library, then carry 30
to 90 lines of ordinary code with qualified paths in it.

PHP: composer.json maps App\\ to src/ (PSR-4); files src/Mod<d>/File<i>.php,
100 to a directory, each in the namespace App\\Mod<d> with one class. Each
file uses 2 to 4 classes of earlier directories, now and then a group use of
two, and outside Illuminate\\ classes, then carries 30 to 90 lines of code.

Cargo members: a virtual workspace of N crates member-<i> under members/,
each a manifest naming up to two earlier members as dependencies and a
src/lib.rs that re-exports an item of one of them and uses another; the
number of packages, not of files, is what grows.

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
# The same for the Vue workspace.
VUE_KINDS = ["vue"] * 4 + ["ts"]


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


def mono_kind(i, kinds=MONO_KINDS):
    return kinds[i % len(kinds)]


def mono_imports(rng, p, i, rel, deps, dynamic, kinds=MONO_KINDS):
    """Import lines of file i of package p (TypeScript syntax)."""
    def mono_kind(j):
        return kinds[j % len(kinds)]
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


def monorepo(count, out_dir, kinds=MONO_KINDS):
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
            kind = mono_kind(i, kinds)
            imports = mono_imports(rng, p, i, rel, deps, app, kinds)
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


# --- Gradle and Maven -----------------------------------------------------------

JVM_EXTERNALS = ["com.google.common.collect.ImmutableList", "org.slf4j.Logger", "com.fasterxml.jackson.databind.ObjectMapper",
                 "org.apache.commons.lang3.StringUtils", "java.util.List", "kotlin.collections.Map"]


def jvm_class(p, i):
    return f"com.bench.p{p}.m{i // FILES_PER_DIR}", f"C{i}"


def java_file(rng, p, i, imports):
    package, name = jvm_class(p, i)
    lines = [f"package {package};", ""]
    lines += [f"import {target};" for target in imports if not target.startswith("kotlin.")]
    lines += ["", "/**", f" * Generated class {name}.", " */", f"public class {name} {{", "    private int total;", ""]
    target = rng.randint(30, 90)
    k = 0
    while len(lines) < target - 2:
        k += 1
        lines += [f"    public int step{k}(int count) {{", f"        for (int i = 0; i < count; i += {k}) {{",
                  f"            total += i * {k}; // step {k}", "        }", "        return total;", "    }", ""]
    lines.append("}")
    return lines


def kotlin_file(rng, p, i, imports):
    package, name = jvm_class(p, i)
    lines = [f"package {package}", ""]
    lines += [f"import {target}" for target in imports]
    lines += ["", f"class {name} {{", "    private var total = 0", ""]
    target = rng.randint(30, 90)
    k = 0
    while len(lines) < target - 2:
        k += 1
        lines += [f"    fun step{k}(count: Int): Int {{", f"        for (i in 0 until count step {k}) {{",
                  f"            total += i * {k} // step {k}", "        }", "        return total", "    }", ""]
    lines.append("}")
    return lines


def jvm_build(count, out_dir, gradle):
    rng = random.Random(count * 7 + (1 if gradle else 2))
    projects = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    os.makedirs(out_dir, exist_ok=True)
    names = [f"p-{p}" for p in range(projects)]
    if gradle:
        write(os.path.join(out_dir, "settings.gradle.kts"),
              ['rootProject.name = "bench"', "", "include("] + [f'    ":{n}",' for n in names[:-1]] + [f'    ":{names[-1]}"', ")"])
        write(os.path.join(out_dir, "build.gradle.kts"), ['plugins {', '    kotlin("jvm") version "1.9.22" apply false', '}'])
    else:
        write(os.path.join(out_dir, "pom.xml"),
              ['<?xml version="1.0" encoding="UTF-8"?>', "<project>", "  <groupId>com.bench</groupId>",
               "  <artifactId>bench</artifactId>", "  <packaging>pom</packaging>", "  <modules>"]
              + [f"    <module>{n}</module>" for n in names] + ["  </modules>", "</project>"])
    written = 0
    for p in range(projects):
        kotlin = p % 2 == 1
        deps = sorted({rng.randrange(p) for _ in range(3)}) if p > 0 else []
        project_dir = os.path.join(out_dir, names[p])
        if gradle:
            write(os.path.join(project_dir, "build.gradle.kts"),
                  ["dependencies {"] + [f'    implementation(project(":{names[d]}"))' for d in deps]
                  + ['    implementation("com.google.guava:guava:33.0.0-jre")', '    testImplementation("junit:junit:4.13.2")', "}"])
        else:
            write(os.path.join(project_dir, "pom.xml"),
                  ["<project>", "  <artifactId>" + names[p] + "</artifactId>", "  <dependencies>"]
                  + [f"    <dependency><groupId>com.bench</groupId><artifactId>{names[d]}</artifactId></dependency>" for d in deps]
                  + ["    <dependency><groupId>com.google.guava</groupId><artifactId>guava</artifactId></dependency>",
                     "  </dependencies>", "</project>"])
        in_project = min(FILES_PER_PACKAGE, count - written)
        source_root = os.path.join(project_dir, "src", "main", "kotlin" if kotlin else "java")
        for i in range(in_project):
            imports = []
            for j in sorted(rng.sample(range(i), min(i, rng.randint(2, 4)))):
                package, name = jvm_class(p, j)
                imports.append(f"{package}.{name}")
            if deps and rng.random() < 0.3:
                package, name = jvm_class(rng.choice(deps), rng.randrange(FILES_PER_PACKAGE // 2))
                imports.append(f"{package}.{name}")
            imports += rng.sample(JVM_EXTERNALS, rng.randint(1, 2))
            package, name = jvm_class(p, i)
            make = kotlin_file if kotlin else java_file
            extension = ".kt" if kotlin else ".java"
            write(os.path.join(source_root, *package.split("."), name + extension), make(rng, p, i, imports))
            written += 1
    kind = "Gradle" if gradle else "Maven"
    print(f"{written} files in {projects} {kind} projects under {out_dir}")
# --- Go and Dart -------------------------------------------------------------

GO_STD = ["fmt", "strings", "os", "sort", "errors", "encoding/json", "net/http", "sync"]


def go_body(rng, name, lines):
    out = [f"type {name}Options struct {{", "\tID    string", "\tCount int", "}", ""]
    out.append(f"func {name}(options {name}Options) int {{")
    out.append("\ttotal := 0")
    while len(out) < lines - 3:
        k = rng.randint(1, 9)
        out.append(f"\tfor i := 0; i < options.Count; i += {k} {{")
        out.append(f"\t\ttotal += i*{k} + len(options.ID) // step {k}")
        out.append("\t}")
    out.append("\treturn total")
    out.append("}")
    return out


def go_workspace(count, out_dir):
    rng = random.Random(count * 11 + 3)
    modules = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    dirs = FILES_PER_PACKAGE // FILES_PER_DIR
    os.makedirs(out_dir, exist_ok=True)
    write(os.path.join(out_dir, "go.work"),
          ["go 1.22", "", "use ("] + [f"\t./mod-{m}" for m in range(modules)] + [")"])
    written = 0
    for m in range(modules):
        mod_dir = os.path.join(out_dir, f"mod-{m}")
        in_module = min(FILES_PER_PACKAGE, count - written)
        deps = sorted({rng.randrange(m) for _ in range(3)}) if m > 0 else []
        write(os.path.join(mod_dir, "go.mod"),
              [f"module example.com/bench/mod-{m}", "", "go 1.22", "", "require ( // workspace modules"] +
              [f"\texample.com/bench/mod-{d} v0.0.0" for d in deps] + [")"])
        for i in range(in_module):
            k = i // FILES_PER_DIR
            imports = sorted({f"example.com/bench/mod-{m}/pkg_{rng.randrange(k)}" for _ in range(rng.randint(1, 3))}
                             if k > 0 else set())
            if deps and rng.random() < 0.3:
                imports.append(f"example.com/bench/mod-{rng.choice(deps)}/pkg_{rng.randrange(dirs)}")
            imports += sorted(rng.sample(GO_STD, rng.randint(1, 3)))
            lines = [f"package pkg_{k}", "", "import ("] + [f'\t_ "{path}"' for path in imports] + [")", ""]
            lines.extend(go_body(rng, f"F{i}", rng.randint(30, 90)))
            write(os.path.join(mod_dir, f"pkg_{k}", f"file_{i}.go"), lines)
            written += 1
    print(f"{written} files in {modules} modules under {out_dir}")


def dart_body(rng, name, lines):
    out = [f"class {name}Options {{", "  final String id;", "  final int count;",
           f"  const {name}Options(this.id, this.count);", "}", ""]
    out.append(f"int {name}({name}Options options) {{")
    out.append("  var total = 0;")
    while len(out) < lines - 3:
        k = rng.randint(1, 9)
        out.append(f"  for (var i = 0; i < options.count; i += {k}) {{")
        out.append(f"    total += i * {k} + options.id.length; // step {k}")
        out.append("  }")
    out.append("  return total;")
    out.append("}")
    return out


def dart_workspace(count, out_dir):
    rng = random.Random(count * 13 + 5)
    packages = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    os.makedirs(out_dir, exist_ok=True)
    written = 0
    for p in range(packages):
        pkg_dir = os.path.join(out_dir, "packages", f"pkg_{p}")
        in_package = min(FILES_PER_PACKAGE, count - written)
        deps = sorted({rng.randrange(p) for _ in range(3)}) if p > 0 else []
        write(os.path.join(pkg_dir, "pubspec.yaml"),
              [f"name: pkg_{p}", "environment:", "  sdk: '>=3.0.0 <4.0.0'", "dependencies:", "  http: ^1.2.0"] +
              [f"  pkg_{d}:\n    path: ../pkg_{d}" for d in deps])
        for i in range(in_package):
            rel = "lib/src/" + file_path(p, i)
            lines = ["import 'dart:async';"]
            for j in sorted(rng.sample(range(i), min(i, rng.randint(2, 4)))):
                lines.append(f"import '{relative_import(rel, 'lib/src/' + file_path(p, j))}.dart';")
            if deps and rng.random() < 0.3:
                d = rng.choice(deps)
                lines.append(f"import 'package:pkg_{d}/src/{file_path(d, rng.randrange(FILES_PER_PACKAGE))}.dart' as other;")
            lines.append("import 'package:http/http.dart' as http;")
            if i > 0 and i % 10 == 0:
                lines.append(f"export '{relative_import(rel, 'lib/src/' + file_path(p, i - 1))}.dart';")
            if i > 0 and i % 20 == 0:
                lines.append(f"import '{relative_import(rel, 'lib/src/' + file_path(p, i - 2))}.dart' deferred as lazy;")
            lines.append("")
            lines.extend(dart_body(rng, f"f{i}", rng.randint(30, 90)))
            write(os.path.join(pkg_dir, rel + ".dart"), lines)
            written += 1
    print(f"{written} files in {packages} packages under {out_dir}")


# --- Python and C# ----------------------------------------------------------

def python_body(rng, name, lines):
    out = [f"class {name.title()}:", f'    """A generated module."""', "", "    def __init__(self, count):",
           "        self.count = count", ""]
    while len(out) < lines - 2:
        k = rng.randint(1, 9)
        out.append(f"    def step_{len(out)}(self, value):")
        out.append(f"        # step {k}")
        out.append(f"        return [value * i + {k} for i in range(self.count)]")
        out.append("")
    out.append("    def total(self):")
    out.append("        return sum(range(self.count))")
    return out


def python(count, out_dir):
    rng = random.Random(count)
    subpackages = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    write(os.path.join(out_dir, "pyproject.toml"),
          ["[project]", 'name = "bench"', 'dependencies = ["requests>=2", "attrs"]'])
    write(os.path.join(out_dir, "src", "bench", "__init__.py"), [""])
    written = 0
    for p in range(subpackages):
        sub = f"sub_{p}"
        in_sub = min(FILES_PER_PACKAGE, count - written)
        write(os.path.join(out_dir, "src", "bench", sub, "__init__.py"), [""])
        for i in range(in_sub):
            d = i // FILES_PER_DIR
            if i % FILES_PER_DIR == 0:
                write(os.path.join(out_dir, "src", "bench", sub, f"mod_{d}", "__init__.py"), [""])
            lines = ["import os", "import json", f"import {rng.choice(['requests', 'attrs', 'numpy'])}", ""]
            for j in sorted({rng.randrange(i) for _ in range(rng.randint(2, 4))} if i > 0 else set()):
                jd = j // FILES_PER_DIR
                if jd == d and rng.random() < 0.5:
                    lines.append(f"from . import file_{j}")
                elif rng.random() < 0.5:
                    lines.append(f"from ..mod_{jd} import file_{j}")
                else:
                    lines.append(f"import bench.{sub}.mod_{jd}.file_{j}")
            if p > 0 and rng.random() < 0.3:
                q = rng.randrange(p)
                lines.append(f"from bench.sub_{q}.mod_0.file_0 import File_0")
            lines.append("import importlib")
            lines.append(f"plugin = importlib.import_module('bench.{sub}.mod_0.file_0')")
            lines.append("")
            lines += python_body(rng, f"file_{i}", rng.randint(30, 90))
            write(os.path.join(out_dir, "src", "bench", sub, f"mod_{d}", f"file_{i}.py"), lines)
            written += 1
    print(f"{written} files in {subpackages} subpackages under {out_dir}")


def csharp_body(rng, name, lines):
    out = [f"public class {name}", "{", "    private int _count;", ""]
    while len(out) < lines - 2:
        k = rng.randint(1, 9)
        out.append(f"    public int Step{len(out)}(int value)")
        out.append("    {")
        out.append(f"        // step {k}")
        out.append(f"        return value * {k} + _count;")
        out.append("    }")
    out.append("}")
    return out


def csharp(count, out_dir):
    rng = random.Random(count)
    projects = max(1, (count + FILES_PER_PACKAGE - 1) // FILES_PER_PACKAGE)
    sln = ["Microsoft Visual Studio Solution File, Format Version 12.00"]
    written = 0
    for p in range(projects):
        name = f"Proj{p}"
        sln.append(f'Project("{{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}}") = "{name}", "src\\{name}\\{name}.csproj", '
                   f'"{{00000000-0000-0000-0000-{p:012d}}}"')
        sln.append("EndProject")
        deps = sorted({rng.randrange(p) for _ in range(3)}) if p > 0 else []
        project = ['<Project Sdk="Microsoft.NET.Sdk">', "  <ItemGroup>"]
        project += [f'    <ProjectReference Include="..\\Proj{q}\\Proj{q}.csproj" />' for q in deps]
        project += ['    <PackageReference Include="Newtonsoft.Json" Version="13.0.3" />', "  </ItemGroup>", "</Project>"]
        write(os.path.join(out_dir, "src", name, f"{name}.csproj"), project)
        in_project = min(FILES_PER_PACKAGE, count - written)
        for i in range(in_project):
            d = i // FILES_PER_DIR
            lines = ["using System;", "using System.Collections.Generic;", "using Newtonsoft.Json;"]
            for j in sorted({rng.randrange(d) for _ in range(2)} if d > 0 else set()):
                lines.append(f"using Bench.{name}.Mod{j};")
            for q in deps:
                if rng.random() < 0.5:
                    lines.append(f"using Bench.Proj{q}.Mod{rng.randrange(FILES_PER_DIR)};")
            if rng.random() < 0.1:
                lines.insert(0, f"global using Bench.{name}.Mod0;")
            if deps and rng.random() < 0.2:
                lines.append(f"using Alias{i} = Bench.Proj{deps[0]}.Mod0.File0;")
            lines += ["", f"namespace Bench.{name}.Mod{d};", ""]
            lines += csharp_body(rng, f"File{i}", rng.randint(30, 90))
            write(os.path.join(out_dir, "src", name, f"Mod{d}", f"File{i}.cs"), lines)
            written += 1
    write(os.path.join(out_dir, "Bench.sln"), sln)
    print(f"{written} files in {projects} projects under {out_dir}")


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

# --- PHP ----------------------------------------------------------------------

def php_body(rng, name, lines):
    out = [f"final class {name}", "{", "    private int $count = 0;", ""]
    while len(out) < lines - 2:
        k = rng.randint(1, 9)
        out.append(f"    public function step{len(out)}(int $value): int")
        out.append("    {")
        out.append(f"        // step {k}")
        out.append(f"        return $value * {k} + $this->count;")
        out.append("    }")
    out.append("}")
    return out


def php(count, out_dir):
    rng = random.Random(count * 17 + 7)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "composer.json"), "w") as f:
        json.dump({"name": "bench/app", "autoload": {"psr-4": {"App\\": "src/"}}}, f, indent=2)
        f.write("\n")
    for i in range(count):
        d = i // FILES_PER_PACKAGE
        lines = ["<?php", "", "declare(strict_types=1);", "", f"namespace App\\Mod{d};", ""]
        uses = sorted({rng.randrange(i) for _ in range(rng.randint(2, 4))} if i > 0 else set())
        for j in uses:
            if j // FILES_PER_PACKAGE != d:
                lines.append(f"use App\\Mod{j // FILES_PER_PACKAGE}\\File{j};")
        if d > 0 and rng.random() < 0.2:
            e = rng.randrange(d)
            lines.append(f"use App\\Mod{e}\\{{File{e * FILES_PER_PACKAGE}, File{e * FILES_PER_PACKAGE + 1}}};")
        lines.append(f"use Illuminate\\Support\\{rng.choice(['Collection', 'Str', 'Arr'])};")
        lines.append("")
        lines += php_body(rng, f"File{i}", rng.randint(30, 90))
        write(os.path.join(out_dir, "src", f"Mod{d}", f"File{i}.php"), lines)
    print(f"{count} files under {out_dir}")


def cargo_members(count, out_dir):
    rng = random.Random(count * 17 + 3)
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "Cargo.toml"), "w") as f:
        f.write('[workspace]\nmembers = ["members/*"]\n')
    for p in range(count):
        crate_dir = os.path.join(out_dir, "members", f"member-{p}")
        deps = sorted({rng.randrange(p) for _ in range(2)}) if p > 0 else []
        os.makedirs(crate_dir, exist_ok=True)
        with open(os.path.join(crate_dir, "Cargo.toml"), "w") as f:
            f.write(f'[package]\nname = "member-{p}"\nversion = "0.1.0"\nedition = "2021"\n\n[dependencies]\n')
            for d in deps:
                f.write(f'member-{d} = {{ path = "../member-{d}" }}\n')
        lines = [f"pub use member_{d}::Item{d};" for d in deps[:1]]
        lines += [f"use member_{d}::run{d};" for d in deps[1:]]
        lines += ["", f"pub struct Item{p};", "", f"pub fn run{p}() -> usize {{ {p} }}"]
        write(os.path.join(crate_dir, "src", "lib.rs"), lines)
    print(f"{count} crates under {out_dir}")


def main():
    args = sys.argv[1:]
    if args and args[0] == "--monorepo":
        monorepo(int(args[1]), args[2])
    elif args and args[0] == "--vue":
        monorepo(int(args[1]), args[2], VUE_KINDS)
    elif args and args[0] in ("--gradle", "--maven"):
        jvm_build(int(args[1]), args[2], args[0] == "--gradle")
    elif args and args[0] == "--cargo":
        cargo(int(args[1]), args[2])
    elif args and args[0] == "--cargo-members":
        cargo_members(int(args[1]), args[2])
    elif args and args[0] == "--go":
        go_workspace(int(args[1]), args[2])
    elif args and args[0] == "--python":
        python(int(args[1]), args[2])
    elif args and args[0] == "--csharp":
        csharp(int(args[1]), args[2])
    elif args and args[0] == "--dart":
        dart_workspace(int(args[1]), args[2])
    elif args and args[0] == "--php":
        php(int(args[1]), args[2])
    else:
        plain(int(args[0]), args[1])


if __name__ == "__main__":
    main()
