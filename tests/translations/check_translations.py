#!/usr/bin/env python3
"""Fails when a text the user can see has no finished translation.

For each layer of windows it copies the committed <layer>_<language>.ts files to a temporary
folder and runs lupdate over the layer's sources into the copies, as the <layer>_lupdate targets
do; every message of a copy must then have a finished translation. The Qt-free layers (model,
engine, platform) show texts through localized("..."), which lupdate cannot see: every such text
must have a finished entry in the hand-kept model_<language>.ts / engine_<language>.ts files, and
those files hold no entry that no source uses. Placeholders and accelerators must survive the
translation. Nothing in the source tree is written.

Usage: check_translations.py CONFIG.json   (written by CMake: lupdate, its options, the layers'
sources and include paths)
"""

import json
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

QT_FREE_LAYERS = ("model", "engine", "platform")
HAND_KEPT = ("model", "engine")
# A table passed to localized(table, text) is the context; the default table is "Default".
DEFAULT_CONTEXT = "Default"
PLACEHOLDER = re.compile(r"%(?:L?\d+|n|@|ll[dux]|l[dux]|[dux])")


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def has_accelerator(text):
    # "&&" is a literal ampersand, "&amp;" and friends are rich text.
    stripped = re.sub(r"&&|&[a-zA-Z]+;|&#\d+;", "", text)
    return stripped.count("&")


def messages(ts_file):
    """(context, source, translations or None when unfinished) for every live message."""
    root = ET.parse(ts_file).getroot()
    for context in root.iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "unfinished"
            if kind in ("vanished", "obsolete"):
                continue
            if message.get("numerus") == "yes":
                forms = [form.text or "" for form in translation.iter("numerusform")]
            else:
                forms = [translation.text or ""]
            finished = kind != "unfinished" and forms and all(forms)
            yield name, source, forms if finished else None


def form_problems(label, source, forms):
    problems = []
    for form in forms:
        if placeholders(form) != placeholders(source):
            problems.append(f"{label}: the placeholders of {source!r} differ in {form!r}")
        if has_accelerator(source) != has_accelerator(form):
            problems.append(f"{label}: the accelerator of {source!r} is not kept once in {form!r}")
    return problems


def check_ts(label, ts_file):
    problems = []
    for context, source, forms in messages(ts_file):
        where = f"{label}: {context}"
        if forms is None:
            problems.append(f"{where}: no finished translation of {source!r}")
        else:
            problems.extend(form_problems(where, source, forms))
    return problems


def check_layer(config, layer, workdir):
    """lupdate over the layer's sources into copies of its committed files."""
    problems = []
    layer_dir = Path(layer["sourceDir"])
    committed = sorted((layer_dir / "translations").glob(f"{layer['name']}_*.ts"))
    if not committed:
        return [f"{layer['name']}: no translation files in {layer_dir / 'translations'}"]
    sources = []
    for source in layer["sources"]:
        path = Path(source) if Path(source).is_absolute() else layer_dir / source
        if path.exists():
            sources.append(str(path))
    for ts_file in committed:
        copy = workdir / ts_file.name
        shutil.copyfile(ts_file, copy)
        project = workdir / f"{layer['name']}_project.json"
        project.write_text(json.dumps({
            "projectFile": str(layer_dir / "CMakeLists.txt"),
            "includePaths": layer["includePaths"],
            "sources": sources,
            "translations": [str(copy)],
        }))
        run = subprocess.run([config["lupdate"], "-project", str(project), *config["options"]],
                             capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"{ts_file.name}: lupdate failed: {run.stderr.strip()}")
            continue
        # A located complaint (file:line: ...) means a text lupdate could not place.
        for line in (run.stdout + run.stderr).splitlines():
            if re.match(r"^\S+:\d+: ", line):
                problems.append(f"{ts_file.name}: lupdate: {line}")
        problems.extend(check_ts(ts_file.name, copy))
    # lupdate reads "\u201CD" as one character: the text it records is not the one the program asks for.
    for source in sources:
        code = without_comments(Path(source).read_text(encoding="utf-8", errors="replace"))
        for call in re.finditer(r"\b(?:tr|translate|QT_TR_NOOP|QT_TRANSLATE_NOOP)\s*\(", code):
            if re.search(r"\\u[0-9A-Fa-f]{5}", argument_text(code, call.end() - 1)):
                line = code.count("\n", 0, call.start()) + 1
                problems.append(f"{source}:{line}: a \\u escape followed by a hex digit in a text; write the character")
    problems.extend(tr_without_context(layer_dir))
    return problems


