"""Mutants of C++ sources: a small lexer and the textual mutation operators.

A mutant is one change of one source file: a span of its text replaced. The
operators work on the lexer's code tokens only, so nothing in a comment, a
string or character literal or a preprocessor line is ever changed, and they
are applied only where the caller says a line was executed (the coverage of
the test suite): code that no test reaches yields no mutant.

The sources are formatted by clang-format, which puts a space on each side of
every binary operator and none inside a template's angle brackets; the
operators rely on that to tell `a < b` from `std::vector<int>` and `a && b`
from `T&& x`, without parsing C++.

Operators (the names used in the results):
  ROR  relational operator reversed:      <  ->  >,  <=  ->  >=  (and back)
  BND  boundary shift:                    <  <-> <=,  >  <-> >=
  EQR  equality replaced:                 == <-> !=
  LCR  logical connector swapped:         && <-> ||
  AOR  additive operator swapped:         +  <-> -,  += <-> -=,  ++ <-> --
  NEG  condition negated:                 if (c) -> if (!(c)), also while, for
  SDL  statement removed:                 a call, an assignment, ++/--, delete
  SCR  status constant swapped:           S_OK, S_FALSE, E_FAIL, E_INVALIDARG,
                                          E_OUTOFMEMORY, each to another
  CRP  integer constant changed:          N -> N + 1, N -> N - 1

Left out as trivially equivalent: + 0 and - 0 swapped, comparisons of an
operand with itself, (void) statements, anything in static_assert or alignas,
and any mutant whose file is identical to another's (the first one is kept).

Ids are stable: a hash of the file's path, the text of the mutated line, its
rank among identical lines of the file, the column, the operator and both
texts; so they survive edits elsewhere in the file. The order of mutants is
file path, line, column, operator, replacement.
"""

import hashlib
import re
from dataclasses import dataclass, field

PUNCTUATORS = sorted(
    """>>= <<= <=> ->* ... :: -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= .* ##
    { } [ ] ( ) ; : ? . , + - * / % ^ & | ~ ! = < > #""".split(),
    key=len,
    reverse=True,
)

KEYWORDS = set(
    """alignas alignof asm auto bool break case catch char char16_t char32_t char8_t class const
    consteval constexpr constinit const_cast continue decltype default do double dynamic_cast
    else enum explicit export extern false float for friend goto if inline int long mutable
    namespace noexcept nullptr operator private protected public register reinterpret_cast
    return short signed sizeof static static_assert static_cast struct switch template this
    thread_local throw true try typedef typeid typename union unsigned using virtual void
    volatile wchar_t while""".split()
)

STATUS_SWAPS = {
    "S_OK": "S_FALSE",
    "S_FALSE": "S_OK",
    "E_FAIL": "E_INVALIDARG",
    "E_INVALIDARG": "E_FAIL",
    "E_OUTOFMEMORY": "E_FAIL",
}

RELATIONAL = {
    # operator: [(name, replacement), ...]
    "<": [("ROR", ">"), ("BND", "<=")],
    ">": [("ROR", "<"), ("BND", ">=")],
    "<=": [("ROR", ">="), ("BND", "<")],
    ">=": [("ROR", "<="), ("BND", ">")],
    "==": [("EQR", "!=")],
    "!=": [("EQR", "==")],
    "&&": [("LCR", "||")],
    "||": [("LCR", "&&")],
    "+": [("AOR", "-")],
    "-": [("AOR", "+")],
    "+=": [("AOR", "-=")],
    "-=": [("AOR", "+=")],
}

STATEMENT_KEYWORDS_KEPT = {
    "return", "break", "continue", "goto", "throw", "case", "default", "do", "else", "if",
    "for", "while", "switch", "try", "catch", "using", "typedef", "static_assert", "namespace",
    "template", "public", "private", "protected", "friend", "class", "struct", "enum", "union",
}

_RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(')
_STRING_PREFIX = re.compile(r'(?:u8|u|U|L)?(?=["\'])')
_NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|[0-9a-zA-Z_.']|'(?=[0-9a-fA-F]))*")
_IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
warnings = []  # what generate() could not do, for the caller to show

OPENERS = ("(", "[", "{")
CLOSERS = (")", "]", "}")

_INTEGER = re.compile(r"^(0[xX][0-9a-fA-F']+|[1-9][0-9']*|0)([uUlLzZ]*)$")


@dataclass
class Token:
    kind: str  # ident, number, string, char, punct, comment, pp
    text: str
    start: int
    end: int
    line: int


@dataclass
class Mutant:
    path: str
    line: int
    column: int
    operator: str
    start: int
    end: int
    original: str
    replacement: str
    id: str = ""
    before: str = ""  # the mutated line(s) before and after, for the report
    after: str = ""
    content: str = field(default="", repr=False)


def lex(text):
    """Tokens of a C++ source, comments and preprocessor lines included."""
    tokens = []
    i, n, line = 0, len(text), 1
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        start, start_line = i, line
        if line_start and c == "#":
            j = i
            while True:
                k = text.find("\n", j)
                if k < 0:
                    k = n
                if k > 0 and text[k - 1] == "\\" and k < n:
                    j = k + 1
                    continue
                break
            i = k
            kind = "pp"
        elif text.startswith("//", i):
            k = text.find("\n", i)
            i = n if k < 0 else k
            kind = "comment"
        elif text.startswith("/*", i):
            k = text.find("*/", i + 2)
            i = n if k < 0 else k + 2
            kind = "comment"
        elif _RAW_STRING.match(text, i):
            m = _RAW_STRING.match(text, i)
            close = ")" + m.group(1) + '"'
            k = text.find(close, m.end())
            i = n if k < 0 else k + len(close)
            kind = "string"
        elif (c in "\"'") or (c in "uUL" and _STRING_PREFIX.match(text, i)):
            j = _STRING_PREFIX.match(text, i).end()
            quote = text[j]
            j += 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = min(j + 1, n)
            kind = "string" if quote == '"' else "char"
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            i = _NUMBER.match(text, i).end()
            kind = "number"
        elif c.isalpha() or c == "_":
            i = _IDENT.match(text, i).end()
            kind = "ident"
        else:
            for p in PUNCTUATORS:
                if text.startswith(p, i):
                    i += len(p)
                    break
            else:
                i += 1
            kind = "punct"
        line_start = False
        tok = Token(kind, text[start:i], start, i, start_line)
        line += tok.text.count("\n")
        tokens.append(tok)
    return tokens


def _spaced(text, tok):
    """A binary operator as clang-format writes it: white space on both sides."""
    before = text[tok.start - 1] if tok.start > 0 else "\n"
    after = text[tok.end] if tok.end < len(text) else "\n"
    return before in " \n" and after in " \n"


def _match_forward(code, i):
    """Index of the token closing the bracket opened at code[i]."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    opener, closer, depth = code[i].text, pairs[code[i].text], 0
    for j in range(i, len(code)):
        t = code[j].text
        if t == opener:
            depth += 1
        elif t == closer:
            depth -= 1
            if depth == 0:
                return j
    return None


def _operand_text(code, i, step):
    """Text of the operand next to the binary operator at code[i], up to the
    nearest token of lower precedence at the same bracket depth."""
    stops = {";", ",", "?", ":", "&&", "||", "==", "!=", "<", ">", "<=", ">=", "=", "+", "-",
             "return", "{", "}"}
    depth, j, parts = 0, i + step, []
    while 0 <= j < len(code):
        t = code[j].text
        if t in (OPENERS if step > 0 else CLOSERS):
            depth += 1
        elif t in (CLOSERS if step > 0 else OPENERS):
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and t in stops:
            break
        parts.append(t)
        j += step
    return " ".join(parts if step > 0 else reversed(parts))


def _integer_variants(text):
    m = _INTEGER.match(text)
    if not m:
        return []
    digits, suffix = m.group(1).replace("'", ""), m.group(2)
    if digits[:2] in ("0x", "0X"):
        value, width = int(digits, 16), len(digits) - 2
        upper = any(ch in "ABCDEF" for ch in digits[2:])

        def fmt(v):
            s = format(v, "0%dx" % width)
            return digits[:2] + (s.upper() if upper else s) + suffix

    else:
        value = int(digits)

        def fmt(v):
            return str(v) + suffix

    out = [fmt(value + 1)]
    if value > 0:
        out.append(fmt(value - 1))
    return out


class _Context:
    """What the statement-level operators need to know of the code tokens:
    for every token whether it lies in a function body, and where the
    conditions of if, while and for headers begin and end."""

    def __init__(self, code):
        self.code = code
        self.in_body = [False] * len(code)
        self.statement_starts = set()
        self.conditions = []  # (first token index, last token index) of a condition
        self.balanced = True
        self._scan()

    def _scan(self):
        code = self.code
        stack = []  # True for a code block (function body, compound statement, lambda)
        parens = [0]  # open ( and [ at each brace level: statements start at none
        control_close = {}  # index of ')' closing an if/while/for/switch/catch header
        for i, tok in enumerate(code):
            t = tok.text
            if t in ("(", "["):
                parens[-1] += 1
            elif t in (")", "]"):
                parens[-1] -= 1
            if tok.kind == "ident" and t in ("if", "while", "for", "switch", "catch"):
                j = i + 1
                if j < len(code) and code[j].text == "constexpr":
                    j += 1
                if j < len(code) and code[j].text == "(":
                    close = _match_forward(code, j)
                    if close is not None:
                        control_close[close] = t
                        if stack and stack[-1] and t in ("if", "while") and close > j + 1:
                            if not (t == "if" and code[i + 1].text == "constexpr"):
                                self.conditions.append((j + 1, close - 1))
                        elif stack and stack[-1] and t == "for":
                            semis = [k for k in range(j + 1, close)
                                     if code[k].text == ";" and self._depth(j, k) == 1]
                            if len(semis) == 2 and semis[1] > semis[0] + 1:
                                self.conditions.append((semis[0] + 1, semis[1] - 1))
            in_code = bool(stack) and stack[-1]
            self.in_body[i] = in_code
            if t == "{":
                prev = code[i - 1] if i > 0 else None
                ptext = prev.text if prev else ""
                is_code = (
                    ptext in (")", "const", "noexcept", "override", "final", "mutable", "else",
                              "try", "do")
                    or (in_code and ptext in (";", "{", "}", ":"))
                )
                stack.append(is_code)
                parens.append(0)
            elif t == "}":
                if stack:
                    stack.pop()
                else:
                    self.balanced = False
                if len(parens) > 1:
                    parens.pop()
            if in_code or t == "{":
                now_code = bool(stack) and stack[-1]
                if now_code and parens[-1] == 0 and (t in (";", "{", "}") or i in control_close
                                                     or t in ("else", "do")):
                    self.statement_starts.add(i + 1)
        if stack:
            self.balanced = False

    def _depth(self, open_index, k):
        depth = 0
        for m in range(open_index, k):
            if self.code[m].text in OPENERS:
                depth += 1
            elif self.code[m].text in CLOSERS:
                depth -= 1
        return depth


def _declares(code, first, last):
    """Whether a condition declares its variable (or assigns): a = outside brackets."""
    depth = 0
    for j in range(first, last + 1):
        t = code[j].text
        if t in ("(", "["):
            depth += 1
        elif t in (")", "]"):
            depth -= 1
        elif depth == 0 and t == "=":
            return True
    return False


def _single_operand(code, first, last):
    """Whether code[first..last] is one operand: a name, a member access or a
    call, with no operator of its own outside brackets."""
    depth = 0
    for j in range(first, last + 1):
        t = code[j].text
        if t in ("(", "["):
            depth += 1
        elif t in (")", "]"):
            depth -= 1
        elif depth == 0 and code[j].kind == "punct" and t not in ("->", ".", "::"):
            return False
    return True


def _statement_end(code, i):
    """Index of the ';' ending a simple statement that starts at code[i], or
    None when a brace comes first (a block, a lambda, a control statement)."""
    depth = 0
    for j in range(i, len(code)):
        t = code[j].text
        if t in ("(", "["):
            depth += 1
        elif t in (")", "]"):
            depth -= 1
            if depth < 0:
                return None
        elif t in ("{", "}"):
            return None
        elif t == ";" and depth == 0:
            return j
    return None


def _removable(code, i, end):
    """Whether the statement code[i..end] is one the SDL operator removes: a
    call, an assignment, an increment or decrement, a delete; not a
    declaration, a jump, or a (void) cast."""
    first = code[i]
    if first.kind == "ident" and (first.text in STATEMENT_KEYWORDS_KEPT
                                  or (first.text in KEYWORDS and first.text != "delete")):
        return False
    if first.text == "(" and i + 1 < end and code[i + 1].text == "void":
        return False
    if first.kind not in ("ident", "punct"):
        return False
    if first.kind == "punct" and first.text not in ("++", "--", "*", "("):
        return False
    if first.text == "delete":
        return True
    # A declaration names a type and then a variable: two names in a row,
    # a name after a pointer or reference declarator, or after a template's >.
    depth, effect = 0, False
    for j in range(i, end):
        t, kind = code[j].text, code[j].kind
        if t in ("(", "["):
            depth += 1
        elif t in (")", "]"):
            depth -= 1
        if depth:
            if t == "(":
                effect = True
            continue
        if t == "(" or t in ("++", "--") or (t.endswith("=") and t not in ("==", "!=", "<=", ">=")):
            effect = True
        if j > i and kind == "ident" and t not in KEYWORDS:
            k = j - 1
            while k > i and code[k].text in ("*", "&", "&&", "const", "volatile"):
                k -= 1
            if k < j and (code[k].kind == "ident" or code[k].text == ">") and (
                    code[k].text not in ("delete", "return")):
                return False
        if t == "=" or t == "(":
            # what follows an assignment or the call's parentheses decides nothing
            if t == "=":
                break
    return effect


def _line_of(text, start, end):
    ls = text.rfind("\n", 0, start) + 1
    le = text.find("\n", end)
    return ls, (len(text) if le < 0 else le)


def generate(path, text, executed):
    """Every mutant of one file. path is the file's name relative to the source
    tree; executed(line) tells whether the suite ran that line: True, False,
    or None when the line has no count of its own. Such a line (the rest of a
    statement broken over several lines) goes with the line its statement
    begins on; a statement whose first line has no count is not executed (as
    in a branch of #if that the build leaves out)."""
    tokens = lex(text)
    code = [t for t in tokens if t.kind not in ("comment", "pp")]
    statement_line = {}
    first = True
    for tok in code:
        if first:
            current = tok.line
        statement_line[tok.line] = statement_line.get(tok.line, current)
        first = tok.text in (";", "{", "}")

    def ran(line):
        v = executed(line)
        if v is None and statement_line.get(line, line) != line:
            v = executed(statement_line[line])
        return bool(v)
    ctx = _Context(code)
    if not ctx.balanced:
        # Conditional compilation whose branches open or close braces
        # differently: the statement-level operators would guess wrong.
        ctx.conditions, ctx.statement_starts = [], set()
        warnings.append(f"{path}: braces do not balance over both branches of its #if "
                        "blocks; no NEG or SDL mutants")
    skip_spans = []
    for i, tok in enumerate(code):
        if tok.text in ("static_assert", "alignas") and i + 1 < len(code) and code[i + 1].text == "(":
            close = _match_forward(code, i + 1)
            if close is not None:
                skip_spans.append((tok.start, code[close].end))

    def skipped(start):
        return any(a <= start < b for a, b in skip_spans)

    raw = []

    def add(op, start, end, replacement, line):
        if skipped(start) or not ran(line):
            return
        raw.append((op, start, end, replacement, line))

    for i, tok in enumerate(code):
        t = tok.text
        if tok.kind == "punct" and t in RELATIONAL and _spaced(text, tok):
            if t in ("+", "-") and i + 1 < len(code) and code[i + 1].text == "0" and (
                    i + 2 >= len(code) or code[i + 2].text in (")", ";", ",", "]")):
                continue
            if t in ("<", ">", "<=", ">=", "==", "!="):
                if _operand_text(code, i, -1) == _operand_text(code, i, 1):
                    continue
            for op, repl in RELATIONAL[t]:
                add(op, tok.start, tok.end, repl, tok.line)
        elif tok.kind == "punct" and t in ("++", "--"):
            add("AOR", tok.start, tok.end, "--" if t == "++" else "++", tok.line)
        elif tok.kind == "ident" and t in STATUS_SWAPS:
            add("SCR", tok.start, tok.end, STATUS_SWAPS[t], tok.line)
        elif tok.kind == "number" and ctx.in_body[i]:
            # x < N + 1 is x <= N, x > N - 1 is x >= N, and so on: the boundary
            # shift makes those already.
            prev = code[i - 1].text if i > 0 else ""
            same_as_shift = {"<": 0, ">=": 0, "<=": 1, ">": 1}.get(prev)
            for k, repl in enumerate(_integer_variants(t)):
                if k != same_as_shift:
                    add("CRP", tok.start, tok.end, repl, tok.line)

    for first, last in ctx.conditions:
        if _declares(code, first, last):
            continue  # if (T* p = f()): no expression to negate
        a, b = code[first], code[last]
        body = text[a.start:b.end]
        if a.text == "!" and _single_operand(code, first + 1, last):
            repl = text[code[first + 1].start:b.end]  # if (!p) -> if (p)
        else:
            repl = "!(" + body + ")"
        add("NEG", a.start, b.end, repl, a.line)

    for i in sorted(ctx.statement_starts):
        if i >= len(code):
            continue
        end = _statement_end(code, i)
        if end is None or not _removable(code, i, end):
            continue
        a, b = code[i], code[end]
        span = text[a.start:b.end]
        # The statement becomes the empty statement; its line breaks stay, so
        # that every later line keeps its number.
        add("SDL", a.start, b.end, ";" + "\n" * span.count("\n"), a.line)

    mutants, seen = [], set()
    lines = text.split("\n")
    rank = {}
    line_rank = []
    for ln in lines:
        key = ln.strip()
        line_rank.append(rank.get(key, 0))
        rank[key] = rank.get(key, 0) + 1
    for op, start, end, repl, line in raw:
        content = text[:start] + repl + text[end:]
        digest = hashlib.sha1(content.encode()).hexdigest()
        if digest in seen:
            continue
        seen.add(digest)
        ls, le = _line_of(text, start, end)
        column = start - ls + 1
        anchor = lines[line - 1].strip()
        key = "\0".join([path, anchor, str(line_rank[line - 1]), str(column), op,
                         text[start:end], repl])
        before = text[ls:le]
        after = text[ls:start] + repl + text[end:le]
        m = Mutant(path=path, line=line, column=column, operator=op, start=start, end=end,
                   original=text[start:end], replacement=repl,
                   id="m" + hashlib.sha1(key.encode()).hexdigest()[:8],
                   before=" ".join(before.split()), after=" ".join(after.split()) or "(empty)",
                   content=content)
        mutants.append(m)
    mutants.sort(key=lambda m: (m.path, m.line, m.column, m.operator, m.replacement))
    return mutants
