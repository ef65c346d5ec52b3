#!/usr/bin/env python3
"""The installer of one architecture under Wine, silently, as an
administrator's script would run it: the files land in Program Files (the
32-bit folder for x86), the module is registered in its architecture's
registry view with its server in that folder, the installed programs list
it; the C++ client creates every class through the registry and runs a
frame; the silent uninstaller then leaves no file, no entry and only the
keys that unregistration leaves by design (as the Linux module's removal
leaves them from the same class table).

usage: installer_test.py INSTALLER ARCH(x64|x86) CLIENT RENDER LINUX_MODULE WORKDIR
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_registration import export_classes_root, lower_keys, parse_reg, subtree, wine  # noqa: E402

UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dravik"
FILES = ["dravik.dll", "dravik-render.exe", "README.md", "LICENSE.txt", "uninstall.exe"]


def unix_path(windows):
    return wine("winepath", "-u", windows).stdout.decode().strip()


def uninstall_entry(view):
    r = wine("reg", "query", UNINSTALL_KEY, "/reg:" + view, check=False)
    if r.returncode != 0:
        return None
    entry = {}
    for line in r.stdout.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            entry[parts[0]] = parts[2]
    return entry


def linux_layout(render, module, workdir):
    """The keys the class table writes, and those its removal leaves."""
    reg_file = os.path.join(workdir, "linux.reg")
    if os.path.exists(reg_file):
        os.remove(reg_file)
    env = dict(os.environ, DRAVIK_REGISTRY=reg_file)
    subprocess.run([render, "register", module], env=env, check=True, capture_output=True)
    written = lower_keys(parse_reg(open(reg_file, encoding="utf-8").read()))
    subprocess.run([render, "unregister", module], env=env, check=True, capture_output=True)
    left = lower_keys(parse_reg(open(reg_file, encoding="utf-8").read()))
    roots = sorted(k for k in written
                   if not k.startswith(("typelib", "interface"))
                   and (k.count("\\") == 0 and k != "clsid"
                        or (k.startswith("clsid\\") and k.count("\\") == 1)))
    return roots, left


def main():
    installer, arch, client, render, module, workdir = sys.argv[1:7]
    view = "64" if arch == "x64" else "32"
    program_files = r"C:\Program Files" if arch == "x64" else r"C:\Program Files (x86)"
    install_dir = program_files + r"\Dravik"
    os.makedirs(workdir, exist_ok=True)
    failures = []

    def check(ok, message):
        if not ok:
            failures.append(message)
            print("FAIL: " + message)
        return ok

    roots, left = linux_layout(render, module, workdir)
    folder = unix_path(install_dir)
    if os.path.exists(folder):
        # Left by an earlier run that failed; the prefix outlives runs.
        print("note: removing %s, left by an earlier run" % install_dir)
        shutil.rmtree(folder)

    r = wine(installer, "/S", check=False)
    check(r.returncode == 0, "the installer exited with %d" % r.returncode)
    for name in FILES:
        check(os.path.isfile(os.path.join(folder, name)), "%s\\%s is not installed" % (
            install_dir, name))
    entry = uninstall_entry(view) or {}
    check(entry.get("DisplayName", "").startswith("Dravik ")
          and entry.get("UninstallString") == '"%s\\uninstall.exe"' % install_dir
          and entry.get("QuietUninstallString") == '"%s\\uninstall.exe" /S' % install_dir,
          "the installed programs' entry (/reg:%s) is %r" % (view, entry))
    registered = export_classes_root(view, workdir)
    servers = {k: v.get("") for k, v in registered.items()
               if k.endswith("\\inprocserver32") and k.rsplit("\\", 1)[0] in roots}
    check(servers, "no class of the module is registered in /reg:%s" % view)
    for key, server in sorted(servers.items()):
        server_unix = unix_path(server) if server else ""
        check(server_unix and os.path.exists(server_unix)
              and os.path.samefile(server_unix, os.path.join(folder, "dravik.dll")),
              "HKCR\\%s in /reg:%s is %r, not the installed module" % (key, view, server))

    # Every class through the registry, and a frame of each effect.
    r = subprocess.run(["wine", client], capture_output=True)
    out = r.stdout.decode(errors="replace").replace("\r\n", "\n")
    last = [line for line in out.split("\n") if line.strip()][-1:] or [""]
    check(r.returncode == 0 and last[0].endswith(" passed, 0 failed")
          and not last[0].startswith("0 "),
          "the client on the installed module: exit %d, %r" % (r.returncode, last[0]))

    # The uninstaller runs from a copy of itself and returns at once: its end
    # is seen in the folder going.
    wine(install_dir + r"\uninstall.exe", "/S", check=False)
    deadline = time.monotonic() + 60
    while os.path.exists(folder) and time.monotonic() < deadline:
        time.sleep(0.2)
    check(not os.path.exists(folder), "%s is left after the uninstaller (%s)" % (
        install_dir, sorted(os.listdir(folder)) if os.path.isdir(folder) else ""))
    check(uninstall_entry(view) is None, "the installed programs' entry is left")
    removed = export_classes_root(view, workdir)
    for root in roots:
        got, want = subtree(removed, root), subtree(left, root)
        check(got == want, "after the uninstaller HKCR\\%s holds %s, the design leaves %s" % (
            root, sorted(got), sorted(want)))

    print("installer %s: %d failures" % (arch, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
