"""What the built objects of the program define and what each of their functions refers
to, read from the ELF files of a build folder, for the checks that work on symbols
(scripts/check-room-calls, scripts/unused-functions).

An object's references are its relocations. A relocation is charged to the symbol whose
bytes hold it (a function's code, a vtable, a table of function pointers); a relocation
against a section (the assembler's form for a local target) is resolved to the symbol
that starts at its target, or in data to the symbol that holds it (a local vtable is
referred to at its address point, past its start). Calls between local functions of one section carry no
relocation, so a local function counts as reached with any function of its section, and
references from bytes no symbol covers are charged to the object as a whole. Both err on
the side of "used". Symbols at one address (a constructor's complete and base variants)
are one node.
"""
import bisect
import mmap
import os
import re
import struct
import subprocess

SHT_SYMTAB, SHT_RELA, SHT_SYMTAB_SHNDX = 2, 4, 18
SHF_ALLOC, SHF_EXECINSTR = 2, 4
STT_OBJECT, STT_FUNC, STT_SECTION = 1, 2, 3
STB_LOCAL, STB_WEAK, STB_GNU_UNIQUE = 0, 2, 10
SHN_UNDEF, SHN_LORESERVE, SHN_XINDEX = 0, 0xFF00, 0xFFFF
# Relocations that are no reference between symbols: the unwind tables and debug data.
SKIPPED_SECTIONS = (".eh_frame", ".gcc_except_table", ".debug", ".note", ".comment")
# Sections whose every entry the start of the program runs.
START_SECTIONS = (".init_array", ".preinit_array", ".ctors")


class Symbol:
    __slots__ = ("name", "value", "size", "kind", "local", "section", "node")

    def __init__(self, name, value, size, kind, local, section):
        self.name, self.value, self.size = name, value, size
        self.kind, self.local, self.section = kind, local, section
        self.node = None


