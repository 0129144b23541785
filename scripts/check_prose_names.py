#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the prose names only what the repository holds, so that it cannot drift from the code unnoticed.

    python3 scripts/check_prose_names.py [DOCUMENT.md ...]

Reads README.md, docs/*.md, tests/faults/README.md, fuzz/README.md and bench/README.md (or the documents given)
and prints FILE:LINE: name: why for each name that no longer holds; fails when there is one:
  - a name in backticks that looks like a path of the repository (it contains a `/` and starts with a top-level
    entry of the repository, with `..` or with an entry of the document's own folder, or it ends in a source or
    script extension) must match a tracked file or folder: a bare file name any tracked file of that name, a path
    as given, relative to the repository's root or to the document's folder; `*` matches within a name, and a
    path without its extension (`tests/support/downloads_age`) matches the files that it is the stem of;
  - a name written as a call, `name()` or `name(arguments)`, must occur as a word in the sources (src/, tests/,
    bench/, fuzz/, tools/);
  - in a table whose header has a "Where" column, the names of that column that are not files must occur as words
    in the files that the cell names (each part of `Class::member`), or in the sources when it names none;
  - a relative link must lead to a tracked file or folder, and its `#anchor` to a heading of that document.
Names of what the build or the package makes (build*/, dist/) and names with placeholders (`<version>`, `$VAR`)
are no paths of the repository and are left alone; so are names in fenced code blocks, which are commands.
"""

import fnmatch
import os
import re
import subprocess
import sys

EXTENSIONS = (".cpp", ".h", ".sh", ".cmake", ".py", ".json", ".md", ".in", ".txt", ".patch")
SOURCE_FOLDERS = ("src/", "tests/", "bench/", "fuzz/", "tools/")
DOCUMENTS = ("README.md", "docs/*.md", "tests/faults/README.md", "fuzz/README.md", "bench/README.md")
# Files that the build or the packages make, named in the prose as such: no tracked file bears their names.
MADE_NOT_TRACKED = {"LICENSE.txt", "THIRD-PARTY.txt", "compile_commands.json", "clang-tidy.log"}

BACKTICKED = re.compile(r"`((?:[^`\n]|\n(?!\s*\n))+)`")
CALL = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_~][A-Za-z0-9_]*)*)\((.*)\)$")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_~][A-Za-z0-9_]*)*$")
LINK = re.compile(r"\]\(([^)\s]+)\)")
PLACEHOLDER = re.compile(r"(?<![A-Za-z0-9_])(NAME|FILE|DIR|BUILD_DIR|N)(?![A-Za-z0-9_])")
NOT_A_PATH = re.compile(r"[\s<>${}=,;'\"|]")


def tracked_files(root):
    listing = subprocess.run(["git", "ls-files", "-z"], cwd=root, check=True, capture_output=True, text=True)
    return [name for name in listing.stdout.split("\0") if name]


class Repository:
    def __init__(self, root):
        self.root = root
        self.files = set(tracked_files(root))
        self.folders = set()
        for name in self.files:
            parts = name.split("/")
            for depth in range(1, len(parts)):
                self.folders.add("/".join(parts[:depth]))
        self.by_base = {}
        for name in self.files:
            self.by_base.setdefault(os.path.basename(name), []).append(name)
        self.top = {name.split("/")[0] for name in self.files}
        self.texts = {}

    def text(self, name):
        if name not in self.texts:
            with open(os.path.join(self.root, name), encoding="utf-8", errors="replace") as file:
                self.texts[name] = file.read()
        return self.texts[name]

    def sources(self):
        return [name for name in self.files if name.startswith(SOURCE_FOLDERS) and name.endswith((".cpp", ".h"))]

    def matches(self, path, folder):
        """The tracked files that a name of a document in `folder` names."""
        path = PLACEHOLDER.sub("*", path)
        if "/" not in path:
            # A bare name: any tracked file of that name; one that starts with `_` or `.` is the end of names.
            pattern = "*" + path if path.startswith(("_", ".")) else path
            return [name for base, names in self.by_base.items() if fnmatch.fnmatchcase(base, pattern)
                    for name in names]
        path = path.rstrip("/")
        found = []
        for start in ("", folder):
            candidate = os.path.normpath(os.path.join(start, path)) if start else os.path.normpath(path)
            if candidate.startswith(".."):
                continue
            if candidate in self.files or candidate in self.folders:
                found.append(candidate)
            elif any(char in candidate for char in "*?["):
                found += [name for name in self.files if fnmatch.fnmatchcase(name, candidate)]
            else:
                found += [name for name in self.files
                          if name.startswith(candidate + ".") and "/" not in name[len(candidate):]]
        return found

    def has_word(self, identifier, names):
        pattern = re.compile(r"(?<![A-Za-z0-9_])" + re.escape(identifier) + r"(?![A-Za-z0-9_])")
        return any(pattern.search(self.text(name)) for name in names)

    def has_identifier(self, identifier, names):
        return all(self.has_word(part, names) for part in identifier.split("::"))


def looks_like_path(name, repository, folder):
    if NOT_A_PATH.search(name) or name.startswith(("/", "~", "-", "http")):
        return False
    if name.startswith(".") and not name.startswith(("./", "../")):
        # `.ci/run`, `.clang-format`; not a file's ending such as `.trashinfo`.
        return name.split("/")[0] in repository.top
    first = name.split("/")[0] if not name.startswith("./") else name.split("/")[1]
    if re.match(r"^(build[^/]*|dist)$", first) or name in MADE_NOT_TRACKED:
        return False
    if "/" in name:
        in_folder = os.path.normpath(os.path.join(folder, first)) if folder else first
        if first == ".." or first in repository.top or in_folder in repository.folders or in_folder in repository.files:
            return True
    return name.endswith(EXTENSIONS)


def slug(heading):
    """The anchor that GitHub gives a heading."""
    text = re.sub(r"[`*]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(repository, document):
    return {slug(line.lstrip("#")) for line in repository.text(document).splitlines() if re.match(r"^#{1,6} ", line)}


def where_cells(lines):
    """(line number, first cell, cell) for the cells of each table's "Where" column."""
    column = None
    for number, line in enumerate(lines, 1):
        if not line.startswith("|"):
            column = None
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if column is None:
            column = cells.index("Where") if "Where" in cells else -1
        elif column >= 0 and column < len(cells) and not re.match(r"^-+$", cells[column]):
            yield number, cells[0], cells[column]


