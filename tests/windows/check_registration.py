#!/usr/bin/env python3
"""regsvr32 of dravik.dll under Wine, read back through the system registry.

The expected layout is what the same class table and scripts write on Linux
(dravik-render register into a registry file), with the module's path in
place of %MODULE%: the keys under HKCR that the scripts name must read back
the same, in the module's architecture's view, with the InprocServer32
path the short form of the DLL's path; the type library must be registered
for that architecture; after regsvr32 /u none of it may be left.

usage: check_registration.py RENDER LINUX_MODULE DLL ARCH(x64|x86) WORKDIR
"""
import os
import re
import subprocess
import sys
import tempfile

LIBID = "{22A0ABB2-EE91-11D3-831C-00C04FA149F1}"


def parse_reg(text):
    """REGEDIT4 / version 5 export text -> {key path: {value name: data}}."""
    keys = {}
    current = None
    # Long binary values go on over lines that end in a backslash.
    text = re.sub(r"\\\r?\n\s*", "", text)
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            for root in ("HKEY_CLASSES_ROOT\\",):
                if current.startswith(root):
                    current = current[len(root):]
            keys.setdefault(current, {})
            continue
        if current is None or not line or line.startswith(("REGEDIT", "Windows Registry")):
            continue
        m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
        if not m:
            raise ValueError("unexpected registry line: %r" % raw)
        name = "" if m.group(1) == "@" else unescape(m.group(2))
        data = m.group(3)
        # Strings unquoted; other types (dword:, hex:) kept as written.
        if len(data) >= 2 and data[0] == '"' and data[-1] == '"':
            data = unescape(data[1:-1])
        keys[current][name] = data
    return keys


def unescape(s):
    return re.sub(r"\\(.)", r"\1", s)


def lower_keys(tree):
    """Registry names compare without regard to case."""
    return {k.lower(): {n.lower(): v for n, v in vals.items()} for k, vals in tree.items()}


def subtree(tree, root):
    prefix = root.lower() + "\\"
    return {k: v for k, v in tree.items() if k == root.lower() or k.startswith(prefix)}


def wine(*args, check=True):
    return subprocess.run(["wine", *args], capture_output=True, check=check)


def export_classes_root(view, workdir):
    """The whole classes root in one view, as one export."""
    out = os.path.join(workdir, "classes-root.reg")
    if os.path.exists(out):
        os.remove(out)
    wine("reg", "export", "HKCR", out, "/y", "/reg:" + view)
    data = open(out, "rb").read()
    text = data.decode("utf-16") if data[:2] in (b"\xff\xfe", b"\xfe\xff") else data.decode()
    return lower_keys(parse_reg(text))


def windows_path(linux_path):
    r = wine("winepath", "-w", linux_path)
    return r.stdout.decode().strip()


def main():
    render, linux_module, dll, arch, workdir = sys.argv[1:6]
    view = "64" if arch == "x64" else "32"
    syskind = "win64" if arch == "x64" else "win32"
    os.makedirs(workdir, exist_ok=True)
    failures = []

    # The layout the class table defines, as the Linux module writes it and
    # as its removal leaves it.
    reg_file = os.path.join(workdir, "linux.reg")
    if os.path.exists(reg_file):
        os.remove(reg_file)
    env = dict(os.environ, DRAVIK_REGISTRY=reg_file)
    subprocess.run([render, "register", linux_module], env=env, check=True, capture_output=True)
    expected = lower_keys(parse_reg(open(reg_file, encoding="utf-8").read()))
    subprocess.run([render, "unregister", linux_module], env=env, check=True, capture_output=True)
    left = lower_keys(parse_reg(open(reg_file, encoding="utf-8").read()))
    # The type library's own keys follow the system's layout, checked apart.
    expected = {k: v for k, v in expected.items()
                if not k.startswith(("typelib\\", "interface\\")) and k not in ("typelib", "interface")}
    # The roots the scripts create: top-level keys and the classes' keys.
    roots = sorted(k for k in expected
                   if k.count("\\") == 0 and k != "clsid" or (k.startswith("clsid\\") and k.count("\\") == 1))

    dll_long = windows_path(os.path.realpath(dll))
    r = wine("regsvr32", "/s", dll, check=False)
    if r.returncode != 0:
        failures.append("regsvr32 %s exited with %d" % (dll, r.returncode))
    short_path = None
    registered = export_classes_root(view, workdir)
    for root in roots:
        actual = subtree(registered, root)
        if not actual:
            failures.append("after regsvr32: HKCR\\%s is missing (/reg:%s)" % (root, view))
            continue
        want = subtree(expected, root)
        for key, values in want.items():
            if key not in actual:
                failures.append("after regsvr32: missing key HKCR\\%s" % key)
                continue
            got = actual[key]
            for name, data in values.items():
                if name == "" and key.endswith("\\inprocserver32"):
                    # %MODULE%: the DLL's short path; the same file as its long one.
                    value = got.get(name, "")
                    if short_path is None:
                        short_path = value
                    if value != short_path or not value:
                        failures.append("HKCR\\%s: server path %r differs" % (key, value))
                    continue
                if got.get(name) != data:
                    failures.append("HKCR\\%s value %r: %r, expected %r" % (key, name or "@", got.get(name), data))
            extra = set(got) - set(values)
            if extra:
                failures.append("HKCR\\%s has values the scripts do not write: %s" % (key, sorted(extra)))
        extra_keys = set(actual) - set(want)
        if extra_keys:
            failures.append("keys the scripts do not write: %s" % sorted(extra_keys))
    if short_path is not None:
        # The short form names the same file.
        unix = wine("winepath", "-u", short_path, check=False).stdout.decode().strip()
        if not unix or not os.path.exists(unix) or not os.path.samefile(unix, dll):
            failures.append("server path %r is not the DLL %r" % (short_path, dll_long))
        # Where a folder's name is no 8.3 name, the short form differs.
        folders = dll_long.split("\\")[1:-1]
        if any(len(f) > 8 or "." in f or " " in f for f in folders) and short_path.lower() == dll_long.lower():
            failures.append("server path %r is the long path, not the short one" % short_path)
    tl_key = "TypeLib\\%s\\1.0\\0\\%s" % (LIBID, syskind)
    if tl_key.lower() not in registered:
        failures.append("the type library is not registered for %s (HKCR\\%s)" % (syskind, tl_key))

    r = wine("regsvr32", "/s", "/u", dll, check=False)
    if r.returncode != 0:
        failures.append("regsvr32 /u %s exited with %d" % (dll, r.returncode))
    # What the scripts keep (NoRemove keys that other classes' entries
    # still hold) stays as on Linux; everything else is gone.
    removed = export_classes_root(view, workdir)
    for root in roots:
        want = subtree(left, root)
        got = subtree(removed, root)
        if got != want:
            failures.append("after regsvr32 /u: HKCR\\%s holds %s, expected %s" % (root, sorted(got), sorted(want)))
    if tl_key.lower() in removed:
        failures.append("after regsvr32 /u: HKCR\\%s is still there" % tl_key)

    for f in failures:
        print("FAIL:", f)
    print("%d keys checked under %d roots, %d failures" % (len(expected), len(roots), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