class ElfObject:
    """One relocatable object or linked program: its defined symbols, the names it
    leaves undefined and, per node (a defined symbol and its aliases), the names and
    nodes it refers to."""

    def __init__(self, path):
        self.path = path
        self.defined = []      # Symbol, every defined function and data symbol
        self.undefined = set()  # names the object needs from elsewhere
        self.weak_names = set()  # defined names the linker may take from another object
        self.refs = {}         # node -> set of global names it refers to
        self.local_refs = {}   # node -> set of nodes of this object it refers to
        self.pool_refs = set()  # global names referred to from bytes no symbol covers
        self.pool_local = set()
        self.start_refs = set()  # global names in the start sections
        self.start_local = set()
        self.node_section = {}  # node -> section index
        self.node_names = {}   # node -> [names]
        self.node_local = {}   # node -> True when every name is local
        self.node_kind = {}    # node -> STT_FUNC or STT_OBJECT
        with open(path, "rb") as handle:
            try:
                data = mmap.mmap(handle.fileno(), 0, access=mmap.ACCESS_READ)
            except ValueError:
                return
            try:
                self._read(data)
            finally:
                data.close()

    def _read(self, data):
        if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
            raise ValueError(f"{self.path}: no 64-bit little-endian ELF file")
        shoff, = struct.unpack_from("<Q", data, 0x28)
        shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
        first = struct.unpack_from("<IIQQQQIIQQ", data, shoff)
        if shnum == 0:
            shnum = first[5]
        if shstrndx == SHN_XINDEX:
            shstrndx = first[6]
        sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
        names_at = sections[shstrndx][4]

        def cstr(offset):
            end = data.find(b"\0", offset)
            return data[offset:end].decode("latin-1")

        section_names = [cstr(names_at + s[0]) for s in sections]
        symtab = next((i for i, s in enumerate(sections) if s[1] == SHT_SYMTAB), None)
        if symtab is None:
            return
        _, _, _, _, sym_off, sym_size, str_index, _, _, _ = sections[symtab]
        str_off = sections[str_index][4]
        xindex = next((s for s in sections if s[1] == SHT_SYMTAB_SHNDX and s[6] == symtab), None)
        symbols = []
        all_names = []
        for number, (name, info, _, shndx, value, size) in enumerate(
                struct.iter_unpack("<IBBHQQ", data[sym_off:sym_off + sym_size])):
            if shndx == SHN_XINDEX and xindex is not None:
                shndx, = struct.unpack_from("<I", data, xindex[4] + 4 * number)
            kind, bind = info & 0xF, info >> 4
            text = cstr(str_off + name) if name else ""
            all_names.append(text)
            if shndx == SHN_UNDEF:
                if text:
                    self.undefined.add(text)
                symbols.append(None)
                continue
            if kind == STT_SECTION:
                symbols.append(("section", shndx))
                continue
            if kind not in (STT_FUNC, STT_OBJECT) or shndx >= SHN_LORESERVE or not text:
                symbols.append(None)
                continue
            if bind in (STB_WEAK, STB_GNU_UNIQUE):
                self.weak_names.add(text)
            symbol = Symbol(text, value, size, kind, bind == STB_LOCAL, shndx)
            self.defined.append(symbol)
            symbols.append(symbol)
        # Nodes: the symbols of one section at one address, sorted by address for the
        # search of the symbol that holds a relocation.
        by_section = {}
        for symbol in self.defined:
            by_section.setdefault(symbol.section, []).append(symbol)
        starts = {}
        spans = {}
        for section, members in by_section.items():
            members.sort(key=lambda s: (s.value, -s.size))
            at = {}
            for symbol in members:
                node = at.get(symbol.value)
                if node is None:
                    node = len(self.node_names)
                    at[symbol.value] = node
                    self.node_names[node] = []
                    self.node_local[node] = True
                    self.node_section[node] = section
                    self.node_kind[node] = symbol.kind
                symbol.node = node
                self.node_names[node].append(symbol.name)
                self.node_local[node] &= symbol.local
            starts[section] = at
            spans[section] = ([s.value for s in members], [s.value + max(s.size, 1) for s in members],
                              [s.node for s in members])
        for index, section in enumerate(sections):
            if section[1] != SHT_RELA or section[6] != symtab:
                continue
            target = section[7]
            target_name = section_names[target] if target < len(section_names) else ""
            if not sections[target][2] & SHF_ALLOC or target_name.startswith(SKIPPED_SECTIONS):
                continue
            at_start = target_name.startswith(START_SECTIONS)
            lows, highs, nodes = spans.get(target, ([], [], []))
            for offset, info, addend in struct.iter_unpack("<QQq", data[section[4]:section[4] + section[5]]):
                number = info >> 32
                entry = symbols[number] if number < len(symbols) else None
                if entry is None:
                    if not number or number >= len(all_names) or not all_names[number]:
                        continue
                    ref = ("name", all_names[number])
                elif isinstance(entry, tuple):
                    where = starts.get(entry[1], {})
                    node = where.get(addend, where.get(addend + 4))
                    if node is None and not sections[entry[1]][2] & SHF_EXECINSTR:
                        # Inside a data symbol: a local vtable's address point lies past
                        # its start, and whoever refers to it reaches its functions.
                        node = _holder(*spans.get(entry[1], ([], [], [])), addend + 4)
                    if node is None:
                        continue  # inside a function: a jump table or a constant
                    ref = ("local", node) if self.node_local[node] else ("name", self.node_names[node][0])
                elif entry.local:
                    ref = ("local", entry.node)
                else:
                    ref = ("name", entry.name)
                holder = None if at_start else _holder(lows, highs, nodes, offset)
                if at_start:
                    names, locals_ = self.start_refs, self.start_local
                elif holder is None:
                    names, locals_ = self.pool_refs, self.pool_local
                else:
                    names = self.refs.setdefault(holder, set())
                    locals_ = self.local_refs.setdefault(holder, set())
                if ref[0] == "name":
                    names.add(ref[1])
                elif ref[1] != holder:
                    locals_.add(ref[1])

    def global_nodes(self):
        """node -> its global names, for the nodes with one."""
        return {node: [n for n in names] for node, names in self.node_names.items()
                if not self.node_local[node]}