def block_end(code, start):
    """The index after the brace that closes the one at start."""
    depth, i = 0, start
    while i < len(code):
        ch = code[i]
        if ch == '"':
            i = LITERAL.match(code, i).end()
            continue
        depth += {"{": 1, "}": -1}.get(ch, 0)
        i += 1
        if depth == 0:
            return i
    return i


def tr_without_context(layer_dir):
    """tr() in a class that has neither Q_OBJECT nor Q_DECLARE_TR_FUNCTIONS looks its texts up under
    its base class's name, while lupdate files them under the class's own or an outer one."""
    problems = []
    files = {path: without_comments(path.read_text(encoding="utf-8")) for path in sorted(layer_dir.glob("*.[ch]*"))}
    bare_tr = re.compile(r"(?<![\w:])tr\s*\(")
    classes = {}
    for path, code in files.items():
        for match in re.finditer(r"\b(?:class|struct)\s+([\w:]+)(?:\s+final)?\s*:[^{;]*\{", code):
            body = code[match.end() - 1:block_end(code, match.end() - 1)]
            if "Q_OBJECT" in body or "Q_DECLARE_TR_FUNCTIONS" in body:
                continue
            name = match.group(1).split("::")[-1]
            classes[name] = path
            if bare_tr.search(body):
                line = code.count("\n", 0, match.start()) + 1
                problems.append(f"{path}:{line}: tr() in {name}, which has no Q_OBJECT; call its window's tr()")
    for path, code in files.items():
        for name in classes:
            for match in re.finditer(rf"\b{name}::~?\w+\s*\([^;{{]*?\)[^;{{]*\{{", code):
                if bare_tr.search(code[match.end() - 1:block_end(code, match.end() - 1)]):
                    line = code.count("\n", 0, match.start()) + 1
                    problems.append(f"{path}:{line}: tr() in {name}, which has no Q_OBJECT; call its window's tr()")
    return problems


def c_string(literal):
    """The text of one C++ string literal (without its quotes)."""
    out, i = [], 0
    simple = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}
    while i < len(literal):
        ch = literal[i]
        if ch != "\\":
            out.append(ch)
            i += 1
            continue
        nxt = literal[i + 1]
        if nxt in "uU":
            width = 4 if nxt == "u" else 8
            out.append(chr(int(literal[i + 2:i + 2 + width], 16)))
            i += 2 + width
        else:
            out.append(simple.get(nxt, nxt))
            i += 2
    return "".join(out)


LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def argument_text(code, start):
    """The text between the parenthesis at start and its partner."""
    depth, i = 0, start
    while i < len(code):
        ch = code[i]
        if ch == '"':
            i = LITERAL.match(code, i).end()
            continue
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                return code[start + 1:i]
        i += 1
    return code[start + 1:]


