#!/usr/bin/env python3
"""Writes the editors' own description files from the MLT metadata of the
services, so that each setting has the control it needs in their panels:

  kdenlive/effects/NAME.xml, kdenlive/transitions/NAME.xml   (Kdenlive)
  shotcut/NAME/meta.qml, shotcut/NAME/ui.qml                 (Shotcut's filters)

usage: generate.py OUTPUT_FOLDER METADATA...   (.yml files, or folders of them)

Kdenlive makes a fixed hidden value of a string with a list of values and
drops a string without a default, and Shotcut lists only filters with a QML
folder of their own: these files give the pattern its list, the logo its
file field and the four filters their panels.
"""

import json
import os
import re
import sys
from xml.sax.saxutils import escape, quoteattr

import yaml

# Where on its clip each Shotcut filter whose progress runs over its own
# length sits: from the clip's start or up to its end. Shotcut has no
# transitions of a module's own, so only the filters get a folder.
SHOTCUT_SPANS = {
    "dravik.fade_in": "start",
    "dravik.fade_out": "end",
    "dravik.chroma_key": "start",
    "dravik.watermark_logo": None,
}

# Decimals a fraction is edited with; more where a value in the metadata
# needs them.
FRACTION_DECIMALS = 3


class MetadataError(Exception):
    pass


# A plain value holding ": ", which MLT's reader takes whole (it splits a
# line at its first ": ") and a strict YAML reader refuses.
PLAIN_WITH_COLON = re.compile(r"^(\s*(?:- )?[A-Za-z0-9_]+): ([^'\"|>\[{&*!].*: .*)$")


