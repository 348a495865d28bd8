#!/usr/bin/env python3
"""Holds the #include lines of src/ against the libraries the build declares.

    check_layers.py LAYERS_FILE SOURCE_FOLDER

LAYERS_FILE is what src/layers.cmake writes: one declared library a line,
lowest first, as four tab-separated fields: the target, its files relative to
SOURCE_FOLDER (a folder written "folder/"), the program's libraries it uses and
the external libraries it uses. Every problem found is printed, one a line,
and the exit status is 1 when there is any.

The rules:
- every file of the source folder belongs to exactly one declared library;
- a library includes only its own headers and those of the libraries it
  declares, each of which is declared before it (lower in the layering);
- a library declares no library it includes nothing of, and no external
  library whose headers it never includes (every external library it declares
  is known to this check, by its headers);
- no chain of includes between the files leads back to where it started.
"""

import os
import re
import sys

SOURCE_ENDINGS = (".cpp", ".hpp", ".h", ".cc")

# The headers by which a use of each external library is seen.
EXTERNAL_HEADERS = {
    "nlohmann_json::nlohmann_json": r"nlohmann/",
    "ICU::uc": r"unicode/(?!(ucsdet|ucol|coll|translit|regex|uregex|usearch|numfmt|datefmt|msgfmt|udat|unum)\.h)",
    "ICU::i18n": r"unicode/(ucsdet|ucol|coll|translit|regex|uregex|usearch|numfmt|datefmt|msgfmt|udat|unum)\.h$",
    "OpenSSL::Crypto": r"openssl/(?!ssl\.h)",
    "OpenSSL::SSL": r"openssl/ssl\.h$",
    "CURL::libcurl": r"curl/",
    "SQLite::SQLite3": r"sqlite3\.h$",
    "SDL2::SDL2": r"SDL\.h$",
    "SDL2_mixer::SDL2_mixer": r"SDL_mixer\.h$",
    "PkgConfig::RTMIDI": r"rtmidi/",
    "PkgConfig::SPEECHD": r"libspeechd\.h$",
    "brlapi": r"brlapi\.h$",
    "pugixml::pugixml": r"pugixml\.hpp$",
    "libzip::zip": r"zip\.h$",
    "PkgConfig::LIBLOUIS": r"liblouis\.h$",
    "lirovel_fluidsynth_headers": r"fluidsynth\.h$",
    "lirovel_wx": r"wx/",
    "PkgConfig::GTK3": r"(gtk|gdk|atk)/",
    "Boost::stacktrace_backtrace": r"boost/stacktrace",
    "Threads::Threads": r"(thread|pthread\.h)$",
    "dl": r"dlfcn\.h$",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


class Layer:
    def __init__(self, target, files, uses, libraries, position):
        self.target = target
        self.files = files
        self.uses = uses
        self.libraries = libraries
        self.position = position

    def holds(self, path):
        return any(path.startswith(f) if f.endswith("/") else path == f for f in self.files)


def read_layers(text):
    layers = []
    for line in text.splitlines():
        if not line.strip():
            continue
        fields = (line.split("\t") + ["", "", "", ""])[:4]
        target, files, uses, libraries = (field.split() for field in fields)
        layers.append(Layer(target[0], files, uses, libraries, len(layers)))
    return layers


def includes_of(text):
    """(line number, quoted?, name) for each #include line."""
    found = []
    for number, line in enumerate(text.splitlines(), start=1):
        match = INCLUDE.match(line)
        if match:
            found.append((number, match.group(1) == '"', match.group(2)))
    return found


def resolve(including, name, files):
    """The source file a quoted include names: beside the including file, then from the source folder."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if beside in files:
        return beside
    name = os.path.normpath(name)
    return name if name in files else None


def cycles(graph):
    """Each include chain that comes back to its start, once, as a list of files."""
    found = []
    state = {}  # 1 on the current path, 2 done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for following in sorted(graph.get(node, ())):
            if state.get(following) == 1:
                found.append(path[path.index(following):] + [following])
            elif following not in state:
                visit(following)
        path.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def problems(layers, files):
    """Every breach of the rules; `files` maps each path relative to the source folder to its text."""
    found = []
    by_target = {layer.target: layer for layer in layers}
    for layer in layers:
        for used in layer.uses:
            if used not in by_target:
                found.append(f"{layer.target} uses {used}, which is no declared library of the program")
            elif by_target[used].position >= layer.position:
                found.append(f"{layer.target} uses {used}, which is declared after it")
        for library in layer.libraries:
            if library not in EXTERNAL_HEADERS:
                found.append(f"{layer.target} declares {library}, whose headers this check does not know")

    owner = {}
    for path in sorted(files):
        holders = [layer for layer in layers if layer.holds(path)]
        if not holders:
            found.append(f"{path} belongs to no declared library")
        elif len(holders) > 1:
            found.append(f"{path} belongs to " + " and ".join(layer.target for layer in holders))
        else:
            owner[path] = holders[0]

    graph = {}
    used_libraries = {layer.target: set() for layer in layers}
    used_externals = {layer.target: set() for layer in layers}
    for path, layer in owner.items():
        for number, quoted, name in includes_of(files[path]):
            where = f"{path}:{number}"
            if not quoted:
                for library, pattern in EXTERNAL_HEADERS.items():
                    if re.match(pattern, name):
                        used_externals[layer.target].add(library)
                        if library not in layer.libraries:
                            found.append(f"{where} includes <{name}> of {library}, which {layer.target} does not declare")
                continue
            included = resolve(path, name, files)
            if included is None:
                found.append(f'{where} includes "{name}", which is no file of the source folder')
                continue
            graph.setdefault(path, set()).add(included)
            other = owner.get(included)
            if other is None or other is layer:
                continue
            used_libraries[layer.target].add(other.target)
            if other.target not in layer.uses:
                found.append(f'{where} includes "{name}" of {other.target}, which {layer.target} does not declare')
            if other.position >= layer.position:
                found.append(f'{where} includes "{name}" of {other.target}, which lies above {layer.target}')

    for layer in layers:
        for used in layer.uses:
            if used in by_target and used not in used_libraries[layer.target]:
                found.append(f"{layer.target} declares {used} but includes nothing of it")
        for library in layer.libraries:
            if library in EXTERNAL_HEADERS and library not in used_externals[layer.target]:
                found.append(f"{layer.target} declares {library} but includes none of its headers")

    for cycle in cycles(graph):
        found.append("include cycle: " + " -> ".join(cycle))
    return found


def read_source_folder(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as source:
                    files[os.path.relpath(path, folder)] = source.read()
    return files


def main(arguments):
    if len(arguments) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    with open(arguments[1], encoding="utf-8") as declared:
        layers = read_layers(declared.read())
    found = problems(layers, read_source_folder(arguments[2]))
    for problem in found:
        print(problem)
    if not found:
        print(f"{len(layers)} libraries, layered as declared")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