def texts_of_call(arguments):
    """(table, [texts]) of one localized(...) call; adjacent literals are one text, and each
    branch of a conditional is a text of its own. None when a text is not a literal."""
    depth, comma = 0, None
    for match in re.finditer(r'"(?:[^"\\\n]|\\.)*"|[(),]', arguments):
        token = match.group(0)
        if token == "(":
            depth += 1
        elif token == ")":
            depth -= 1
        elif token == "," and depth == 0:
            comma = match.start()
            break
    table = ""
    if comma is not None:
        table_part, arguments = arguments[:comma], arguments[comma + 1:]
        literals = LITERAL.findall(table_part)
        if len(literals) != 1 and table_part.strip() != "{}":
            return None
        table = c_string(literals[0]) if literals else ""
    texts, current, last_end = [], [], None
    for match in LITERAL.finditer(arguments):
        between = arguments[last_end:match.start()] if last_end is not None else ""
        if current and between.strip():
            texts.append("".join(current))
            current = []
        current.append(c_string(match.group(1)))
        last_end = match.end()
    if current:
        texts.append("".join(current))
    return (table, texts) if texts else None


def without_comments(code):
    """The code with its comments blanked (line numbers kept) and its character literals too, so that
    a quote character does not open a string."""
    def keep(match):
        if match.group(1):
            return match.group(1)
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r"""//[^\n]*|/\*.*?\*/|'(?:[^'\\\n]|\\.)+'|("(?:[^"\\\n]|\\.)*")""", keep, code, flags=re.S)


def localized_texts(source_root):
    """{layer: {(context, text): 'file:line'}} and problems for calls the check cannot read."""
    found, problems = {}, []
    for layer in QT_FREE_LAYERS:
        found[layer] = {}
        for path in sorted((source_root / "src" / layer).glob("*.[ch]*")):
            if path.name in ("Localized.h", "Localized.cpp"):
                continue  # the function itself
            code = without_comments(path.read_text(encoding="utf-8"))
            for call in re.finditer(r"\blocalized\s*\(", code):
                line = code.count("\n", 0, call.start()) + 1
                parsed = texts_of_call(argument_text(code, call.end() - 1))
                if parsed is None:
                    problems.append(f"{path}:{line}: localized() with a text that is not a literal")
                    continue
                table, texts = parsed
                for text in texts:
                    found[layer].setdefault((table or DEFAULT_CONTEXT, text), f"{path}:{line}")
    return found, problems


def check_qt_free(source_root, languages):
    found, problems = localized_texts(source_root)
    for language in sorted(languages):
        kept = {}
        for layer in HAND_KEPT:
            ts_file = source_root / "src" / layer / "translations" / f"{layer}_{language}.ts"
            if not ts_file.exists():
                problems.append(f"{ts_file}: missing")
                kept[layer] = {}
                continue
            problems.extend(check_ts(ts_file.name, ts_file))
            kept[layer] = {(context, source): forms for context, source, forms in messages(ts_file)}
        for layer, texts in found.items():
            # platform lies below both hand-kept files and may use either.
            files = [layer] if layer in HAND_KEPT else list(HAND_KEPT)
            for key, where in texts.items():
                if not any(key in kept[f] for f in files):
                    names = " or ".join(f"{f}_{language}.ts" for f in files)
                    problems.append(f"{where}: {key[1]!r} (context {key[0]}) has no entry in {names}")
        for layer in HAND_KEPT:
            users = set(found[layer]) | set(found["platform"])
            for key in kept[layer]:
                if key not in users:
                    problems.append(f"{layer}_{language}.ts: {key[1]!r} (context {key[0]}) is used by no source")
    return problems


def main():
    config = json.loads(Path(sys.argv[1]).read_text())
    source_root = Path(config["sourceRoot"])
    problems, languages = [], set()
    with tempfile.TemporaryDirectory() as temporary:
        for layer in config["layers"]:
            workdir = Path(temporary) / layer["name"]
            workdir.mkdir()
            problems.extend(check_layer(config, layer, workdir))
            for ts_file in (Path(layer["sourceDir"]) / "translations").glob(f"{layer['name']}_*.ts"):
                languages.add(ts_file.stem.split("_", 1)[1])
    problems.extend(check_qt_free(source_root, languages))
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problem(s) in the translations of {', '.join(sorted(languages)) or 'no language'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