def load_metadata(path):
    """The metadata as MLT reads it."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    fixed = []
    for line in lines:
        m = PLAIN_WITH_COLON.match(line)
        fixed.append("%s: %s" % (m.group(1), json.dumps(m.group(2))) if m else line)
    return yaml.safe_load("\n".join(fixed) + "\n")


def text(value):
    return " ".join(str(value).split())


def decimals(param):
    places = FRACTION_DECIMALS
    for key in ("default", "minimum", "maximum"):
        if key in param:
            s = repr(float(param[key]))
            if "e" not in s and "." in s:
                places = max(places, len(s.split(".")[1].rstrip("0")))
    return places


def number(value):
    """A number as the metadata means it: 3 rather than 3.0."""
    f = float(value)
    return str(int(f)) if f == int(f) else repr(f)


def kdenlive_colour(value):
    """Kdenlive's 0xRRGGBBAA. "none" is transparent black: the services read
    no alpha, and black is their plain blend, which "none" means."""
    value = str(value)
    if value == "none":
        return "0x00000000"
    if len(value) == 7 and value.startswith("#"):
        return "0x" + value[1:].lower() + "ff"
    raise MetadataError("colour default %r is neither none nor #RRGGBB" % value)


def kind_of(param):
    """The one control each kind of setting gets, in both editors."""
    kind = param.get("type")
    if kind == "string" and "values" in param:
        return "list"
    if kind == "string" and param.get("widget") == "fileopen":
        return "file"
    if kind in ("float", "integer", "boolean", "color"):
        return kind
    raise MetadataError("parameter %s: no control for a %s" % (param.get("identifier"), kind))


# ---- Kdenlive ---------------------------------------------------------------

def kdenlive_parameter(param):
    name = param["identifier"]
    kind = kind_of(param)
    attributes = [("name", name)]
    if kind == "list":
        values = [str(v) for v in param["values"]]
        attributes = [("type", "list")] + attributes + [
            ("default", str(param.get("default", values[0]))), ("paramlist", ";".join(values))]
    elif kind == "file":
        attributes = [("type", "url")] + attributes + [
            ("default", ""), ("filter", "*|Images and clips")]
    elif kind in ("float", "integer"):
        attributes = [("type", "constant")] + attributes + [
            ("default", number(param["default"])), ("min", number(param["minimum"])),
            ("max", number(param["maximum"])),
            ("decimals", str(decimals(param) if kind == "float" else 0))]
        if "unit" in param:
            attributes.append(("suffix", " " + str(param["unit"])))
    elif kind == "boolean":
        attributes = [("type", "bool")] + attributes + [
            ("default", "1" if param.get("default") in (1, True, "1", "yes") else "0")]
    elif kind == "color":
        attributes = [("type", "color")] + attributes + [
            ("default", kdenlive_colour(param.get("default", "none"))), ("alpha", "1")]
    lines = ["    <parameter %s>" % " ".join("%s=%s" % (k, quoteattr(v)) for k, v in attributes),
             "        <name>%s</name>" % escape(text(param.get("title", name)))]
    comment = text(param.get("description", ""))
    if kind == "color" and str(param.get("default")) == "none":
        comment += " Here transparent black, the default, is none."
    if comment:
        lines.append("        <comment>%s</comment>" % escape(comment.strip()))
    lines.append("    </parameter>")
    return lines


def kdenlive_file(meta):
    root = "effect" if meta["type"] == "filter" else "transition"
    ident = meta["identifier"]
    lines = ['<?xml version="1.0"?>',
             "<!DOCTYPE kpartgui>",
             "<%s tag=%s id=%s>" % (root, quoteattr(ident), quoteattr(ident)),
             "    <name>%s</name>" % escape(text(meta["title"])),
             "    <description>%s</description>" % escape(text(meta.get("description", ""))),
             "    <author>%s</author>" % escape(text(meta.get("creator", "")))]
    for param in meta.get("parameters") or []:
        lines += kdenlive_parameter(param)
    lines.append("</%s>" % root)
    folder = "effects" if root == "effect" else "transitions"
    # Named as Kdenlive names its own: the service with "_" for ".".
    return (os.path.join("kdenlive", folder, ident.replace(".", "_") + ".xml"),
            "\n".join(lines) + "\n")


# ---- Shotcut ----------------------------------------------------------------

def qml_string(value):
    return "'" + str(value).replace("\\", "\\\\").replace("'", "\\'") + "'"


def camel(ident):
    words = ident.replace(".", "_").split("_")
    return words[0] + "".join(w.capitalize() for w in words[1:])


def shotcut_meta(meta):
    return "\n".join([
        "import QtQuick 2.0",
        "import org.shotcut.qml 1.0",
        "",
        "Metadata {",
        "    type: Metadata.Filter",
        "    objectName: %s" % qml_string(camel(meta["identifier"])),
        "    name: qsTr(%s)" % qml_string(text(meta["title"])),
        "    keywords: qsTr(%s)" % qml_string("dravik " + text(meta["title"]).lower()),
        "    mlt_service: %s" % qml_string(meta["identifier"]),
        "    qml: 'ui.qml'",
        "    allowMultiple: false",
        "}",
        ""])


def shotcut_default(param, kind):
    if kind == "color":
        # Shotcut's picker has no "none"; black is the services' none.
        value = str(param.get("default", "none"))
        return qml_string("#000000" if value == "none" else value)
    if kind == "boolean":
        return "1" if param.get("default") in (1, True, "1", "yes") else "0"
    if kind in ("float", "integer"):
        return number(param["default"])
    if kind == "list":
        return qml_string(param.get("default", param["values"][0]))
    return "''"


def shotcut_control(param, index):
    """One row of the grid: a label, the control and its undo button; and
    the statements that set the control from the filter."""
    name = param["identifier"]
    kind = kind_of(param)
    ident = "control%d" % index
    default = shotcut_default(param, kind)
    title = qml_string(text(param.get("title", name)))
    tip = qml_string(text(param.get("description", "")))
    label = ["        Label {",
             "            text: qsTr(%s)" % title,
             "            Layout.alignment: Qt.AlignRight",
             "            Shotcut.HoverTip { text: qsTr(%s) }" % tip,
             "        }"]
    if kind in ("float", "integer"):
        places = decimals(param) if kind == "float" else 0
        control = ["        Shotcut.SliderSpinner {",
                   "            id: %s" % ident,
                   "            minimumValue: %s" % number(param["minimum"]),
                   "            maximumValue: %s" % number(param["maximum"]),
                   "            decimals: %d" % places,
                   "            stepSize: %s" % ("1" if places == 0 else repr(10.0 ** -places)),
                   ] + (["            suffix: %s" % qml_string(" " + str(param["unit"]))]
                        if "unit" in param else []) + [
                   "            onValueChanged: filter.set(%s, value)" % qml_string(name),
                   "        }"]
        load = "%s.value = filter.getDouble(%s)" % (ident, qml_string(name))
        undo = "%s.value = %s" % (ident, default)
    elif kind == "boolean":
        control = ["        CheckBox {",
                   "            id: %s" % ident,
                   "            onClicked: filter.set(%s, checked ? 1 : 0)" % qml_string(name),
                   "        }"]
        load = "%s.checked = filter.get(%s) == '1'" % (ident, qml_string(name))
        undo = "%s.checked = %s == 1; filter.set(%s, %s)" % (ident, default, qml_string(name),
                                                              default)
    elif kind == "color":
        control = ["        Shotcut.ColorPicker {",
                   "            id: %s" % ident,
                   "            onValueChanged: filter.set(%s, value)" % qml_string(name),
                   "        }"]
        load = "%s.value = filter.get(%s)" % (ident, qml_string(name))
        undo = "%s.value = %s" % (ident, default)
    elif kind == "list":
        values = ", ".join(qml_string(v) for v in param["values"])
        control = ["        Shotcut.ComboBox {",
                   "            id: %s" % ident,
                   "            implicitWidth: 200",
                   "            model: [%s]" % values,
                   "            onActivated: filter.set(%s, model[currentIndex])" % qml_string(name),
                   "        }"]
        load = "%s.currentIndex = Math.max(0, %s.model.indexOf(filter.get(%s)))" % (
            ident, ident, qml_string(name))
        undo = "%s.currentIndex = %s.model.indexOf(%s); filter.set(%s, %s)" % (
            ident, ident, default, qml_string(name), default)
    else:  # a file
        control = ["        RowLayout {",
                   "            Shotcut.Button {",
                   "                text: qsTr('Open...')",
                   "                onClicked: fileDialog.open()",
                   "            }",
                   "            Label {",
                   "                id: %s" % ident,
                   "                Layout.fillWidth: true",
                   "                elide: Text.ElideMiddle",
                   "            }",
                   "        }"]
        load = "%s.text = filter.get(%s) || qsTr('No file chosen')" % (ident, qml_string(name))
        undo = None
    rows = label + control
    if undo:
        # In braces: a handler of more than one statement is a block.
        rows += ["        Shotcut.UndoButton {", "            onClicked: { %s }" % undo, "        }"]
    else:
        rows += ["        Item { width: 1 }"]
    return rows, load, (name, default)


def shotcut_ui(meta, span):
    params = meta.get("parameters") or []
    files = [p for p in params if kind_of(p) == "file"]
    rows, loads, defaults = [], [], []
    for index, param in enumerate(params):
        r, load, default = shotcut_control(param, index)
        rows += r
        loads.append(load)
        defaults.append(default)
    out = ["// Written by the build from the service's MLT metadata.",
           "import QtQuick 2.12",
           "import QtQuick.Controls 2.12",
           "import QtQuick.Dialogs 1.2",
           "import QtQuick.Layouts 1.12",
           "import Shotcut.Controls 1.0 as Shotcut",
           "import org.shotcut.qml 1.0 as Shotcut",
           "",
           "Item {",
           "    width: 350",
           "    height: %d" % (60 + 35 * (len(params) + (1 if span else 0)))]
    if span:
        # The effect's progress runs over the filter's own length: the
        # filter is placed on that part of the clip.
        if span == "start":
            place = ["        filter.set('in', producer.in)",
                     "        filter.set('out', producer.in + Math.min(frames, producer.duration) - 1)"]
        else:
            place = ["        filter.set('in', producer.out - Math.min(frames, producer.duration) + 1)",
                     "        filter.set('out', producer.out)"]
        out += ["", "    function place(frames) {"] + place + ["    }"]
    out += ["", "    Component.onCompleted: {", "        if (filter.isNew) {"]
    for name, default in defaults:
        if default != "''":
            out.append("            filter.set(%s, %s)" % (qml_string(name), default))
    if span:
        out.append("            place(Math.ceil(profile.fps))")
    out.append("        }")
    if span:
        out.append("        duration.value = filter.duration")
    out += ["        " + load for load in loads]
    out.append("    }")
    if files:
        f = files[0]
        index = params.index(f)
        out += ["",
                "    FileDialog {",
                "        id: fileDialog",
                "        modality: application.dialogModality",
                "        selectMultiple: false",
                "        selectFolder: false",
                "        title: qsTr(%s)" % qml_string(text(f.get("title", f["identifier"]))),
                "        onAccepted: {",
                "            chosen.url = fileDialog.fileUrl",
                "            filter.set(%s, chosen.url)" % qml_string(f["identifier"]),
                "            control%d.text = chosen.url" % index,
                "        }",
                "    }",
                "",
                "    Shotcut.File { id: chosen }"]
    out += ["",
            "    GridLayout {",
            "        columns: 3",
            "        anchors.fill: parent",
            "        anchors.margins: 8",
            ""]
    if span:
        out += ["        Label {",
                "            text: qsTr('Duration')",
                "            Layout.alignment: Qt.AlignRight",
                "        }",
                "        Shotcut.TimeSpinner {",
                "            id: duration",
                "            minimumValue: 1",
                "            maximumValue: 100000",
                "            saveButtonVisible: false",
                "            onValueChanged: place(value)",
                "            onSetDefaultClicked: duration.value = Math.ceil(profile.fps)",
                "        }",
                "        Item { width: 1 }"]
    out += rows
    out += ["        Item {", "            Layout.fillHeight: true", "            Layout.columnSpan: 3",
            "        }", "    }", "}", ""]
    return "\n".join(out)


def shotcut_files(meta):
    ident = meta["identifier"]
    if meta["type"] != "filter" or ident not in SHOTCUT_SPANS:
        return []
    folder = os.path.join("shotcut", ident.replace(".", "_"))
    return [(os.path.join(folder, "meta.qml"), shotcut_meta(meta)),
            (os.path.join(folder, "ui.qml"), shotcut_ui(meta, SHOTCUT_SPANS[ident]))]


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    paths = []
    for arg in argv[2:]:
        if os.path.isdir(arg):
            paths += sorted(os.path.join(arg, n) for n in os.listdir(arg) if n.endswith(".yml"))
        else:
            paths.append(arg)
    if not paths:
        print("generate.py: no metadata in %s" % " ".join(argv[2:]), file=sys.stderr)
        return 1
    for path in paths:
        try:
            meta = load_metadata(path)
            files = [kdenlive_file(meta)] + shotcut_files(meta)
        except (MetadataError, KeyError, yaml.YAMLError) as e:
            print("%s: %s" % (path, e), file=sys.stderr)
            return 1
        for name, content in files:
            target = os.path.join(out, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            # Written only when changed, so that nothing downstream rebuilds.
            try:
                with open(target, encoding="utf-8") as f:
                    if f.read() == content:
                        continue
            except OSError:
                pass
            with open(target, "w", encoding="utf-8") as f:
                f.write(content)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
