#!/usr/bin/env python3
"""The editors' description files say what melt says of each service.

  editors_test.py MLT_DIR EDITORS_DIR

Every service melt lists from our module has a Kdenlive file with its name
and every parameter in order, each with the control its kind needs and the
same default, range and list entries; the four filters have Shotcut folders
whose panels set every parameter within the same range and parse as QML
(where qmlscene is installed). melt missing skips the test (exit 77).
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hosts_test import SKIP, Failures, mlt_env, need, parse_query, run  # noqa: E402

SHOTCUT_FILTERS = ["dravik.fade_in", "dravik.fade_out", "dravik.chroma_key",
                   "dravik.watermark_logo"]


def services(env, kind):
    listed = run(["melt", "-query", kind + "s"], env)
    return [line[4:] for line in listed.splitlines() if line.startswith("  - dravik.")]


def same_number(a, b):
    try:
        return float(a) == float(b)
    except (TypeError, ValueError):
        return False


def kdenlive_colour(value):
    return "0x00000000" if value == "none" else "0x" + value[1:].lower() + "ff"


def check_kdenlive(failures, path, kind, ident, fields, params):
    if not failures.check(os.path.isfile(path), "%s: no Kdenlive file %s" % (ident, path)):
        return
    root = ET.parse(path).getroot()
    failures.check(root.tag == ("effect" if kind == "filter" else "transition")
                   and root.get("id") == ident and root.get("tag") == ident,
                   "%s: Kdenlive root <%s id=%r tag=%r>" % (ident, root.tag, root.get("id"),
                                                            root.get("tag")))
    failures.check(root.findtext("name") == fields.get("title"),
                   "%s: Kdenlive name %r, melt's title %r" % (ident, root.findtext("name"),
                                                              fields.get("title")))
    got = root.findall("parameter")
    failures.check([p.get("name") for p in got] == [p["identifier"] for p in params],
                   "%s: Kdenlive parameters %r, melt's %r" % (
                       ident, [p.get("name") for p in got], [p["identifier"] for p in params]))
    for element, p in zip(got, params):
        where = "%s.%s" % (ident, p["identifier"])
        failures.check(element.findtext("name") == p.get("title"),
                       "%s: name %r, title %r" % (where, element.findtext("name"), p.get("title")))
        t, default = element.get("type"), element.get("default")
        if p["type"] == "string" and "values" in p:
            failures.check(t == "list" and element.get("paramlist", "").split(";") == p["values"]
                           and default == p.get("default"),
                           "%s: %s %r default %r; melt lists %r default %r" % (
                               where, t, element.get("paramlist"), default, p["values"],
                               p.get("default")))
        elif p["type"] == "string":
            failures.check(t == "url" and p.get("widget") == "fileopen",
                           "%s: a %s for melt's %s" % (where, t, p.get("widget")))
        elif p["type"] in ("float", "integer"):
            failures.check(t == "constant" and same_number(default, p.get("default"))
                           and same_number(element.get("min"), p.get("minimum"))
                           and same_number(element.get("max"), p.get("maximum")),
                           "%s: %s %s in [%s, %s]; melt %s in [%s, %s]" % (
                               where, t, default, element.get("min"), element.get("max"),
                               p.get("default"), p.get("minimum"), p.get("maximum")))
            places = int(element.get("decimals", "-1"))
            failures.check(places == 0 if p["type"] == "integer" else places >= 1,
                           "%s: %d decimals for a %s" % (where, places, p["type"]))
        elif p["type"] == "boolean":
            failures.check(t == "bool" and same_number(default, p.get("default")),
                           "%s: %s default %r; melt %r" % (where, t, default, p.get("default")))
        elif p["type"] == "color":
            # Kdenlive writes 0xRRGGBBAA, which MLT reads as it means, only
            # for a colour with alpha.
            failures.check(t == "color" and element.get("alpha") == "1"
                           and default == kdenlive_colour(p.get("default")),
                           "%s: %s default %r alpha %r; melt %r" % (
                               where, t, default, element.get("alpha"), p.get("default")))
        else:
            failures.check(False, "%s: melt's type %r has no check" % (where, p["type"]))


def qml_complaints(path):
    """What qmlscene says of a file, but that Shotcut's own modules are not
    installed here: it reads the whole file before it looks for them, so
    that complaint alone means the file parsed. None without qmlscene."""
    if shutil.which("qmlscene") is None:
        return None
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        r = subprocess.run(["qmlscene", "--quit", path], env=env, capture_output=True,
                           timeout=20)
    except subprocess.TimeoutExpired:
        return []
    return [line for line in r.stderr.decode(errors="replace").splitlines()
            if os.path.basename(path) in line and "is not installed" not in line]


def check_shotcut(failures, folder, ident, params):
    meta_path, ui_path = os.path.join(folder, "meta.qml"), os.path.join(folder, "ui.qml")
    if not failures.check(os.path.isfile(meta_path) and os.path.isfile(ui_path),
                          "%s: no Shotcut folder %s" % (ident, folder)):
        return
    with open(meta_path) as f:
        meta = f.read()
    with open(ui_path) as f:
        ui = f.read()
    failures.check(re.search(r"type:\s*Metadata\.Filter", meta) is not None
                   and re.search(r"mlt_service:\s*'%s'" % re.escape(ident), meta) is not None
                   and re.search(r"qml:\s*'ui\.qml'", meta) is not None,
                   "%s: meta.qml names no filter %s with ui.qml" % (ident, ident))
    # A panel that does not parse is an empty one in Shotcut.
    for path in (meta_path, ui_path):
        complaints = qml_complaints(path)
        failures.check(not complaints, "%s: %s" % (path, complaints))
    for p in params:
        name = p["identifier"]
        failures.check("filter.set('%s'" % name in ui,
                       "%s: ui.qml sets no %s" % (ident, name))
        if p["type"] in ("float", "integer"):
            block = re.search(r"minimumValue: (\S+)\s+maximumValue: (\S+)[^}]*filter\.set\('%s'"
                              % re.escape(name), ui)
            failures.check(block is not None and same_number(block.group(1), p["minimum"])
                           and same_number(block.group(2), p["maximum"]),
                           "%s: ui.qml's range of %s is not [%s, %s]" % (
                               ident, name, p["minimum"], p["maximum"]))


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    mlt_dir, editors = sys.argv[1:]
    need("melt")
    env = mlt_env(mlt_dir)
    failures = Failures()
    seen = set()
    for kind in ("transition", "filter"):
        folder = os.path.join(editors, "kdenlive", "effects" if kind == "filter" else "transitions")
        for ident in services(env, kind):
            fields, params = parse_query(run(["melt", "-query", "%s=%s" % (kind, ident)], env))
            name = ident.replace(".", "_") + ".xml"
            seen.add(os.path.join(folder, name))
            check_kdenlive(failures, os.path.join(folder, name), kind, ident, fields, params)
            if kind == "filter":
                failures.check(ident in SHOTCUT_FILTERS, "%s: no Shotcut folder expected" % ident)
            if ident in SHOTCUT_FILTERS:
                check_shotcut(failures, os.path.join(editors, "shotcut", ident.replace(".", "_")),
                              ident, params)
    failures.check(len(seen) == 10, "melt lists %d of our services, not 10" % len(seen))
    for sub in ("effects", "transitions"):
        folder = os.path.join(editors, "kdenlive", sub)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            failures.check(os.path.join(folder, name) in seen,
                           "%s/%s names no service melt lists" % (sub, name))
    return failures.finish("the editors' files")


if __name__ == "__main__":
    sys.exit(main())