def _holder(lows, highs, nodes, offset):
    """The node whose bytes hold an offset (symbols of a section do not overlap but
    for aliases, which share their start)."""
    i = bisect.bisect_right(lows, offset) - 1
    for j in range(i, max(i - 4, -1), -1):
        if lows[j] <= offset < highs[j]:
            return nodes[j]
    return None


def read_objects(paths):
    """ElfObject per path, read in parallel."""
    from concurrent.futures import ProcessPoolExecutor
    paths = list(paths)
    if len(paths) < 16:
        return [ElfObject(p) for p in paths]
    with ProcessPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
        return list(pool.map(ElfObject, paths, chunksize=16))


def demangle(names):
    """The readable names of mangled symbols, in the same order (c++filt in one call)."""
    names = list(names)
    if not names:
        return []
    try:
        result = subprocess.run(["c++filt"], input="\n".join(names) + "\n", capture_output=True, text=True,
                                check=True)
    except (OSError, subprocess.CalledProcessError):
        return names
    out = result.stdout.split("\n")
    return out[:len(names)] if len(out) >= len(names) else names


BUILD_LINE = re.compile(r"^build (.+?): (\S+)(.*)$")


def ninja_edges(build):
    """Output -> (rule, explicit inputs, implicit inputs) of the build edges of a
    ninja build folder's build.ninja (and the files it includes)."""
    edges = {}
    pending = [os.path.join(build, "build.ninja")]
    seen = set()
    while pending:
        path = pending.pop()
        if path in seen or not os.path.exists(path):
            continue
        seen.add(path)
        with open(path, encoding="utf-8", errors="replace") as text:
            logical = ""
            for raw in text:
                line = raw.rstrip("\n")
                if line.endswith("$"):
                    logical += line[:-1]
                    continue
                line, logical = logical + line, ""
                if line.startswith(("include ", "subninja ")):
                    pending.append(os.path.join(build, line.split(None, 1)[1].strip()))
                    continue
                match = BUILD_LINE.match(line)
                if not match:
                    continue
                outputs = _split(match.group(1).split(" | ")[0])
                inputs = match.group(3).split(" || ")[0]
                explicit, _, implicit = inputs.partition(" | ")
                for output in outputs:
                    edges[output] = (match.group(2), _split(explicit), _split(implicit))
    return edges


def _split(text):
    """Paths of a ninja path list (escaped spaces and colons kept)."""
    parts, current, i = [], "", 0
    while i < len(text):
        c = text[i]
        if c == "$" and i + 1 < len(text):
            current += text[i + 1]
            i += 2
            continue
        if c == " ":
            if current:
                parts.append(current)
            current = ""
        else:
            current += c
        i += 1
    if current:
        parts.append(current)
    return parts


def library_objects(edges, library):
    """The object files of a static library target's archive (paths relative to the
    build folder), from its ninja edge."""
    for output, (rule, explicit, _) in edges.items():
        if rule.startswith("CXX_STATIC_LIBRARY_LINKER__" + library + "_") or \
                rule == "CXX_STATIC_LIBRARY_LINKER__" + library:
            return [p for p in explicit if p.endswith(".o")]
    return None


def source_of(object_path, target):
    """The source file (relative to the checkout) an object of a target was compiled
    from: <folder>/CMakeFiles/<target>.dir/<path>.cpp.o -> <folder>/<path>.cpp."""
    marker = f"CMakeFiles/{target}.dir/"
    head, _, tail = object_path.partition(marker)
    if not tail.endswith(".o"):
        return None
    return os.path.normpath(os.path.join(head, tail[:-2])).replace(os.sep, "/")