def check(repository, document):
    problems = []
    folder = os.path.dirname(document)
    lines = repository.text(document).splitlines()
    # Fenced code blocks are commands: blanked, so that the lines keep their numbers. A name in backticks may run
    # over a line's end, as Markdown lets it.
    prose, fenced = [], False
    for line in lines:
        starts_fence = line.lstrip().startswith("```")
        prose.append("" if fenced or starts_fence else line)
        fenced = fenced != starts_fence
    text = "\n".join(prose)
    for found in BACKTICKED.finditer(text):
        number = text.count("\n", 0, found.start()) + 1
        name = " ".join(found.group(1).split())
        call = CALL.match(name)
        if call:
            if not repository.has_identifier(call.group(1), repository.sources()):
                problems.append((number, name, "no such function or type in the sources"))
        elif looks_like_path(name, repository, folder) and not repository.matches(name, folder):
            problems.append((number, name, "no tracked file or folder of that name"))
    for found in LINK.finditer(text):
        number, target = text.count("\n", 0, found.start()) + 1, found.group(1)
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        linked = os.path.normpath(os.path.join(folder, path)) if path else document
        if linked != document and linked not in repository.files and linked not in repository.folders:
            problems.append((number, target, "the link leads to no tracked file"))
        elif anchor and linked.endswith(".md") and anchor not in anchors(repository, linked):
            problems.append((number, target, "the link's anchor is no heading of " + linked))
    rows = set()
    for number, first, cell in where_cells(lines):
        names = BACKTICKED.findall(cell)
        files = [match for name in names if name.endswith(EXTENSIONS) for match in repository.matches(name, folder)]
        # A row of a mutant points where its patch changes the code.
        mutant = BACKTICKED.match(first)
        patch = os.path.join(folder, "mutants", mutant.group(1) + ".patch") if mutant else ""
        if patch in repository.files:
            rows.add(patch)
            for changed in re.findall(r"^\+\+\+ b/(\S+)", repository.text(patch), re.MULTILINE):
                if changed not in files:
                    problems.append((number, cell, f"names no {changed}, which {patch} changes"))
        for name in names:
            identifier = name[:-2] if name.endswith("()") else name
            if name.endswith(EXTENSIONS) or not IDENTIFIER.match(identifier):
                continue
            if not repository.has_identifier(identifier, files or repository.sources()):
                where = ", ".join(sorted(files)) if files else "the sources"
                problems.append((number, name, "does not occur in " + where))
    if rows:
        for patch in sorted(name for name in repository.files
                            if fnmatch.fnmatchcase(name, os.path.join(folder, "mutants", "*.patch"))):
            if patch not in rows:
                problems.append((len(lines), patch, "no row of the table names this mutant"))
    return [f"{document}:{number}: {name}: {why}" for number, name, why in problems]


def main(arguments):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    repository = Repository(root)
    # docs/*.md: the documents of docs/ itself, not of its subfolders.
    documents = arguments or sorted({name for pattern in DOCUMENTS for name in repository.files
                                     if fnmatch.fnmatchcase(name, pattern) and name.count("/") == pattern.count("/")})
    problems = [problem for document in documents for problem in check(repository, document)]
    for problem in problems:
        print(problem)
    sys.stdout.flush()
    print(f"prose names: {len(documents)} documents, {len(problems)} names that no longer hold", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
