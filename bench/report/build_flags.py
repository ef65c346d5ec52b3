#!/usr/bin/env python3
"""Prints, as JSON, how the kernels of a build tree were compiled.

    build_flags.py BUILD_DIR

Reads BUILD_DIR/CMakeCache.txt and BUILD_DIR/compile_commands.json (the
build must be configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON) and lists,
for every source under effects/, the flags that shape its code: the
optimisation level, the target and floating-point options, and the
definitions. Only the standard library is used.
"""
import json
import shlex
import subprocess
import sys
from pathlib import Path

# Flags that change the generated code; include paths, dependency files and
# output names do not.
KEEP_PREFIXES = ("-O", "-m", "-f", "-g", "-D", "-std=")


def cache(build):
    values = {}
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(("#", "//")) or "=" not in line or ":" not in line.split("=", 1)[0]:
            continue
        key, value = line.split("=", 1)
        values[key.split(":", 1)[0]] = value
    return values


def main():
    build = Path(sys.argv[1]).resolve()
    values = cache(build)
    source_dir = Path(values.get("CMAKE_HOME_DIRECTORY", values.get("dravik_SOURCE_DIR", ".")))
    compiler = values.get("CMAKE_CXX_COMPILER", "c++")
    try:
        version = subprocess.run([compiler, "--version"], capture_output=True, text=True,
                                 check=True).stdout.splitlines()[0]
    except (OSError, subprocess.CalledProcessError, IndexError):
        version = compiler
    build_type = values.get("CMAKE_BUILD_TYPE", "")
    sources = {}
    commands = build / "compile_commands.json"
    if commands.exists():
        for entry in json.loads(commands.read_text()):
            path = Path(entry["file"]).resolve()
            try:
                rel = path.relative_to(source_dir.resolve())
            except ValueError:
                continue
            if rel.parts[0] != "effects":
                continue
            args = entry.get("arguments") or shlex.split(entry["command"])
            flags = [a for a in args[1:] if a.startswith(KEEP_PREFIXES) and not a.startswith("-MF")]
            opt = [a for a in flags if a.startswith("-O")]
            # The last -O on the line is the one the compiler uses.
            sources[str(rel)] = {"flags": " ".join(flags), "opt": opt[-1] if opt else "-O0"}
    json.dump({"build_type": build_type, "compiler": version,
               "cxx_flags": values.get("CMAKE_CXX_FLAGS", ""),
               "config_flags": values.get(f"CMAKE_CXX_FLAGS_{build_type.upper()}", ""),
               "sources": sources}, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
